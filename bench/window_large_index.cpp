// The window's road to a large database, timed from outside as a whole
// process: the files listed in a file (or on standard input) scanned on -j N
// threads (default every core), merged, written to the unnamed temporary file
// and mapped and checked (indexer/LargeIndexJob.h), as Add Files does when it
// goes large. Pair it with `vxr index --format large -o DB -L LIST` over the
// same list: the difference is what the temporary file and the check cost.
// Prints the names, files and references it holds.
#include "indexer/LargeIndexJob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    unsigned threads = 0;
    const char* list = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        else
            list = argv[i];
    }
    std::ifstream file;
    if (list) {
        file.open(list);
        if (!file) {
            std::fprintf(stderr, "window_large_index: cannot read %s\n", list);
            return 2;
        }
    }
    std::istream& in = list ? static_cast<std::istream&>(file) : std::cin;
    CLargeIndexJob job;
    job.threads = threads;
    for (std::string path; std::getline(in, path);)
        if (!path.empty())
            job.paths.push_back(path);

    const CLargeIndexOutcome outcome = IndexIntoLargeDatabase(job);
    if (!outcome.database) {
        std::fprintf(stderr, "window_large_index: %s\n", outcome.error.c_str());
        return 1;
    }
    std::uint64_t refs = 0;
    for (std::uint32_t i = 0; i < outcome.database->GetNameCount(); ++i)
        refs += outcome.database->GetNameRefCount(i);
    std::printf("%u names, %u files, %llu references, %zu unopened\n", outcome.database->GetNameCount(),
                outcome.database->GetSourceFileCount(), static_cast<unsigned long long>(refs),
                outcome.unopened.size());
    return outcome.unopened.empty() ? 0 : 1;
}
