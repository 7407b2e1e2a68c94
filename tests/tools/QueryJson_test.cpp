// vxr's JSON lines over names, paths and source lines that are not valid
// UTF-8: every line parses (nlohmann-json's parser is strict about UTF-8),
// valid UTF-8 comes through unchanged, and a text with a bad byte is read as
// Latin-1 whole, so its bytes can be had back.
#include "tools/VxrCommands.h"

#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/// bytes read as Latin-1, in UTF-8.
std::string Latin1(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::vector<nlohmann::json> JsonLines(const std::string& out)
{
    std::vector<nlohmann::json> records;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        try {
            records.push_back(nlohmann::json::parse(line));
        } catch (const nlohmann::json::exception& e) {
            ADD_FAILURE() << "not JSON: " << line << ": " << e.what();
        }
    }
    EXPECT_EQ(start, out.size()) << "the last line ends with a newline";
    return records;
}

struct BadBytes {
    const char* what;
    std::string bytes;
};

const BadBytes BAD[] = {
    {"a lead byte of a 5-byte form", "\xF8\x80\x80"},
    {"an overlong 3-byte form", "\xE0\x80\x80"},
    {"a surrogate", "\xED\xA0\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80"},
    {"lead byte F5", "\xF5\x80\x80\x80"},
    {"lead byte FF", "\xFF"},
    {"a truncated 3-byte form", "\xE2\x82"},
    {"a truncated 4-byte form at the end", "\xF0\x9F\x98"},
    {"a lone continuation byte", "\x80"},
    {"an overlong 2-byte form", "\xC0\xAF"},
};

TEST(QueryJson, EveryInvalidUtf8ClassGivesJsonThatKeepsItsBytes)
{
    testutil::TempDir dir;
    for (const BadBytes& bad : BAD) {
        SCOPED_TRACE(bad.what);
        // the bad bytes in the file's path, in a comment on the definition's
        // line and in a string on a use's line
        const std::string path = dir.File("src" + bad.bytes + ".c");
        const std::string defined = "int counter; /* " + bad.bytes + " */";
        const std::string used = "void f(void) { counter = sizeof(\"" + bad.bytes + "\"); } /* caf\xC3\xA9 */";
        testutil::WriteFile(path, defined + "\n" + used + "\n");
        const std::string db = dir.File("t.vxr");
        ASSERT_EQ(RunCommand(RunIndex, {"index", "-o", db, path}).status, 0);

        CommandResult r = RunCommand(RunRefs, {"refs", "--json", db, "counter"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<nlohmann::json> records = JsonLines(r.out);
        ASSERT_EQ(records.size(), 2u) << r.out;
        EXPECT_EQ(records[0]["path"], Latin1(path));
        EXPECT_EQ(records[0]["text"], Latin1(defined));
        EXPECT_EQ(records[1]["text"], Latin1(used)) << "one bad byte makes the whole line Latin-1";
        EXPECT_EQ(records[1]["function"], "f");
    }
}

TEST(QueryJson, BadBytesInsideNamesAndValidUtf8LinesPassThrough)
{
    testutil::TempDir dir;
    const std::string path = dir.File("names.c");
    // bad bytes between the letters of a name (the scanner takes no high
    // byte for a letter, so the names are x and y); and a valid UTF-8 line
    std::string source;
    for (const BadBytes& bad : BAD)
        source += "int x" + bad.bytes + "y;\n";
    source += "int gr\xC3\xBC\xC3\x9F" "e; /* \xC3\x86var */\n";
    testutil::WriteFile(path, source);
    const std::string db = dir.File("t.vxr");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "-o", db, path}).status, 0);

    CommandResult r = RunCommand(RunDefs, {"defs", "--json", db});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> texts;
    for (const nlohmann::json& record : JsonLines(r.out))
        texts.push_back(record["text"]);
    for (const BadBytes& bad : BAD) {
        SCOPED_TRACE(bad.what);
        EXPECT_NE(std::find(texts.begin(), texts.end(), Latin1("int x" + bad.bytes + "y;")), texts.end()) << r.out;
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "int gr\xC3\xBC\xC3\x9F" "e; /* \xC3\x86var */"), texts.end());
}

} // namespace
