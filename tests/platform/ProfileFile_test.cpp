// The profile file: INI text a person can read and edit, sections and keys
// found without regard to case, written back whole and safely.
#include "platform/core/ProfileFile.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testutil::ReadFile;

class ProfileFileOnDisk : public ::testing::Test {
protected:
    testutil::TempDir m_tmp;
    const std::string m_dir = m_tmp.Path().string();
};

} // namespace

TEST(ProfileFile, ReadsWhatAPersonWrote)
{
    CProfileFile p;
    p.Parse("; written by hand\r\n"
            "[Help File]\r\n"
            "Current Index = 2\r\n"
            "Max File=3\n"
            "Help FileName0=/usr/share/doc/a b.qch\n"
            "\n"
            "[font]\n"
            "  Height=-13  \n"
            "FaceName=DejaVu Sans Mono\n"
            "junk without equals\n");
    EXPECT_EQ(p.GetInt("Help File", "Current Index", 0), 2);
    EXPECT_EQ(p.GetInt("HELP FILE", "max file", 0), 3);
    EXPECT_EQ(p.GetString("Help File", "Help FileName0", ""), "/usr/share/doc/a b.qch");
    EXPECT_EQ(p.GetInt("Font", "Height", 0), -13);
    EXPECT_EQ(p.GetString("Font", "FaceName", "System"), "DejaVu Sans Mono");
    EXPECT_FALSE(p.HasKey("Font", "junk without equals"));
    EXPECT_EQ(p.GetString("Font", "Weight", "dflt"), "dflt");
    EXPECT_EQ(p.GetInt("Nowhere", "Height", 7), 7);
}

TEST(ProfileFile, IntegersReadLikeTheOldProfileCall)
{
    struct Case { const char* text; int expected; } cases[] = {
        {"42", 42}, {"-7", -7}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        CProfileFile p;
        p.WriteString("S", "K", c.text);
        EXPECT_EQ(p.GetInt("S", "K", 5), c.expected) << c.text;
    }
}

TEST(ProfileFile, WritesKeysWithBlanksUnescapedInFileOrder)
{
    CProfileFile p;
    p.Parse("[Recent File List]\nFile1=/a.vxr\n\n[Font]\nHeight=-13\n");
    p.WriteInt("Help File", "Current Index", 1);
    p.WriteString("help file", "Help FileName0", "/x y.qch");
    p.WriteInt("FONT", "height", -16); // replaces the existing key, keeps its spelling
    EXPECT_EQ(p.Serialize(),
              "[Recent File List]\nFile1=/a.vxr\n"
              "\n[Font]\nHeight=-16\n"
              "\n[Help File]\nCurrent Index=1\nHelp FileName0=/x y.qch\n");

    CProfileFile again;
    again.Parse(p.Serialize());
    EXPECT_EQ(again.Serialize(), p.Serialize());
}

TEST(ProfileFile, RefusesTextsThatWouldBreakTheFileApart)
{
    CProfileFile p;
    EXPECT_FALSE(p.WriteString("Help File", "Help FileName0", "/a\n[Font]\nHeight=99"));
    EXPECT_FALSE(p.WriteString("Help File", "Key=1", "v"));
    EXPECT_FALSE(p.WriteString("Sec]tion", "K", "v"));
    EXPECT_FALSE(p.WriteString("Font", "K\r", "v"));
    EXPECT_EQ(p.Serialize(), "");
    EXPECT_TRUE(p.WriteString("Help File", "Help FileName0", "/a=b;c"));
    EXPECT_EQ(p.GetString("Help File", "Help FileName0", ""), "/a=b;c");
}

TEST_F(ProfileFileOnDisk, SavesAndLoadsCreatingTheFolder)
{
    const std::string path = m_dir + "/config/tessaly/tessaly.ini";
    CProfileFile p(path);
    EXPECT_TRUE(p.Load()); // missing: an empty profile
    p.WriteInt("Font", "Height", -13);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(ReadFile(path), "[Font]\nHeight=-13\n");
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "no temporary file left behind";

    CProfileFile q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetInt("Font", "Height", 0), -13);
}

TEST_F(ProfileFileOnDisk, FailedSaveKeepsTheOldFile)
{
    const std::string path = m_dir + "/tessaly.ini";
    testutil::WriteFile(path, "[Font]\nHeight=-20\n");
    CProfileFile p(path);
    ASSERT_TRUE(p.Load());
    p.WriteInt("Font", "Height", -13);
    // A directory where the temporary file must go makes writing fail.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
    EXPECT_FALSE(p.Save());
    EXPECT_EQ(ReadFile(path), "[Font]\nHeight=-20\n");
}

TEST_F(ProfileFileOnDisk, UnreadableFileIsAFailureNotAnEmptyProfile)
{
    const std::string path = m_dir + "/tessaly.ini";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0); // exists, but cannot be read as a file
    CProfileFile p(path);
    EXPECT_FALSE(p.Load());
}

TEST(ProfileFile, DefaultPathFollowsXdgConfigHome)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(CProfileFile::DefaultPath(), "/tmp/cfg/tessaly/tessaly.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored, as the XDG rules say
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(CProfileFile::DefaultPath(), "/home/u/.config/tessaly/tessaly.ini");
    setenv("HOME", home.c_str(), 1);
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
