// vxr convert: writes a database of one kind with the content of another:
// a classic database into a large one (nothing is lost), or a large one into
// a classic one (what does not fit is dropped and counted, as indexing the
// same files would drop it).
//
// Exit status: 0 converted whole; 3 written, but something did not fit;
// 1 nothing written; 2 bad usage.
#include "tools/VxrCommands.h"

#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "store/CXRefDatabase.h"
#include "store/DatabaseConvert.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

const char USAGE[] =
    "usage: vxr convert IN.vxr OUT.vxr --format classic|large\n"
    "\n"
    "Writes OUT.vxr, of the kind given, with everything IN.vxr (of either kind)\n"
    "holds. A classic database holds at most 8000 names, files, references of a\n"
    "name and line starts of a file, and lines up to 65536: what does not fit is\n"
    "not recorded, and said on standard error.\n"
    "Exit status: 0 converted whole; 3 written, but something did not fit;\n"
    "1 nothing written; 2 bad usage.\n";

// Returns the exit status, so a caller can print and leave in one return statement. The message
// comes before the usage text; arg is appended directly, so what must bring its own trailing
// blank.
int UsageError(const char* what, const char* arg = "")
{
    std::fprintf(stderr, "vxr convert: %s%s\n%s", what, arg, USAGE);
    return 2;
}

// Compares device and inode rather than the text, so ./a.vxr, a symbolic link and a hard link to
// a.vxr all count as the same file. When either path cannot be examined, as with an output that
// does not exist yet, the answer is false.
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

} // namespace

int RunConvert(int argc, char** argv)
{
    std::vector<std::string> paths;
    std::string format;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--format") {
            if (i + 1 >= argc)
                return UsageError("missing value after --format");
            // After the increment argv[i] is the value, which is what the message below quotes. A
            // repeated --format replaces the earlier one.
            format = argv[++i];
            if (format != "classic" && format != "large")
                return UsageError("--format takes classic or large, not ", argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option ", argv[i]);
        } else {
            // A lone "-" and an empty argument arrive here as well, as paths.
            paths.emplace_back(arg);
        }
    }
    if (paths.size() != 2)
        return UsageError(paths.size() < 2 ? "missing arguments" : "too many arguments");
    if (format.empty())
        return UsageError("no --format given");
    // Must stay ahead of both Save calls: they write to paths[1], which would replace the database
    // being converted.
    if (SameFile(paths[0], paths[1]))
        return UsageError("the output is the input: ", paths[1].c_str());

    COpenedDatabase opened;
    if (!OpenAnyDatabase("convert", paths[0], opened))
        return 1;
    std::string error;
    if (format == "large") {
        CLargeWriter writer;
        // A failed copy returns before Save, which keeps exit status 1 meaning that nothing was
        // written.
        if (!CopyToLarge(opened.Get(), writer)) {
            std::fprintf(stderr, "vxr convert: %s: its names or references are out of order\n", paths[0].c_str());
            return 1;
        }
        if (!writer.Save(paths[1].c_str(), &error)) {
            std::fprintf(stderr, "vxr convert: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    CXRefDatabase classic;
    CopyToClassic(opened.Get(), classic);
    if (!classic.SaveToPath(paths[1].c_str(), &error)) {
        std::fprintf(stderr, "vxr convert: %s\n", error.c_str());
        return 1;
    }
    // Losses do not stop the conversion. They are listed only once the file is saved, and a single
    // dropped entry is enough to make the status 3.
    const CDropCounts& drops = classic.GetDropCounts();
    for (const std::string& line : DescribeDrops(drops))
        std::fprintf(stderr, "vxr convert: not recorded: %s\n", line.c_str());
    return drops.Total() ? 3 : 0;
}
