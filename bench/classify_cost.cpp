// What classification costs, over the files listed on standard input (or in
// the file named by the first argument): the CPU time of three passes over
// every file, each the median of --runs runs (default 3):
//   index     the scan driver into a classic database, as vxr index scans;
//   lexemes   the scanner's NextToken with the driver's comment rules, every
//             program-text lexeme handed to an empty sink;
//   classify  the same with the classifier as the sink.
// classify - lexemes is what the classifier itself costs per file set.
#include "scanner/CClassifier.h"
#include "scanner/ScanDriver.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::size_t g_sink = 0; // keeps the empty sink's work from being optimised away

template <typename Sink>
void Stream(const std::vector<std::string>& paths, Sink&& sink)
{
    for (const std::string& path : paths) {
        if (!g_scanInput.Open(path.c_str()))
            continue;
        g_commentState = 0;
        g_scanLine = 0;
        sink.Begin();
        while (int rule = NextToken()) {
            TokenKind kind = KindOfRule(rule);
            ClassifyToken(kind);
            if (kind == TK_COMMENT_OPEN || kind == TK_COMMENT_CLOSE || kind == TK_LINE_COMMENT)
                continue;
            bool text = kind == TK_NEWLINE ? g_commentState != TK_COMMENT_OPEN : g_commentState == 0;
            if (text)
                sink.Lexeme(kind, g_scanText, static_cast<std::size_t>(g_scanLength), g_scanLine);
        }
        g_scanInput.Close();
    }
}

struct EmptySink {
    void Begin() {}
    void Lexeme(int kind, const char*, std::size_t length, std::uint32_t) { g_sink += static_cast<std::size_t>(kind) + length; }
};

struct ClassifierSink {
    CClassifier classifier;
    std::size_t occurrences = 0;
    void Begin()
    {
        occurrences += classifier.Occurrences().size();
        classifier.Begin();
    }
    void Lexeme(int kind, const char* text, std::size_t length, std::uint32_t line)
    {
        classifier.Lexeme(kind, text, length, line);
    }
};

template <typename Pass>
double Median(int runs, Pass&& pass)
{
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) {
        double start = CpuSeconds();
        pass();
        t.push_back(CpuSeconds() - start);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::vector<std::string> paths;
    std::string listing;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            listing = argv[i];
    }
    std::ifstream file;
    if (!listing.empty())
        file.open(listing);
    std::istream& in = listing.empty() ? std::cin : file;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            paths.push_back(line);

    double index = Median(runs, [&] {
        CXRefDatabase db;
        g_pScanTarget = &db;
        for (const std::string& path : paths)
            ScanFile(path.c_str());
        g_pScanTarget = nullptr;
    });
    double lexemes = Median(runs, [&] { Stream(paths, EmptySink()); });
    ClassifierSink sink;
    double classify = Median(runs, [&] {
        sink.occurrences = 0;
        Stream(paths, sink);
    });
    std::printf("files %zu, runs %d (medians of CPU seconds)\n", paths.size(), runs);
    std::printf("index     %8.3f s\n", index);
    std::printf("lexemes   %8.3f s\n", lexemes);
    std::printf("classify  %8.3f s   (classifier alone %.3f s = %.1f%% of index)\n", classify, classify - lexemes,
                100.0 * (classify - lexemes) / index);
    return g_sink == 42 ? 1 : 0;
}
