// vxr dump, vxr tokens, vxr refs: the commands that read a database and show
// it as text, the token and reference lines exactly as the lists show them.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "store/CBrowsableDatabase.h"
#include "store/CLargeDatabase.h"
#include "store/CNamedItem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {


/// The widths the token and reference lists pass to the formatting calls.
constexpr int TOKEN_LINE_MAX = 79;
// The line buffers in RunTokens and RunRefs are declared 14 bytes larger than these widths, so a
// changed width carries its buffer along.
constexpr int REF_LINE_MAX = 80;

/// Parses the arguments and opens the database they name first. False when
/// the command is over already (help shown, bad usage, a database that
/// cannot be read); status is then its exit status.
bool Prepare(int argc, char** argv, const CommandSpec& spec, ParsedArgs& parsed, COpenedDatabase& opened, int& status,
             unsigned largeParts = CLargeDatabase::PART_ALL)
{
    status = ParseCommandLine(spec, argc, argv, parsed);
    if (status >= 0)
        return false;
    // vxr check and vxr dump read every checksum, whatever a record says.
    const bool whole = largeParts == CLargeDatabase::PART_ALL;
    const bool loaded = OpenAnyDatabase(spec.name, parsed.args[0], opened, true, largeParts)
                        && StaysSound(spec.name, parsed.args[0], opened.large.get(), whole);
    status = loaded ? EXIT_OK : EXIT_FAILED;
    return loaded;
}

// Writes the time in UTC, so the output does not depend on the machine's time zone. The "?" stays
// when gmtime_r cannot represent the stamp. A four-digit year takes 23 characters and the
// terminator, and even a year of 11 characters fits in the 32 bytes.
std::string FormatTime(std::int64_t stamp)
{
    std::time_t t = static_cast<std::time_t>(stamp);
    std::tm tm{};
    char text[32] = "?";
    if (gmtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

/// Seconds since 1970, rounded down, of a time in nanoseconds.
std::int64_t Seconds(std::int64_t ns)
{
    constexpr std::int64_t second = 1'000'000'000;
    // Integer division drops the fraction towards zero, which would round negative times up, so
    // they are negated, rounded up and negated back: -1'500'000'000 becomes -(2'499'999'999 /
    // 1'000'000'000) = -2.
    return ns >= 0 ? ns / second : -((-ns + second - 1) / second);
}

} // namespace

const CommandSpec CHECK_COMMAND = {
    "check",
    {"DB.vxr"},
    "DB.vxr",
    "check the whole database for damage",
    "Checks the whole database, as the window does when it opens it: every\n"
    "checksum and every record (the other commands check what they read).\n",
    {},
    "Exit status: 0 sound, 1 a damaged or unreadable database, 2 bad usage.\n",
    1,
    1,
};

const CommandSpec DUMP_COMMAND = {
    "dump",
    {"DB.vxr"},
    "DB.vxr",
    "show everything the database holds",
    "Checks the database and shows all it holds: every file with its time stamp\n"
    "and number of line starts, every token with its number of references, and\n"
    "each reference as PATH:LINE (lines counted from 1).\n",
    {},
    "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n",
    1,
    1,
};

const CommandSpec TOKENS_COMMAND = {
    "tokens",
    {"DB.vxr [PREFIX]"},
    "DB.vxr [PREFIX]",
    "list the tokens with their counts (those beginning with PREFIX)",
    "Lists the tokens as \"NAME : COUNT\", in byte order: those that begin with\n"
    "PREFIX (exact, case kept), or all of them without it.\n",
    {},
    "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n",
    1,
    2,
};

const CommandSpec REFS_COMMAND = {
    "refs",
    {"[--grep | --json] DB.vxr NAME"},
    "DB.vxr NAME",
    "list the references of one token",
    "Lists the references of the token NAME (exact, case kept) as the reference\n"
    "list shows them, \"FILE : LINE\" with lines counted from 1, each followed by\n"
    "the file's full path. --grep prints PATH:LINE: TEXT lines instead, --json\n"
    "one JSON object a line with the meaning of each occurrence (see vxr defs).\n",
    {{0, "grep"}, {0, "json"}},
    "Exit status: 0 success, 1 a damaged or unreadable database or no token NAME,\n"
    "2 bad usage.\n",
    2,
    2,
};

int RunDump(int argc, char** argv)
{
    ParsedArgs parsed;
    int status = 0;
    COpenedDatabase opened;
    if (!Prepare(argc, argv, DUMP_COMMAND, parsed, opened, status))
        return status;
    const std::vector<std::string>& args = parsed.args;
    const CBrowsableDatabase& db = opened.Get();
    const bool large = opened.large != nullptr;

    std::printf(large ? "database %s: large format, header and section checksums correct\n"
                      : "database %s: header and signatures correct\n",
                Printable(args[0]).c_str());
    std::printf("files: %u\n", db.GetSourceFileCount());
    for (std::uint32_t f = 0; f < db.GetSourceFileCount(); ++f) {
        const std::int64_t ns = db.GetFileTime(f);
        const std::int64_t seconds = Seconds(ns);
        std::printf("file %u: %s\n", f, Printable(db.GetFilePath(f)).c_str());
        if (large)
            std::printf("  time stamp %lld.%09lld (%s)\n  size %llu\n", static_cast<long long>(seconds),
                        static_cast<long long>(ns - seconds * 1'000'000'000), FormatTime(seconds).c_str(),
                        static_cast<unsigned long long>(db.GetFileSize(f)));
        else
            std::printf("  time stamp %lld (%s)\n", static_cast<long long>(seconds), FormatTime(seconds).c_str());
        std::printf("  line starts %u\n", db.GetLineStartCount(f));
    }
    std::printf("tokens: %u\n", db.GetNameCount());
    std::vector<CRefEntry> refs;
    for (std::uint32_t i = 0; i < db.GetNameCount(); ++i) {
        std::printf("token %s : %u\n", Printable(db.GetNameAt(i)).c_str(), db.GetNameRefCount(i));
        refs.resize(db.GetNameRefCount(i));
        db.GetRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
        for (const CRefEntry& ref : refs)
            std::printf("  %s:%u\n", Printable(db.GetFilePath(ref.file)).c_str(), ref.line + 1);
    }
    return EXIT_OK;
}

int RunCheck(int argc, char** argv)
{
    ParsedArgs parsed;
    int status = 0;
    COpenedDatabase opened;
    if (!Prepare(argc, argv, CHECK_COMMAND, parsed, opened, status))
        return status; // the damage is told
    const CBrowsableDatabase& db = opened.Get();
    std::printf("%s: sound (%u files, %u tokens)\n", Printable(parsed.args[0]).c_str(), db.GetSourceFileCount(),
                db.GetNameCount());
    return EXIT_OK;
}

int RunTokens(int argc, char** argv)
{
    ParsedArgs parsed;
    int status = 0;
    COpenedDatabase opened;
    if (!Prepare(argc, argv, TOKENS_COMMAND, parsed, opened, status, CLargeDatabase::PART_NAMES))
        return status;
    const std::vector<std::string>& args = parsed.args;
    const CBrowsableDatabase& db = opened.Get();

    const std::string_view prefix = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
    char line[TOKEN_LINE_MAX + 14];
    // In byte order the tokens that begin with prefix follow one another.
    for (std::uint32_t i = db.LowerBound(prefix); i < db.GetNameCount() && db.GetNameAt(i).starts_with(prefix); ++i) {
        db.FormatNameLine(i, line, TOKEN_LINE_MAX);
        std::puts(Printable(line).c_str());
    }
    return StaysSound(TOKENS_COMMAND.name, args[0], opened.large.get()) ? EXIT_OK : EXIT_FAILED;
}

int RunRefs(int argc, char** argv)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(REFS_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    if (parsed.Has("--grep") || parsed.Has("--json"))
        return RunRefsClassified(parsed);
    COpenedDatabase opened;
    if (!OpenAnyDatabase(REFS_COMMAND.name, parsed.args[0], opened, true,
                         CLargeDatabase::PART_FILES | CLargeDatabase::PART_REFS))
        return EXIT_FAILED;
    const std::vector<std::string>& args = parsed.args;
    const CBrowsableDatabase& db = opened.Get();

    std::uint32_t i = 0;
    const bool found = db.FindName(args[1], i);
    std::vector<CRefEntry> refs(found ? db.GetNameRefCount(i) : 0);
    if (found)
        db.GetRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
    // References come file by file. Every path is read (and so checked, as
    // a record's word has it) before anything is printed of a damaged one.
    for (std::size_t k = 0; k < refs.size(); ++k)
        if (k == 0 || refs[k].file != refs[k - 1].file)
            (void)db.GetFilePath(refs[k].file);
    if (!StaysSound(REFS_COMMAND.name, args[0], opened.large.get()))
        return EXIT_FAILED;
    if (!found) {
        std::fprintf(stderr, "vxr refs: %s: no token %s\n", args[0].c_str(), args[1].c_str());
        return EXIT_FAILED;
    }
    char line[REF_LINE_MAX + 14];
    std::string out, path;
    std::uint32_t pathOf = NO_POSITION; // each path escaped once
    std::string_view baseName;
    bool plainName = false;
    for (const CRefEntry& ref : refs) {
        if (ref.file != pathOf) {
            path = Printable(db.GetFilePath(ref.file));
            baseName = db.GetFileBaseName(ref.file); // a view of the database: ends in 0x00
            plainName = PrintsAsIs(baseName);
            pathOf = ref.file;
        }
        FormatListLine(line, baseName.data(), REF_LINE_MAX, static_cast<int>(ref.line + 1)); // as FormatRefLine
        // The line is the file's base name, blanks, a colon and digits.
        out += plainName ? std::string_view(line) : std::string_view(Printable(line));
        out += ' ';
        out += path;
        out += '\n';
        if (out.size() >= 1 << 16) { // written in pieces: the buffer stays small
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return EXIT_OK;
}
