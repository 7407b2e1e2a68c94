// vxr on large databases: convert both ways, and dump, tokens and refs
// showing a large database as they show the classic one of the same files.
#include "store/CLargeDatabase.h"
#include "store/LargeCheckRecord.h"
#include "store/LargeFormat.h"
#include "store/LargeReseal.h"
#include "tools/VxrCommands.h"

#include "reliability/LargeSegments.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Result = CommandResult;
// Runs one command's entry function with an argument list and gives back its exit status and what
// it wrote to out and err, so the tests can compare commands without starting a process by hand.
constexpr auto Vxr = &RunCommand;

// googletest builds a new fixture object for each test, so each has its own dir, and file names
// such as db.vxr or a.c can repeat from test to test.
class LargeDatabaseCommands : public ::testing::Test {
protected:
    // Returns the full path, which is both what the index command is given and what the commands
    // later print, as the dump check in the first test relies on.
    std::string Source(const std::string& name, const std::string& text)
    {
        const std::string path = dir.File(name);
        testutil::WriteFile(path, text);
        return path;
    }
    testutil::TempDir dir;
};

// Takes one classic database to large and back to classic. The round trip has to give the same
// bytes, and the reading commands have to print the same text for either format.
TEST_F(LargeDatabaseCommands, ConvertedBothWaysTheCommandsShowTheSame)
{
    const std::string a = Source("a.c", "int count;\nstatic int Token(void) { return count + count; }\n");
    // This header has count twice on its first line, but the one inside the comment is not
    // recorded: the dump below lists b.h:1 only once.
    const std::string b = Source("b.h", "/* count */ extern int count;\n#define main Token\n");
    const std::string classic = dir.File("c.vxr"), large = dir.File("l.vxr"), back = dir.File("b.vxr");
    // Without --format an input this small gives a classic database, the starting point the round
    // trip needs.
    ASSERT_EQ(Vxr(RunIndex, {"index", "-o", classic, a, b}).status, 0);
    ASSERT_EQ(Vxr(RunConvert, {"convert", classic, large, "--format", "large"}).status, 0);
    EXPECT_TRUE(CLargeDatabase::IsLargeDatabaseFile(large.c_str()));
    ASSERT_EQ(Vxr(RunConvert, {"convert", large, back, "--format", "classic"}).status, 0);
    EXPECT_EQ(testutil::ReadFile(back), testutil::ReadFile(classic));

    // The first element is the command and the rest are its arguments. The database path goes
    // between them, so {"refs", "count"} runs as refs c.vxr count and as refs l.vxr count.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"tokens"}, {"tokens", "co"}, {"refs", "count"}, {"refs", "Token"}}) {
        std::vector<std::string> onClassic = {args[0], classic}, onLarge = {args[0], large};
        onClassic.insert(onClassic.end(), args.begin() + 1, args.end());
        onLarge.insert(onLarge.end(), args.begin() + 1, args.end());
        auto command = args[0] == "tokens" ? RunTokens : RunRefs;
        const Result c = Vxr(command, onClassic);
        const Result l = Vxr(command, onLarge);
        EXPECT_EQ(c.status, 0);
        // Without this, two empty outputs would pass as equal.
        EXPECT_FALSE(c.out.empty());
        EXPECT_EQ(l.out, c.out) << args[0];
        EXPECT_EQ(l.status, c.status);
    }
    const Result dump = Vxr(RunDump, {"dump", large});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("large format, header and section checksums correct"), std::string::npos);
    EXPECT_NE(dump.out.find("token count : 4\n  " + a + ":1\n  " + a + ":2\n  " + a + ":2\n  " + b + ":1\n"),
              std::string::npos) << dump.out;
    // refs wants the whole name: "cou" only begins count, so nothing is found and the status is 1.
    EXPECT_EQ(Vxr(RunRefs, {"refs", large, "cou"}).status, 1);
}

TEST_F(LargeDatabaseCommands, ConvertingToClassicTellsWhatDidNotFit)
{
    std::string text;
    // Makes 8003 different names, n0 to n8002, each used once: three more than the 8000 that the
    // message below gives as the limit.
    for (int k = 0; k < 8003; ++k)
        text += "n" + std::to_string(k) + "\n";
    const std::string large = dir.File("l.vxr"), classic = dir.File("c.vxr");
    const Result index = Vxr(RunIndex, {"index", "-o", large, Source("many.c", text)});
    // Going over the limit is no failure when indexing: the index command switches to the large
    // format, says so on err and still ends with 0.
    EXPECT_EQ(index.status, 0) << index.err;
    EXPECT_NE(index.err.find("(more than 8000 names): writing a large database"), std::string::npos) << index.err;
    const Result convert = Vxr(RunConvert, {"convert", large, classic, "--format", "classic"});
    // Status 3 sets a conversion that left something out apart from bad usage (2) and an
    // unreadable file (1). The count is 8003 - 8000 = 3, as each name occurs once.
    EXPECT_EQ(convert.status, 3);
    EXPECT_NE(convert.err.find("vxr convert: not recorded: 3 occurrences of new identifiers"), std::string::npos)
        << convert.err;
}

TEST_F(LargeDatabaseCommands, ConvertRefusesBadUsageAndDamage)
{
    // The length 16 takes the 12 characters of text and the 4 control bytes after them. With
    // "rest" the file is 20 bytes long, which ends inside the header, as the last case expects.
    const std::string junk = Source("junk.vxr", std::string("Tessaly XRef\r\n\x1A\n", 16) + "rest");
    // Status 2 stands for bad usage and 1 for a file that cannot be read. The first four cases
    // also name the broken junk file, yet must be told about their usage, so the arguments are
    // judged before the damage is reported.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {{"convert", junk}, 2, "missing arguments"},
        {{"convert", junk, dir.File("o.vxr")}, 2, "no --format given"},
        {{"convert", junk, dir.File("o.vxr"), "--format", "tiny"}, 2, "--format takes classic or large, not tiny"},
        {{"convert", junk, junk, "--format", "large"}, 2, "the output is the input"},
        {{"convert", junk, dir.File("o.vxr"), "--format", "classic"}, 1,
         "junk.vxr: The database file ends early, inside its header."},
    };
    for (const Case& c : cases) {
        const Result r = Vxr(RunConvert, c.args);
        EXPECT_EQ(r.status, c.status) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

} // namespace

namespace {

/// Offset and size of section id in a large database's bytes.
std::pair<std::size_t, std::size_t> SectionSpan(const std::string& bytes, std::uint32_t id)
{
    // Read as unsigned bytes, the form the GetU32 and GetU64 helpers are given here.
    auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The section count is at offset 20 of the header and the section table follows the header
    // directly. Within an entry the id is at 0, the section's offset at 8 and its size at 16. The
    // bytes must therefore hold a whole large database.
    for (std::uint32_t s = 0; s < large_format::GetU32(p + 20); ++s) {
        const unsigned char* e = p + large_format::HEADER_SIZE + large_format::SECTION_ENTRY_SIZE * s;
        if (large_format::GetU32(e) == id)
            return {large_format::GetU64(e + 8), large_format::GetU64(e + 16)};
    }
    // A size of 0 means no such section. Callers must not use the offset then, since 0 is the
    // start of the header; the test below asserts the size before it damages anything.
    return {0, 0};
}

} // namespace

// Each command checks the parts of the file it reads, when it opens it: a
// damaged section it reads is refused with its message, one it does not
// read is not in its way; vxr check and vxr dump refuse every damage.
TEST_F(LargeDatabaseCommands, EachCommandRefusesTheDamagedSectionsItReads)
{
    // The include line is there to fill the includes and include texts sections, because the loop
    // below can only damage a section that has bytes. Used and Caller give callers and callees an
    // answer.
    const std::string a = Source("a.c", "#include \"b.h\"\nint Used(void) { return count; }\nint Caller(void) { return Used(); }\n");
    const std::string b = Source("b.h", "extern int count;\n");
    const std::string good = dir.File("good.vxr");
    ASSERT_EQ(Vxr(RunIndex, {"index", "--format", "large", "-o", good, a, b}).status, 0);
    const std::string bytes = testutil::ReadFile(good);

    using namespace large_format;
    // The name is the wording the checksum message uses for the section; the expected text is
    // built from it.
    struct Damage {
        std::uint32_t section;
        const char* name;
    };
    const Damage damages[] = {{SECTION_FILES, "files"},        {SECTION_PATHS, "paths"},
                              {SECTION_LINES, "line starts"},  {SECTION_NAMES, "names"},
                              {SECTION_TEXTS, "name texts"},   {SECTION_REFS, "references"},
                              {SECTION_INCLUDES, "includes"},  {SECTION_INCLUDE_TEXTS, "include texts"}};
    // Holds what a command reads, so that each pairing of command and damaged section has a known
    // outcome. A command that starts to read another section needs its list here changed too.
    struct Command {
        int (*run)(int, char**);
        std::vector<std::string> args; ///< the database goes after the first
        std::vector<std::uint32_t> reads;
    };
    // Shared by defs, callers, callees and the cscope line query: everything but the two include
    // sections.
    const std::vector<std::uint32_t> named = {SECTION_FILES, SECTION_PATHS, SECTION_LINES,
                                              SECTION_NAMES, SECTION_TEXTS, SECTION_REFS};
    const std::vector<std::uint32_t> everything = {SECTION_FILES, SECTION_PATHS, SECTION_LINES,
                                                   SECTION_NAMES, SECTION_TEXTS, SECTION_REFS,
                                                   SECTION_INCLUDES, SECTION_INCLUDE_TEXTS};
    const std::vector<std::uint32_t> includes = {SECTION_FILES, SECTION_PATHS, SECTION_LINES, SECTION_INCLUDES,
                                                 SECTION_INCLUDE_TEXTS};
    // refs differs from the other name queries in not reading the line starts, and tokens needs
    // only the names and their texts.
    const std::vector<Command> commands = {
        {RunTokens, {"tokens"}, {SECTION_NAMES, SECTION_TEXTS}},
        {RunRefs, {"refs", "count"}, {SECTION_FILES, SECTION_PATHS, SECTION_NAMES, SECTION_TEXTS, SECTION_REFS}},
        {RunDefs, {"defs", "Used"}, named},
        {RunCallers, {"callers", "Used"}, named},
        {RunCallees, {"callees", "Caller"}, named},
        {RunIncluders, {"includers", "b.h"}, includes},
        {RunDump, {"dump"}, everything},
        {RunCheck, {"check"}, everything},
    };
    for (const Damage& d : damages) {
        const auto [offset, size] = SectionSpan(bytes, d.section);
        ASSERT_GT(size, 0u) << d.name;
        std::string damaged = bytes;
        // Flipping one bit always changes the byte, whatever it held, and the stored checksum is
        // left as it was. Each round starts from a new copy, so only one section is damaged at a
        // time.
        damaged[offset] ^= 0x40;
        const std::string path = dir.File("damaged.vxr");
        testutil::WriteFile(path, damaged);
        const std::string told = "the checksum of its " + std::string(d.name) + " section is wrong";
        for (const Command& c : commands) {
            std::vector<std::string> args = c.args;
            // Puts the database after the command's name: {"refs", "count"} becomes refs, path,
            // count.
            args.insert(args.begin() + 1, path);
            const Result r = Vxr(c.run, args);
            const bool reads = std::find(c.reads.begin(), c.reads.end(), d.section) != c.reads.end();
            if (reads) {
                EXPECT_EQ(r.status, 1) << args[0] << " with damaged " << d.name;
                EXPECT_NE(r.err.find(told), std::string::npos) << args[0] << ": " << r.err;
                // The refusal has to come before the first line of the answer, so nothing read
                // from a damaged file reaches the output.
                EXPECT_TRUE(r.out.empty()) << args[0] << ": " << r.out;
            } else {
                EXPECT_EQ(r.status, 0) << args[0] << " with damaged " << d.name << ": " << r.err;
            }
        }
        // Run apart from the table because cscope takes the database after -f, not as its second
        // argument.
        const Result line = Vxr(RunCscope, {"cscope", "-d", "-f", path, "-L", "-0", "count"});
        const bool lineReads = std::find(named.begin(), named.end(), d.section) != named.end();
        EXPECT_EQ(line.status, lineReads ? 1 : 0) << "cscope -L -0 with damaged " << d.name << ": " << line.err;
    }
}

namespace {

/// Flips the byte at offset of the file in place: its inode and size stay.
void FlipInPlace(const std::string& path, std::size_t offset)
{
    // Opening for both reading and writing keeps the contents; out alone would empty the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    const char c = static_cast<char>(file.get() ^ 0x40);
    // Reading the byte moved the position on by one, and a file stream needs a seek between a read
    // and a write. Without this the next byte would be hit instead.
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(c);
    // Pushes the byte out before a command opens the file. ASSERT_TRUE returns from the function
    // it stands in, so this helper must return void, and a failure here does not by itself end the
    // calling test.
    ASSERT_TRUE(file.flush());
}

} // namespace

// vxr check records the database sound: a damage made after that is still
// refused by each command that reads it, with its message.
TEST_F(LargeDatabaseCommands, ADamageMadeAfterVxrCheckRecordedTheFileIsStillRefused)
{
    const std::string a = Source("a.c", "int Used(void) { return count; }\nint Caller(void) { return Used(); }\n");
    const std::string db = dir.File("db.vxr");
    ASSERT_EQ(Vxr(RunIndex, {"index", "--format", "large", "-o", db, a}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(CheckRecordPath(db))) << "vxr index records what it wrote";
    const std::string good = testutil::ReadFile(db);
    struct Damage {
        std::uint32_t section;
        const char* name;
        // Whether refs reads the section; the other three commands below read all three of the
        // sections tried.
        bool refsReads;
    };
    for (const Damage& d : {Damage{large_format::SECTION_REFS, "references", true},
                            Damage{large_format::SECTION_TEXTS, "name texts", true},
                            Damage{large_format::SECTION_LINES, "line starts", false}}) {
        // The order counts: restore the good bytes, wait past the file's change time, let vxr
        // check record it, and only then do the damage. Otherwise the damage would not come after
        // the record.
        testutil::WriteFile(db, good);
        testutil::WaitPastChangeTime(db);
        ASSERT_EQ(Vxr(RunCheck, {"check", db}).status, 0);
        // Shows that the file is accepted just before the flip, so the refusals below come from
        // the flip alone.
        ASSERT_EQ(Vxr(RunDefs, {"defs", db, "Used"}).status, 0); // on the record's word
        FlipInPlace(db, SectionSpan(good, d.section).first);
        const std::string told = "the checksum of its " + std::string(d.name) + " section is wrong";
        const std::vector<std::pair<int (*)(int, char**), std::vector<std::string>>> commands = {
            {RunRefs, {"refs", db, "count"}},
            {RunDefs, {"defs", db, "Used"}},
            {RunCallers, {"callers", db, "Used"}},
            {RunCscope, {"cscope", "-d", "-f", db, "-L", "-0", "count"}},
        };
        for (const auto& [run, args] : commands) {
            const Result r = Vxr(run, args);
            // Damaged line starts do not stop refs, which answers without them; it is the one
            // pairing here that succeeds.
            if (run == RunRefs && !d.refsReads) {
                EXPECT_EQ(r.status, 0) << d.name << ": " << r.err;
                continue;
            }
            EXPECT_EQ(r.status, 1) << args[0] << " with damaged " << d.name;
            EXPECT_NE(r.err.find(told), std::string::npos) << args[0] << ": " << r.err;
            EXPECT_TRUE(r.out.empty()) << args[0] << ": " << r.out;
        }
    }
}

// A hostile file with right checksums and a record signed for it: each
// command still checks the records it reads and prints nothing of them.
TEST_F(LargeDatabaseCommands, ACommandChecksWhatItReadsOfAFileItTakesARecordsWordFor)
{
    const std::string a = Source("a.c", "int Used(void) { return count; }\nint Caller(void) { return Used(); }\n");
    const std::string db = dir.File("db.vxr");
    ASSERT_EQ(Vxr(RunIndex, {"index", "--format", "large", "-o", db, a}).status, 0);
    const std::string good = testutil::ReadFile(db);
    // The index of the name count, which gives the place of its record in the names section:
    // NAME_RECORD_SIZE * count.
    std::uint32_t count = 0;
    {
        // The block closes the database before the loop below writes over the same file.
        std::string error;
        const std::unique_ptr<CLargeDatabase> sound = CLargeDatabase::Open(db.c_str(), error);
        ASSERT_TRUE(sound && sound->FindName("count", count)) << error;
    }
    using namespace large_format;
    struct Damage {
        std::uint32_t section;
        std::size_t at; ///< the field's offset in the section
        std::uint32_t value;
        std::string message;
        const char* name; ///< the name asked for, whose answer reads the damage
    };
    // Offset 8 of a name's record holds its reference count and offset 0 the place of its text;
    // offset 8 of the files section is the path field of the first entry. The value 1u << 30,
    // about a thousand million, lies far beyond anything in so small a database.
    const Damage damages[] = {
        {SECTION_NAMES, NAME_RECORD_SIZE * count + 8, 1u << 30,
         "A name's reference count in the database file does not match its references.", "count"},
        {SECTION_NAMES, NAME_RECORD_SIZE * count, 1u << 30,
         "A name of the database file lies outside its name texts section.", "count"},
        {SECTION_FILES, 8, 1u << 30, "A file entry of the database file names a path outside its paths section.",
         "Used"},
    };
    for (const Damage& d : damages) {
        std::string bytes = good;
        auto* p = reinterpret_cast<unsigned char*>(bytes.data());
        PutU32(p + SectionSpan(bytes, d.section).first + d.at, d.value);
        // Makes the checksums match the changed field. Otherwise the commands would stop at a
        // checksum message and never reach the check of the record itself.
        ResealLargeDatabase(bytes);
        testutil::WriteFile(db, bytes);
        testutil::WaitPastChangeTime(db);
        struct stat st {};
        ASSERT_EQ(::stat(db.c_str(), &st), 0);
        // The stat is taken after the write and the wait, and the header field at offset 32 is
        // read after the resealing, so the record describes the file as it now stands. PART_ALL
        // claims every part sound.
        RecordSoundParts(db, CCheckedFile::Of(st, GetU64(p + 32)), CLargeDatabase::PART_ALL);

        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"refs", db, d.name}, {"defs", db, d.name}, {"cscope", "-d", "-f", db, "-L", "-0", d.name}}) {
            const Result r = Vxr(args[0] == "refs" ? RunRefs : args[0] == "defs" ? RunDefs : RunCscope, args);
            EXPECT_EQ(r.status, 1) << args[0] << ": " << d.message;
            EXPECT_NE(r.err.find(d.message), std::string::npos) << args[0] << ": " << r.err;
            EXPECT_TRUE(r.out.empty()) << args[0] << ": " << r.out;
        }
        if (d.section == SECTION_NAMES) { // the token list reads every name
            const Result tokens = Vxr(RunTokens, {"tokens", db});
            EXPECT_EQ(tokens.status, 1) << d.message;
            EXPECT_NE(tokens.err.find(d.message), std::string::npos) << tokens.err;
        }
        // The record claims all parts sound here too, yet vxr check has to find the bad field and
        // give the same message as the readers.
        const Result check = Vxr(RunCheck, {"check", db});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.err.find(d.message), std::string::npos) << check.err;
    }
}

// With segments, the readers read the base merged with them on the fly;
// vxr check still hashes every section of the base, whatever its record says.
TEST_F(LargeDatabaseCommands, VxrCheckHashesTheBaseOfADatabaseWithSegments)
{
    const std::string a = Source("a.c", "int Used(void) { return count; }\n");
    const std::string b = Source("b.c", "int Other(void) { return 1; }\n");
    const std::string db = dir.File("db.vxr");
    ASSERT_EQ(Vxr(RunIndex, {"index", "--format", "large", "-o", db, a, b}).status, 0);
    // Changes b.c after indexing, so that there is something new for the segment to hold while the
    // base keeps the old contents.
    testutil::WriteFile(b, "int Other(void) { return 2; }\nint More;\n");
    testutil::AppendSegment(db); // what vxr update does, never compacting: the base stays
    ASSERT_TRUE(std::filesystem::exists(LargePartsFolder(db))) << "no segment written";

    // The base's bytes changed under a record made of it as it is now (what
    // a disk's own damage does): the readers take the record's word.
    std::string bytes = testutil::ReadFile(db);
    // Unlike the test before, nothing is resealed: the stored checksum of the name texts no longer
    // matches, and only hashing the section can show it.
    bytes[SectionSpan(bytes, large_format::SECTION_TEXTS).first + 1] ^= 0x01;
    testutil::WriteFile(db, bytes);
    testutil::WaitPastChangeTime(db);
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    RecordSoundParts(db, CCheckedFile::Of(st, large_format::GetU64(reinterpret_cast<const unsigned char*>(bytes.data()) + 32)),
                     CLargeDatabase::PART_ALL);
    // Succeeds although the base is damaged, which proves that the record was accepted. Without
    // this step the failure of vxr check below would not show that it goes past the record.
    const Result refs = Vxr(RunRefs, {"refs", db, "Used"});
    EXPECT_EQ(refs.status, 0) << refs.err;

    const Result check = Vxr(RunCheck, {"check", db});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("the checksum of its name texts section is wrong"), std::string::npos) << check.err;
}
