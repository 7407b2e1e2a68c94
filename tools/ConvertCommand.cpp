// vxr convert: writes a database of one kind with the content of another:
// a classic database into a large one (nothing is lost), or a large one into
// a classic one (what does not fit is dropped and counted, as indexing the
// same files would drop it).
//
// Exit status: 0 converted whole; 3 written, but something did not fit;
// 1 nothing written; 2 bad usage.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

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

const CommandSpec CONVERT_COMMAND = {
    "convert",
    {"IN.vxr OUT.vxr --format classic|large"},
    "IN OUT --format classic|large",
    "write a database of the other kind",
    "Writes OUT.vxr, of the kind given, with everything IN.vxr (of either kind)\n"
    "holds. A classic database holds at most 8000 names, files, references of a\n"
    "name and line starts of a file, and lines up to 65536: what does not fit is\n"
    "not recorded, and said on standard error.\n",
    {{0, "format", "F"}},
    "Exit status: 0 converted whole; 3 written, but something did not fit;\n"
    "1 nothing written; 2 bad usage.\n",
    2,
    2,
};

int RunConvert(int argc, char** argv)
{
    ParsedArgs parsed;
    if (int status = ParseCommandLine(CONVERT_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    const std::vector<std::string>& paths = parsed.args;
    const std::string format = parsed.Value("--format");
    if (format.empty())
        return UsageError(CONVERT_COMMAND, "no --format given");
    if (format != "classic" && format != "large")
        return UsageError(CONVERT_COMMAND, "--format takes classic or large, not " + format);
    if (SameFile(paths[0], paths[1]))
        return UsageError(CONVERT_COMMAND, "the output is the input: " + paths[1]);

    COpenedDatabase opened;
    if (!OpenAnyDatabase("convert", paths[0], opened))
        return 1;
    std::string error;
    if (format == "large") {
        CLargeWriter writer;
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
    const CDropCounts& drops = classic.GetDropCounts();
    for (const std::string& line : DescribeDrops(drops))
        std::fprintf(stderr, "vxr convert: not recorded: %s\n", line.c_str());
    return drops.Total() ? 3 : 0;
}
