// Scanning the corpus of bench/corpus-list: the scanner alone (no store), and
// the scan driver recording into a database.
#include "scanner/CScanner.h"
#include "scanner/FileScan.h"
#include "indexer/IndexFiles.h"
#include "scanner/ScanDriver.h"
#include "scanner/Scanner.h"
#include "store/CXRefDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Corpus {
    std::vector<std::string> paths;
    std::int64_t bytes = 0;
};

// The corpus list from the script, read once; empty when it cannot be run.
const Corpus& TheCorpus()
{
    static const Corpus corpus = [] {
        Corpus c;
        std::string command = std::string("'") + TESSALY_SOURCE_DIR "/bench/corpus-list' 2>/dev/null";
        if (std::FILE* list = ::popen(command.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, list)) {
                std::string path(line);
                if (!path.empty() && path.back() == '\n')
                    path.pop_back();
                std::error_code ec;
                auto size = std::filesystem::file_size(path, ec);
                if (!ec) {
                    c.paths.push_back(path);
                    c.bytes += static_cast<std::int64_t>(size);
                }
            }
            ::pclose(list);
        }
        return c;
    }();
    return corpus;
}

// The corpus, or null after marking the benchmark as skipped.
const Corpus* CorpusOrSkip(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    if (corpus.paths.empty()) {
        state.SkipWithError("no corpus (bench/corpus-list)");
        return nullptr;
    }
    return &corpus;
}

// Opens each corpus file as the scanner's input, runs body, closes it again.
template <class Body>
void ForEachScannedFile(const Corpus& corpus, Body body)
{
    for (const std::string& path : corpus.paths) {
        if (!g_scanInput.Open(path.c_str()))
            continue;
        g_scanner.BeginFile(path);
        body();
        g_scanInput.Close();
    }
}

// The floor: reading the same files through the same input, scanning nothing.
void BM_ReadCorpus(benchmark::State& state)
{
    const Corpus* found = CorpusOrSkip(state);
    if (!found)
        return;
    const Corpus& corpus = *found;
    for (auto _ : state) {
        ForEachScannedFile(corpus, [] {
            while (std::size_t n = g_scanInput.RawFill(CTextInput::BUFFER / 2))
                g_scanInput.RawSkip(n);
        });
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_ReadCorpus)->Unit(benchmark::kMillisecond);

void BM_ScanCorpus(benchmark::State& state)
{
    const Corpus* found = CorpusOrSkip(state);
    if (!found)
        return;
    const Corpus& corpus = *found;
    g_pScanTarget = nullptr; // the line-start hook records nothing
    std::int64_t lexemes = 0;
    for (auto _ : state) {
        ForEachScannedFile(corpus, [&] {
            while (NextToken())
                ++lexemes;
        });
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
    state.counters["lexemes"] = benchmark::Counter(static_cast<double>(lexemes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ScanCorpus)->Unit(benchmark::kMillisecond);

// The driver's token loop over the corpus with no database: scanning and
// classifying, without the store's work.
void BM_ClassifyCorpus(benchmark::State& state)
{
    const Corpus* found = CorpusOrSkip(state);
    if (!found)
        return;
    const Corpus& corpus = *found;
    g_pScanTarget = nullptr; // nothing is recorded
    for (auto _ : state) {
        ForEachScannedFile(corpus, [] {
            ScanTokens();
        });
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
}
BENCHMARK(BM_ClassifyCorpus)->Unit(benchmark::kMillisecond);

// The per-file step over the corpus (each file into a plain result, as the
// threads of a parallel indexer run it), with or without an observer of the
// lexemes: what watching costs, and that not watching costs nothing.
class LexemeCounter : public CLexemeObserver {
public:
    void OnLexeme(int, const char*, std::size_t, std::uint64_t) override { ++lexemes; }
    std::int64_t lexemes = 0;
};

void BM_FileScanCorpus(benchmark::State& state)
{
    const Corpus* found = CorpusOrSkip(state);
    if (!found)
        return;
    const Corpus& corpus = *found;
    const bool watched = state.range(0) != 0;
    CScanner scanner;
    CFileScan scan;
    LexemeCounter counter;
    std::int64_t occurrences = 0;
    for (auto _ : state) {
        for (const std::string& path : corpus.paths) {
            ScanSourceFile(scanner, path, scan, watched ? &counter : nullptr);
            occurrences += static_cast<std::int64_t>(scan.occurrences.size());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
    state.counters["occurrences"] = benchmark::Counter(static_cast<double>(occurrences) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FileScanCorpus)->ArgName("watched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_IndexCorpus(benchmark::State& state)
{
    const Corpus* found = CorpusOrSkip(state);
    if (!found)
        return;
    const Corpus& corpus = *found;
    double tokens = 0;
    for (auto _ : state) {
        auto db = std::make_unique<CXRefDatabase>();
        g_pScanTarget = db.get();
        for (const std::string& path : corpus.paths)
            ScanFile(path.c_str());
        g_pScanTarget = nullptr;
        tokens = db->GetCount();
        state.PauseTiming(); // destroying the database is not indexing
        db.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * corpus.bytes);
    state.counters["tokens"] = tokens;
}
BENCHMARK(BM_IndexCorpus)->Unit(benchmark::kMillisecond);

} // namespace
