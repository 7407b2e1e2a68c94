// Paths as Linux allows them: blanks, bytes that are not ASCII (nor even
// UTF-8), and files the user may not read. They are kept byte for byte
// through indexing, saving and loading, and an unreadable file says so.
#include "reliability/ChildProcess.h"
#include "platform/core/ProfileFile.h"
#include "reliability/IndexAndView.h"
#include "document/CVexlorDoc.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using Lines = std::vector<std::string>;

// Two files are indexed and saved by one document and loaded by another, so the paths compared at
// the end come from the saved file and not from memory.
TEST(AwkwardPaths, BlanksAndNonAsciiBytesSurviveIndexingSavingAndViewing)
{
    testutil::TempDir dir;
    const std::string blanks = dir.File("dir with blanks");
    const std::string latin = dir.File("na\xc3\xafve \xff\xfe");
    std::filesystem::create_directory(blanks);
    std::filesystem::create_directory(latin);
    const std::string first = blanks + "/My File.c";
    const std::string second = latin + "/\xe4\xf6\xfc.h"; // Latin-1 bytes, not UTF-8
    testutil::WriteFile(first, "int one;\n");
    testutil::WriteFile(second, "\nint two;\n");
    const std::string saved = latin + "/data base \xc3\xbc.vxr";
    {
        CVexlorDoc doc;
        ASSERT_TRUE(reliability::Index(*doc.GetDatabase(), first));
        ASSERT_TRUE(reliability::Index(*doc.GetDatabase(), second));
        ASSERT_TRUE(doc.OnSaveDocument(saved.c_str())) << doc.GetErrorText();
    }

    // The recorder is set up before the document opens, so a message raised while loading would be
    // caught; none is expected, as neither source changed after it was indexed.
    testutil::MessageRecorder messages;
    CVexlorDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(saved.c_str()));
    EXPECT_TRUE(messages.Texts().empty());
    CXRefDatabase& db = *doc.GetDatabase();
    ASSERT_EQ(db.GetFileCount(), 2);
    EXPECT_EQ(std::string(db.GetFileTable()->GetFile(0)->GetPath()), first);
    EXPECT_EQ(std::string(db.GetFileTable()->GetFile(1)->GetPath()), second);

    // Search puts the index of the found token into i, which the formatting call then takes.
    std::int16_t i = 0;
    ASSERT_TRUE(db.Search("two", i));
    char text[80 + 14];
    db.FormatTokenRefLine(i, text, 0, 80);
    // The line shows the file's base name without its folder, the three Latin-1 bytes unchanged,
    // and the line number counted from 1: the second line prints as 2.
    EXPECT_EQ(std::string(text), "\xe4\xf6\xfc.h : 2         ");

    CLineCache cache;
    EXPECT_EQ(reliability::View(cache, *db.GetFileTable()->GetFile(0), 0, 1), Lines{"int one;"});
    EXPECT_EQ(reliability::View(cache, *db.GetFileTable()->GetFile(1), 1, 1), Lines{"int two;"});
}

// The parent prepares both files and takes their permissions away; the child tries to index the
// one and open the other, and returns a report that is compared as a whole.
TEST(AwkwardPaths, FilesWithoutReadPermission)
{
    testutil::TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755)); // "nobody" must get in
    const std::string source = dir.File("secret.c");
    const std::string database = dir.File("secret.vxr");
    testutil::WriteFile(source, "int hidden;\n");
    {
        CXRefDatabase db;
        ASSERT_TRUE(db.SaveToPath(database.c_str()));
    }
    // Permissions go last, because the source and the database must first be written with real
    // content.
    ASSERT_EQ(::chmod(source.c_str(), 0), 0);
    ASSERT_EQ(::chmod(database.c_str(), 0), 0);

    // Root reads everything, so the child becomes "nobody" then.
    auto child = reliability::RunInChild([&] {
        // This has to come before any file is touched: root passes over the permission bits, and
        // the scan would succeed. A reason returned here travels back as "SKIP " text and becomes
        // the parent's skip.
        std::string dropped = reliability::DropRootPrivileges();
        if (!dropped.empty())
            return "SKIP " + dropped;
        std::string report;
        {
            testutil::StatusRecorder status;
            CXRefDatabase db;
            bool scanned = reliability::Index(db, source);
            report += std::string(scanned ? "scanned" : "not scanned") + '\n';
            // The file entry exists even though nothing could be read from it, so GetFile(0) is
            // valid here and the report expects one file with no tokens and no line starts.
            report += std::to_string(db.GetFileCount()) + " file, " + std::to_string(db.GetCount()) + " tokens, "
                      + std::to_string(db.GetFileTable()->GetFile(0)->GetLineStarts().GetCount())
                      + " line starts\n";
            for (const std::string& text : status.Texts())
                report += text + '\n';
        }
        testutil::MessageRecorder messages;
        CVexlorDoc doc;
        report += std::string(doc.OnOpenDocument(database.c_str()) ? "opened" : "not opened") + '\n';
        // The expected report has no such line: the failed open returns false without a message,
        // while the failed scan explains itself through the status text.
        for (const std::string& text : messages.Texts())
            report += "message: " + text + '\n';
        return report;
    });
    if (std::string why = child.SkipReason(); !why.empty())
        GTEST_SKIP() << why;
    // Checked before the output, so that a crash shows its signal rather than a puzzling
    // difference in text.
    ASSERT_TRUE(child.exited) << "child ended by signal " << child.signal;
    EXPECT_EQ(child.output, "not scanned\n"
                            "1 file, 0 tokens, 0 line starts\n"
                            "Unable to open input file " + source + "\n"
                            "not opened\n");
}

// The file's mode alone would not protect it: in a folder open to all, a new file could be renamed
// over it. The profile itself has to refuse to save after a load that failed.
TEST(AwkwardPaths, ProfileWithoutReadPermissionIsNotOverwritten)
{
    testutil::TempDir dir;
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0777)); // "nobody" may write here
    const std::string path = dir.File("tessaly.ini");
    const std::string settings = "[Help File]\nCurrent Index=0\nMax File=1\nHelp FileName0=/usr/share/doc/c.qch\n";
    testutil::WriteFile(path, settings);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);

    // As at start-up and exit: the profile is read, written to and saved.
    auto child = reliability::RunInChild([&] {
        std::string dropped = reliability::DropRootPrivileges();
        if (!dropped.empty())
            return "SKIP " + dropped;
        CProfileFile profile(path);
        bool loaded = profile.Load();
        // A new value gives Save something to write; saved, it would replace the whole help
        // section by this one entry.
        profile.WriteInt("Font", "Height", -13);
        bool saved = profile.Save();
        return std::string(loaded ? "loaded" : "not loaded") + (saved ? ", saved" : ", not saved");
    });
    if (std::string why = child.SkipReason(); !why.empty())
        GTEST_SKIP() << why;
    EXPECT_EQ(child.output, "not loaded, not saved");
    // The parent may not be root, and then could not read its own file back without this.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(testutil::ReadFile(path), settings) << "the settings a person had are kept";
}

// A second profile object reads what the first one saved, so each value passes through the text of
// the file.
TEST(AwkwardPaths, ProfileValuesComeBackAsTheyWereWritten)
{
    // Paths and face names as a user may have them: the profile's blanks
    // around a value and its enclosing quotes must not change them.
    const std::string values[] = {
        "/home/u/help file.qch", "/home/u/help.qch ", " /lead/blank.qch", "\t/tab.qch\t",
        "\"quoted\"", "'single'", "\"", "\"\"", "/a \"b\" c", "",
    };
    testutil::TempDir dir;
    const std::string path = dir.File("tessaly.ini");
    CProfileFile written(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(written.WriteString("Help File", "Help FileName" + std::to_string(i), values[i]));
    ASSERT_TRUE(written.Save());

    CProfileFile read(path);
    ASSERT_TRUE(read.Load());
    // The default "?" tells a lost key from an empty value: the last entry must come back as "",
    // not as "?".
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(read.GetString("Help File", "Help FileName" + std::to_string(i), "?"), values[i]);
}
