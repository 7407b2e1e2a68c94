// The profile file: INI text a person can read and edit, sections and keys
// found without regard to case, written back whole and safely.
#include "platform/core/ProfileFile.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testutil::ReadFile;

// Checks an INI-backed profile at two levels: the plain tests parse, query and serialize in
// memory, while the tests on this fixture go through real files in a temporary directory. Text
// enters by Parse or Load, single values by the Write calls, and all of it leaves by Serialize or
// Save. The state of a Load carries over to Save: a profile whose Load was refused also refuses to
// be saved.
class ProfileFileOnDisk : public ::testing::Test {
protected:
    testutil::TempDir m_tmp;
    // Must stay below m_tmp: members are initialized in declaration order, and this one asks m_tmp
    // for its path.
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
    // HasKey is asked because it can tell an absent key from one stored with an empty value.
    EXPECT_FALSE(p.HasKey("Font", "junk without equals"));
    EXPECT_EQ(p.GetString("Font", "Weight", "dflt"), "dflt");
    EXPECT_EQ(p.GetInt("Nowhere", "Height", 7), 7);
}

TEST(ProfileFile, IntegersReadLikeTheOldProfileCall)
{
    // Digits are read up to the first other character, text without a number gives 0, and values
    // out of range stop at the nearest int. The minimum is written as a subtraction because the
    // literal 2147483648 does not fit an int.
    struct Case { const char* text; int expected; } cases[] = {
        {"42", 42}, {"-7", -7}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        CProfileFile p;
        p.WriteString("S", "K", c.text);
        // The default 5 is no case's expected value, so a 0 here shows that an unreadable or empty
        // value does not fall back to the default.
        EXPECT_EQ(p.GetInt("S", "K", 5), c.expected) << c.text;
    }
}

TEST(ProfileFile, WritesKeysWithBlanksUnescapedInFileOrder)
{
    CProfileFile p;
    p.Parse("[Recent File List]\nFile1=/a.vxr\n\n[Font]\nHeight=-13\n");
    p.WriteInt("Help File", "Current Index", 1);
    // Finds the section the line above made, despite the other case, so no second section appears
    // and the first spelling stays.
    p.WriteString("help file", "Help FileName0", "/x y.qch");
    p.WriteInt("FONT", "height", -16); // replaces the existing key, keeps its spelling
    EXPECT_EQ(p.Serialize(),
              "[Recent File List]\nFile1=/a.vxr\n"
              "\n[Font]\nHeight=-16\n"
              "\n[Help File]\nCurrent Index=1\nHelp FileName0=/x y.qch\n");

    CProfileFile again;
    again.Parse(p.Serialize());
    // Parsing the written text and writing it again must change nothing, or a file would drift
    // with each load and save.
    EXPECT_EQ(again.Serialize(), p.Serialize());
}

TEST(ProfileFile, RefusesTextsThatWouldBreakTheFileApart)
{
    CProfileFile p;
    // Written out as it stands, the line feed would end the value and the rest would read back as
    // a [Font] section with Height=99.
    EXPECT_FALSE(p.WriteString("Help File", "Help FileName0", "/a\n[Font]\nHeight=99"));
    // On disk this would be "Key=1=v", which cannot be told from a key "Key" with the value "1=v".
    EXPECT_FALSE(p.WriteString("Help File", "Key=1", "v"));
    EXPECT_FALSE(p.WriteString("Sec]tion", "K", "v"));
    EXPECT_FALSE(p.WriteString("Font", "K\r", "v"));
    // The refused writes leave no trace, not even an empty section heading.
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
    // Counts the entries of the folder; the profile itself is the one allowed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir + "/config/tessaly"), {}), 1)
        << "no temporary file left behind";

    CProfileFile q(path);
    ASSERT_TRUE(q.Load());
    EXPECT_EQ(q.GetInt("Font", "Height", 0), -13);
}

TEST_F(ProfileFileOnDisk, ALinkPlantedAtTheOldTemporaryNameIsNotFollowed)
{
    const std::string path = m_dir + "/tessaly.ini";
    const std::string victim = m_dir + "/victim";
    testutil::WriteFile(path, "[Font]\nHeight=-20\n");
    testutil::WriteFile(victim, "precious\n");
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    CProfileFile p(path);
    ASSERT_TRUE(p.Load());
    p.WriteInt("Font", "Height", -13);
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(ReadFile(path), "[Font]\nHeight=-13\n");
    struct stat st {};
    // lstat describes the path itself, where stat would follow a link and report its target as a
    // regular file.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the profile is a file, not the planted link";
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a private profile stays private";
}

TEST_F(ProfileFileOnDisk, ANewProfileIsTheUsersAlone)
{
    const std::string path = m_dir + "/tessaly.ini";
    CProfileFile p(path);
    ASSERT_TRUE(p.Load());
    p.WriteString("Recent File List", "File1", "/home/u/secret.vxr");
    ASSERT_TRUE(p.Save());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask covers the group and other bits: 0600 passes, 0640 fails. There was no earlier file
    // whose mode could have been kept.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(ProfileFileOnDisk, TwoProcessesWritingAtOnceNeverLeaveAnEmptyOrMixedFile)
{
    const std::string path = m_dir + "/tessaly.ini";
    // Two profiles large enough that one write() cannot hold either.
    std::string texts[2];
    for (int w = 0; w < 2; ++w) {
        CProfileFile p;
        // Each text comes to about 116,000 bytes. Both have the same length and differ in the
        // value letter alone, so a mixture shows only when contents are compared.
        for (int i = 0; i < 3000; ++i)
            p.WriteString("Help File", "Help FileName" + std::to_string(i), std::string(20, static_cast<char>('a' + w)));
        texts[w] = p.Serialize();
    }
    // A whole text is in place before the writers start, so even the earliest read has a valid
    // answer.
    testutil::WriteFile(path, texts[0]);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            CProfileFile p(path);
            p.Parse(texts[w]);
            for (int i = 0; i < 60; ++i)
                if (!p.Save())
                    _exit(1);
            // Ends the child here; going on would run the parent's checks and the fixture's
            // clean-up a second time.
            _exit(0);
        }
    }
    int reads = 0, empty = 0, mixed = 0, running = 2;
    while (running > 0) {
        const std::string seen = ReadFile(path);
        ++reads;
        empty += seen.empty();
        mixed += !seen.empty() && seen != texts[0] && seen != texts[1];
        for (pid_t& w : writers) {
            int status = 0;
            // WNOHANG returns 0 while the child runs, so the reading never pauses. A collected
            // child's entry becomes 0 and is skipped from then on.
            if (w > 0 && waitpid(w, &status, WNOHANG) == w) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
                w = 0;
                --running;
            }
        }
    }
    EXPECT_EQ(empty, 0) << "of " << reads << " reads";
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    const std::string last = ReadFile(path);
    EXPECT_TRUE(last == texts[0] || last == texts[1]);
}

TEST_F(ProfileFileOnDisk, WhatIsNoProfileIsRefusedAndLeftUntouched)
{
    const std::string path = m_dir + "/tessaly.ini";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"too large", [&] { testutil::WriteFile(path, "[Font]\n"); truncate(path.c_str(), CProfileFile::MAX_FILE_BYTES + 1); },
         "is larger than 4 MB"},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0600); }, "not a regular file"},
        {"a directory", [&] { mkdir(path.c_str(), 0700); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        c.make();
        struct stat before {};
        ASSERT_EQ(stat(path.c_str(), &before), 0) << c.what;
        CProfileFile p(path);
        EXPECT_FALSE(p.Load()) << c.what; // and returns: a FIFO does not hang it
        EXPECT_NE(p.LoadError().find(c.message), std::string::npos) << c.what << ": " << p.LoadError();
        EXPECT_NE(p.LoadError().find(path), std::string::npos) << c.what;
        // Saving now would replace a file that was never read with one holding just this key, so
        // Save must repeat the load's refusal.
        p.WriteInt("Font", "Height", -13);
        std::string error;
        EXPECT_FALSE(p.Save(&error)) << c.what;
        EXPECT_EQ(error, p.LoadError());
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        // An unchanged inode number shows that no other file was renamed into place.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        EXPECT_EQ(after.st_size, before.st_size) << c.what;
        // Clears the path for the next case, whose mkfifo or mkdir would fail on an existing name.
        std::filesystem::remove(path);
    }

    // At the bound itself it is read.
    testutil::WriteFile(path, "[Font]\nHeight=-13\n");
    // Extends the file with NUL bytes to exactly the limit; the first case above, one byte longer,
    // is refused.
    truncate(path.c_str(), CProfileFile::MAX_FILE_BYTES);
    CProfileFile p(path);
    EXPECT_TRUE(p.Load()) << p.LoadError();
    EXPECT_EQ(p.GetInt("Font", "Height", 0), -13);
}

TEST(ProfileFile, DefaultPathFollowsXdgConfigHome)
{
    // The value is copied into a string before setenv can invalidate this pointer; afterwards the
    // pointer is tested for null only.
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
