// What classification costs in indexing, over the files listed in a file (or
// on standard input): the per-file scan step of the indexer
// (scanner/FileScan.h) run over every file, without and with the classifier,
// on -j N threads (default 1), each its own scanner and classifier. Prints
// the wall and CPU seconds of each pass, the median of --runs runs (default 3),
// the passes taking turns. --pass scan|classify runs one pass once, to be
// timed from outside as a whole process (/usr/bin/time, a pairing timer).
// The files' storage into a database comes on top of both, so the ratio is
// an upper bound of what classification adds to indexing.
#include "scanner/CClassifier.h"
#include "scanner/CScanner.h"
#include "scanner/FileScan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Times {
    double wall = 0;
    double cpu = 0;
    std::size_t occurrences = 0; ///< keeps the results from being optimised away
};

Times Pass(const std::vector<std::string>& paths, int threads, bool classify)
{
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> occurrences{0};
    auto work = [&] {
        CScanner scanner;
        CClassifier classifier;
        CFileScan scan;
        std::size_t n = 0;
        for (std::size_t i; (i = next++) < paths.size();) {
            if (classify)
                ScanSourceFile(scanner, paths[i], scan, classifier);
            else
                ScanSourceFile(scanner, paths[i], scan);
            n += scan.occurrences.size() + (classify ? classifier.Occurrences().size() : 0);
        }
        occurrences += n;
    };
    double cpu = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread& t : pool)
        t.join();
    Times times;
    times.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.cpu = CpuSeconds() - cpu;
    times.occurrences = occurrences;
    return times;
}

Times Median(std::vector<Times> all)
{
    std::sort(all.begin(), all.end(), [](const Times& a, const Times& b) { return a.wall < b.wall; });
    return all[all.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    int threads = 1;
    std::string listing;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--pass") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "-j") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else
            listing = argv[i];
    }
    std::vector<std::string> paths;
    std::ifstream file;
    if (!listing.empty())
        file.open(listing);
    std::istream& in = listing.empty() ? std::cin : file;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            paths.push_back(line);

    if (!only.empty())
        return Pass(paths, threads, only == "classify").occurrences == 0 && !paths.empty() ? 1 : 0;
    // The passes take turns, so that drift of the machine falls on both.
    std::vector<Times> scans, classifies;
    for (int r = 0; r < runs; ++r) {
        scans.push_back(Pass(paths, threads, false));
        classifies.push_back(Pass(paths, threads, true));
    }
    Times scan = Median(scans);
    Times classify = Median(classifies);
    std::printf("files %zu, threads %d, medians of %d runs\n", paths.size(), threads, runs);
    std::printf("scan          %8.3f s wall %8.3f s CPU\n", scan.wall, scan.cpu);
    std::printf("scan+classify %8.3f s wall %8.3f s CPU\n", classify.wall, classify.cpu);
    std::printf("classification adds %.1f%% wall, %.1f%% CPU\n", 100.0 * (classify.wall / scan.wall - 1),
                100.0 * (classify.cpu / scan.cpu - 1));
    return classify.occurrences == 0 && !paths.empty() ? 1 : 0;
}
