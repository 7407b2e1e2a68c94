// Saving through the document onto a disk that refuses: a directory without
// write permission (also when the tests run as root) and a full file system,
// also under a hard-linked file, which is written in place.
// Each save fails with a message that says why, the document stays modified,
// the previous file is left exactly as it was and no temporary file is left
// behind. (The file-size limit is the store's own test.)
#include "reliability/ChildProcess.h"
#include "document/CVexlorDoc.h"
#include "store/CXRefDatabase.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A database of tokens of 100 bytes: 1000 of them take well over 64 KiB.
void FillLarge(CXRefDatabase& db, int tokens = 1000)
{
    db.AddFile("/nonexistent/large.c");
    for (int i = 0; i < tokens; ++i) {
        std::string text = "token_" + std::to_string(1000 + i) + std::string(90, 'x');
        db.AddReference(text.c_str(), static_cast<std::uint32_t>(i));
    }
}

/// What the child saw: the save's result and message, and what the
/// directory held afterwards.
struct SaveOutcome {
    bool saved = false;
    std::string error;
    bool modified = false;
    std::vector<std::string> entries;   ///< file names in the directory after the attempt
};

std::string Encode(const SaveOutcome& o)
{
    std::string text = std::string(o.saved ? "1" : "0") + (o.modified ? "1" : "0") + '\n' + o.error + '\n';
    for (const std::string& e : o.entries)
        text += e + '\n';
    return text;
}

SaveOutcome Decode(const std::string& text)
{
    SaveOutcome o;
    std::size_t nl = text.find('\n');
    if (nl < 2)
        return o;
    o.saved = text[0] == '1';
    o.modified = text[1] == '1';
    std::size_t start = nl + 1;
    nl = text.find('\n', start);
    if (nl == std::string::npos)
        return o;
    o.error = text.substr(start, nl - start);
    for (start = nl + 1; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        o.entries.push_back(text.substr(start, nl - start));
    return o;
}

/// In the child: saves a large database through the document onto path.
SaveOutcome SaveLargeThroughDocument(const std::string& path, int tokens = 1000)
{
    CVexlorDoc doc;
    FillLarge(*doc.GetDatabase(), tokens);
    doc.SetModifiedFlag(true);
    SaveOutcome o;
    o.saved = doc.OnSaveDocument(path.c_str());
    o.error = doc.GetErrorText();
    o.modified = doc.IsModified();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path(), ec))
        o.entries.push_back(entry.path().filename().string());
    std::sort(o.entries.begin(), o.entries.end());
    return o;
}

/// A small database saved at path: the previous file that must survive.
std::string WriteOldFile(const std::string& path)
{
    CXRefDatabase db;
    db.AddFile("/nonexistent/old.c");
    db.AddReference("old", 0);
    std::string error;
    if (!db.SaveToPath(path.c_str(), &error))
        return "";
    return testutil::ReadFile(path);
}

void ExpectFailedCleanly(const reliability::ChildResult& child, const std::string& path, const char* reason,
                         const std::vector<std::string>& entries = {"old.vxr"})
{
    ASSERT_TRUE(child.exited) << "child ended by signal " << child.signal;
    SaveOutcome o = Decode(child.output);
    EXPECT_FALSE(o.saved);
    EXPECT_TRUE(o.modified);
    EXPECT_NE(o.error.find(path), std::string::npos) << o.error;
    EXPECT_NE(o.error.find(reason), std::string::npos) << o.error;
    EXPECT_EQ(o.entries, entries); // no temporary left
}

/// In the child: a 64 KiB tmpfs over dir, in the child's own mount namespace
/// so that it vanishes with the child whatever happens. Empty on success,
/// else "SKIP " and why.
std::string MountSmallFileSystem(const std::filesystem::path& dir)
{
    std::string isolated = reliability::EnterPrivateMountNamespace();
    if (!isolated.empty())
        return "SKIP " + isolated;
    if (::mount("tessaly-test", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return std::string("SKIP cannot mount a small tmpfs: ") + std::strerror(errno);
    return {};
}

} // namespace

TEST(SaveFailure, DirectoryWithoutWritePermission)
{
    testutil::TempDir top;
    // Whoever runs the save must be able to reach the directory.
    std::filesystem::permissions(top.Path(), std::filesystem::perms(0755));
    std::string dir = top.File("readonly");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    std::string path = dir + "/old.vxr";
    std::string oldBytes = WriteOldFile(path);
    ASSERT_FALSE(oldBytes.empty());
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);

    // Root ignores permissions, so the save runs as "nobody" then.
    auto child = reliability::RunInChild([&] {
        std::string dropped = reliability::DropRootPrivileges();
        if (!dropped.empty())
            return "SKIP " + dropped;
        return Encode(SaveLargeThroughDocument(path));
    });
    if (std::string why = child.SkipReason(); !why.empty())
        GTEST_SKIP() << why;
    ExpectFailedCleanly(child, path, std::strerror(EACCES));
    EXPECT_EQ(testutil::ReadFile(path), oldBytes);
}

TEST(SaveFailure, FullFileSystem)
{
    struct Case {
        bool linked; ///< the old file has a second name, so it is written in place
        int tokens;
        std::vector<std::string> entries;
    } cases[] = {
        {false, 1000, {"old.vxr"}},
        // Room for the old file and the new one's temporary copy, not for the
        // target grown to the new size too: the reservation must fail before
        // the old content is overwritten.
        {true, 400, {"old.vxr", "other.vxr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linked ? "hard-linked" : "single name");
        testutil::TempDir dir;
        std::string path = dir.File("old.vxr");
        auto child = reliability::RunInChild([&]() -> std::string {
            if (std::string skip = MountSmallFileSystem(dir.Path()); !skip.empty())
                return skip;
            std::string oldBytes = WriteOldFile(path);
            if (oldBytes.empty() || (c.linked && ::link(path.c_str(), dir.File("other.vxr").c_str()) != 0))
                return "could not write the old file";
            std::string report = Encode(SaveLargeThroughDocument(path, c.tokens));
            bool intact = testutil::ReadFile(path) == oldBytes
                          && (!c.linked || testutil::ReadFile(dir.File("other.vxr")) == oldBytes);
            return std::string(intact ? "intact" : "changed") + '\n' + report;
        });
        if (std::string why = child.SkipReason(); !why.empty())
            GTEST_SKIP() << why;
        std::size_t nl = child.output.find('\n');
        ASSERT_NE(nl, std::string::npos) << child.output;
        EXPECT_EQ(child.output.substr(0, nl), "intact");
        child.output.erase(0, nl + 1);
        ExpectFailedCleanly(child, path, std::strerror(ENOSPC), c.entries);
    }
}
