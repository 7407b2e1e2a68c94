// The editor command: words of a template, placeholders filled after the
// split (a path is never read as part of the command), and the detection of
// an editor when none is set; the settings that keep the template.
#include "viewer/EditorCommand.h"
#include "viewer/ReadingSettings.h"

#include "platform/core/ProfileFile.h"
#include "scanner/Scanner.h"

#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Relative names are looked up from the current directory, so the test moves into the temporary
// one. A missing file, a fifo, a directory and an empty name all come back as "".
TEST(EditorCommand, OnlyAnAbsolutePathOfARegularFileReachesAProgram)
{
    testutil::TempDir dir;
    // An editor could take names starting with + or - for options. Made absolute, they start with
    // a slash and can only be read as files.
    for (const char* name : {"+!id>pwned", "--eval=(shell-command \"id\")", "-c"})
        testutil::WriteFile(dir.File(name), "int x;\n");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // The current directory belongs to the whole process, so it is kept here and put back after
    // the loop. The checks in between are EXPECTs, which do not leave the test early.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    struct Case {
        std::string stored;   ///< as the database holds it
        std::string expected; ///< handed to the program ("" refused)
    } cases[] = {
        {"+!id>pwned", dir.File("+!id>pwned")},
        {"--eval=(shell-command \"id\")", dir.File("--eval=(shell-command \"id\")")},
        {"-c", dir.File("-c")},
        {dir.File("-c"), dir.File("-c")},
        {"+missing", ""},
        {dir.File("fifo"), ""},
        {dir.Path().string(), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(editorcmd::FileForProgram(c.stored, &why), c.expected) << c.stored;
        // A reason is given exactly when the path is refused; why is fresh for each case, so no
        // text carries over.
        EXPECT_EQ(why.empty(), !c.expected.empty()) << c.stored << ": " << why;
    }
    std::filesystem::current_path(cwd);
    EXPECT_EQ(editorcmd::BuildArgv("vim +{line} {file}", editorcmd::FileForProgram(dir.File("-c"), nullptr), 3),
              (Words{"vim", "+3", dir.File("-c")}));
}

TEST(EditorCommand, TemplateWords)
{
    EXPECT_EQ(editorcmd::SplitWords("  vim  +{line}\t{file} "), (Words{"vim", "+{line}", "{file}"}));
    EXPECT_EQ(editorcmd::SplitWords("'my editor' \"-a b\" c\\ d"), (Words{"my editor", "-a b", "c d"}));
    // Inside double quotes a backslash escapes the quote; inside single quotes it stays an
    // ordinary character.
    EXPECT_EQ(editorcmd::SplitWords("x \"a\\\"b\" 'c\\d'"), (Words{"x", "a\"b", "c\\d"}));
    EXPECT_EQ(editorcmd::SplitWords("a 'open"), Words{}); // a quote left open: no command
    EXPECT_EQ(editorcmd::SplitWords(""), Words{});
}

TEST(EditorCommand, APathWithBlanksAndQuotesStaysOneArgument)
{
    // The path holds a {line} of its own. It must survive as written: only the template's {line}
    // becomes 42, so filling must not scan the inserted path again.
    const std::string path = "/tmp/my dir/it's \"odd\" $(touch x); `id` {line}.c";
    EXPECT_EQ(editorcmd::BuildArgv("code --goto {file}:{line}", path, 42),
              (Words{"code", "--goto", path + ":42"}));
    EXPECT_EQ(editorcmd::BuildArgv("'/opt/my editor/bin/ed' +{line} {file}", path, 7),
              (Words{"/opt/my editor/bin/ed", "+7", path}));
    EXPECT_EQ(editorcmd::BuildArgv("kate -l {line} {file}", path, 1), (Words{"kate", "-l", "1", path}));
    // An empty template yields no words at all, not the path alone, which would otherwise become
    // the program to run.
    EXPECT_EQ(editorcmd::BuildArgv("", path, 1), Words{});
}

// VISUAL wins over EDITOR, and both come before the search for installed programs. A full path
// such as /usr/bin/vim still gets vim's +{line}, while the unknown myed gets only {file}. Names
// from the environment are put in single quotes.
TEST(EditorCommand, DetectionFromTheEnvironment)
{
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> installed;
        std::string templ;
    } cases[] = {
        {{{"VISUAL", "code"}, {"EDITOR", "vim"}}, {}, "'code' --goto {file}:{line}"},
        {{{"EDITOR", "/usr/bin/vim"}}, {}, "x-terminal-emulator -e '/usr/bin/vim' +{line} {file}"},
        {{{"EDITOR", "nano"}}, {}, "x-terminal-emulator -e 'nano' +{line} {file}"},
        {{{"EDITOR", "kate"}}, {}, "'kate' -l {line} {file}"},
        {{{"EDITOR", "myed"}}, {}, "x-terminal-emulator -e 'myed' {file}"},
        {{}, {"gedit", "kate"}, "kate -l {line} {file}"}, // the first known one in our order
        {{}, {}, ""},                                     // none: the desktop's default application
    };
    for (const Case& c : cases) {
        // Answers like getenv, with null for an unset name. The pointer leads into the case's own
        // map, which outlives the call.
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        // Looks only in the case's list, so the result does not depend on what this machine has
        // installed.
        auto found = [&](const std::string& program) {
            return std::find(c.installed.begin(), c.installed.end(), program) != c.installed.end();
        };
        EXPECT_EQ(editorcmd::DetectTemplate(env, found), c.templ);
    }
}

TEST(ReadingSettings, KeptInTheTessalySectionOnlyWhenSet)
{
    CProfileFile profile;
    CReadingSettings settings;
    settings.Load(profile);
    EXPECT_EQ(settings.tabWidth, 8);
    EXPECT_FALSE(settings.lineNumbers);
    EXPECT_TRUE(settings.watchFiles) << "watching is on unless turned off";
    // Save compares against this copy and writes only what differs from it.
    const CReadingSettings loaded = settings;
    settings.Save(profile, loaded);
    EXPECT_EQ(profile.Serialize(), "") << "nothing changed, nothing written";

    settings.lineNumbers = true;
    settings.editorCommand = "code --goto {file}:{line}";
    settings.watchFiles = false;
    settings.Save(profile, loaded);
    CReadingSettings again;
    again.Load(profile);
    EXPECT_TRUE(again.lineNumbers);
    EXPECT_FALSE(again.watchFiles);
    // The default of 1 is the opposite of the expected value, so a 0 can only come from a stored
    // key.
    EXPECT_EQ(profile.GetInt("Tessaly", "WatchFiles", 1), 0);
    EXPECT_EQ(again.editorCommand, settings.editorCommand);
    EXPECT_EQ(profile.GetInt("Tessaly", "LineNumbers", 0), 1);

    profile.WriteInt("Tessaly", "TabWidth", 500);
    again.Load(profile);
    EXPECT_EQ(again.tabWidth, 32) << "held to a sane range";
}

// Load passes this key on through the global g_bHeadersAreCpp, not through a member checked here.
TEST(ReadingSettings, HeadersAreCppOnlyWhenSetByHand)
{
    CProfileFile profile;
    CReadingSettings settings;
    settings.Load(profile);
    EXPECT_FALSE(g_bHeadersAreCpp);
    EXPECT_FALSE(IsCppPath("/src/a.h", g_bHeadersAreCpp));
    profile.WriteInt("Tessaly", "HeadersAreCpp", 1);
    settings.Load(profile);
    EXPECT_TRUE(IsCppPath("/src/a.h", g_bHeadersAreCpp));
    CProfileFile written;
    settings.Save(written, CReadingSettings{});
    // The default of -1 tells a key that is absent from one stored as 0 or 1.
    EXPECT_EQ(written.GetInt("Tessaly", "HeadersAreCpp", -1), -1) << "never written";
    // The global outlives this test; left true, it would change how later tests in the process
    // classify .h files.
    g_bHeadersAreCpp = false;
}

} // namespace
