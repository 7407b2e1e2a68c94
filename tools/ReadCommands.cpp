// vxr dump, vxr tokens, vxr refs: the commands that read a database and show
// it as text, the token and reference lines exactly as the lists show them.
#include "tools/VxrCommands.h"

#include "store/CXRefDatabase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_DATABASE = 1;
constexpr int EXIT_USAGE = 2;

/// The widths the token and reference lists pass to the formatting calls.
constexpr int TOKEN_LINE_MAX = 79;
constexpr int REF_LINE_MAX = 80;

struct Usage {
    const char* name;
    const char* text;
    int minArgs;
    int maxArgs;
};

const Usage DUMP_USAGE = {"dump",
                          "usage: vxr dump DB.vxr\n"
                          "\n"
                          "Checks the database and shows all it holds: every file with its time stamp\n"
                          "and number of line starts, every token with its number of references, and\n"
                          "each reference as PATH:LINE (lines counted from 1).\n"
                          "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n",
                          1, 1};

const Usage TOKENS_USAGE = {"tokens",
                            "usage: vxr tokens DB.vxr [PREFIX]\n"
                            "\n"
                            "Lists the tokens as \"NAME : COUNT\", in byte order: those that begin with\n"
                            "PREFIX (exact, case kept), or all of them without it.\n"
                            "Exit status: 0 success, 1 a damaged or unreadable database, 2 bad usage.\n",
                            1, 2};

const Usage REFS_USAGE = {"refs",
                          "usage: vxr refs DB.vxr NAME\n"
                          "\n"
                          "Lists the references of the token NAME (exact, case kept) as the reference\n"
                          "list shows them, \"FILE : LINE\" with lines counted from 1, each followed by\n"
                          "the file's full path.\n"
                          "Exit status: 0 success, 1 a damaged or unreadable database or no token NAME,\n"
                          "2 bad usage.\n",
                          2, 2};

/// Collects the positional arguments. Returns -1 when they fit usage,
/// otherwise the exit status (after printing help or the usage error).
int ParseArguments(int argc, char** argv, const Usage& usage, std::vector<std::string>& args)
{
    bool onlyArgs = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (onlyArgs || arg.size() < 2 || arg[0] != '-') {
            args.emplace_back(arg);
        } else if (arg == "--") {
            onlyArgs = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage.text, stdout);
            return EXIT_OK;
        } else {
            std::fprintf(stderr, "vxr %s: unknown option %s\n%s", usage.name, argv[i], usage.text);
            return EXIT_USAGE;
        }
    }
    int n = static_cast<int>(args.size());
    if (n < usage.minArgs || n > usage.maxArgs) {
        std::fprintf(stderr, "vxr %s: %s\n%s", usage.name, n < usage.minArgs ? "missing arguments" : "too many arguments",
                     usage.text);
        return EXIT_USAGE;
    }
    return -1;
}

/// Parses the arguments and loads the database they name first. Null when
/// the command is over already (help shown, bad usage, a database that cannot
/// be read); status is then its exit status.
std::unique_ptr<CXRefDatabase> Prepare(int argc, char** argv, const Usage& usage, std::vector<std::string>& args,
                                       int& status)
{
    status = ParseArguments(argc, argv, usage, args);
    if (status >= 0)
        return nullptr;
    std::unique_ptr<CXRefDatabase> db = LoadDatabase(usage.name, args[0]);
    status = db ? EXIT_OK : EXIT_BAD_DATABASE;
    return db;
}

std::string FormatTime(std::int32_t stamp)
{
    std::time_t t = stamp;
    std::tm tm{};
    char text[32] = "?";
    if (gmtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

} // namespace

int RunDump(int argc, char** argv)
{
    std::vector<std::string> args;
    int status = 0;
    std::unique_ptr<CXRefDatabase> db = Prepare(argc, argv, DUMP_USAGE, args, status);
    if (!db)
        return status;

    const CFileTable& files = *db->GetFileTable();
    std::printf("database %s: header and signatures correct\n", Printable(args[0]).c_str());
    std::printf("files: %d\n", files.GetCount());
    for (std::int16_t f = 0; f < files.GetCount(); ++f) {
        const CSourceFile* file = files.GetFile(f);
        std::printf("file %d: %s\n  time stamp %d (%s)\n  line starts %d\n", f, Printable(file->GetPath()).c_str(),
                    file->GetTimeStamp(), FormatTime(file->GetTimeStamp()).c_str(),
                    file->GetLineStarts().GetCount());
    }
    std::printf("tokens: %d\n", db->GetCount());
    for (std::int16_t i = 0; i < db->GetCount(); ++i) {
        const CToken* token = db->GetToken(i);
        std::printf("token %s : %d\n", Printable(token->GetName()).c_str(), token->GetRefCount());
        const CRefList& refs = token->Refs();
        for (std::int16_t j = 0; j < refs.GetCount(); ++j)
            std::printf("  %s:%d\n",
                        Printable(files.GetFile(static_cast<std::int16_t>(refs.GetFileIndex(j)))->GetPath()).c_str(),
                        refs.GetLine(j) + 1);
    }
    return EXIT_OK;
}

int RunTokens(int argc, char** argv)
{
    std::vector<std::string> args;
    int status = 0;
    std::unique_ptr<CXRefDatabase> db = Prepare(argc, argv, TOKENS_USAGE, args, status);
    if (!db)
        return status;

    std::int16_t first = 0;
    const std::string_view prefix = args.size() > 1 ? std::string_view(args[1]) : std::string_view();
    if (!prefix.empty())
        db->Search(args[1].c_str(), first); // the first token not less than prefix
    char line[TOKEN_LINE_MAX + 14];
    // In byte order the tokens that begin with prefix follow one another.
    for (std::int16_t i = first; i < db->GetCount() && std::string_view(db->GetToken(i)->GetName()).starts_with(prefix);
         ++i) {
        db->FormatTokenLine(i, line, TOKEN_LINE_MAX);
        std::puts(Printable(line).c_str());
    }
    return EXIT_OK;
}

int RunRefs(int argc, char** argv)
{
    std::vector<std::string> args;
    int status = 0;
    std::unique_ptr<CXRefDatabase> db = Prepare(argc, argv, REFS_USAGE, args, status);
    if (!db)
        return status;

    std::int16_t i = 0;
    if (!db->Search(args[1].c_str(), i)) {
        std::fprintf(stderr, "vxr refs: %s: no token %s\n", args[0].c_str(), args[1].c_str());
        return EXIT_BAD_DATABASE;
    }
    const CRefList& refs = db->GetToken(i)->Refs();
    char line[REF_LINE_MAX + 14];
    for (std::int16_t j = 0; j < refs.GetCount(); ++j) {
        refs.FormatRefLine(j, line, REF_LINE_MAX);
        std::printf("%s %s\n", Printable(line).c_str(), Printable(refs.GetFile(j)->GetPath()).c_str());
    }
    return EXIT_OK;
}
