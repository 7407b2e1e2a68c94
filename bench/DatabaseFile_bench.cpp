// Save and Load of a database at the collection limits: 8000 tokens whose
// reference counts follow a Zipf spread (the most frequent token holds the
// 8000 maximum), 100 files of 2000 lines each with their line starts.
// Throughput is the database file's size per second; peak_rss_MB is the
// process's peak resident set (ru_maxrss) after the runs. BM_Load leaves the
// file at LIMIT_DATABASE_PATH so that bench/store_vs_cat.sh can time a plain
// cat of the same bytes.
#include "store/CXRefDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int FILES = 100;
constexpr int LINES_PER_FILE = 2000;
constexpr int TOKENS = MAX_COLLECTION;
constexpr double ZIPF_TOP = 100000.0; ///< references of token rank r: ZIPF_TOP / (r + 1), at most 8000

std::string IdentifierName(int rank, std::mt19937& rng)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    std::uniform_int_distribution<int> length(3, 16), letter(0, sizeof letters - 2);
    std::string name;
    for (int i = length(rng); i > 0; --i)
        name += letters[letter(rng)];
    return name + std::to_string(rank); // the rank keeps every name distinct
}

/// The database, built once through the scanner's calls.
CXRefDatabase& LimitDatabase()
{
    static std::unique_ptr<CXRefDatabase> db = [] {
        auto d = std::make_unique<CXRefDatabase>();
        std::mt19937 rng(42);
        std::vector<std::string> names;
        std::vector<int> perFile;
        for (int rank = 0; rank < TOKENS; ++rank) {
            names.push_back(IdentifierName(rank, rng));
            int total = std::min<int>(MAX_COLLECTION, static_cast<int>(ZIPF_TOP / (rank + 1)) + 1);
            perFile.push_back(total);
        }
        std::uniform_int_distribution<std::uint32_t> line(0, LINES_PER_FILE - 1);
        for (int f = 0; f < FILES; ++f) {
            d->AddFile(("/nonexistent/src/file" + std::to_string(f) + ".c").c_str());
            for (std::uint32_t l = 0; l < LINES_PER_FILE - 1; ++l)
                d->RecordLineStart(l, l * 40 + 39);
            // Each file gets its share of every token's references.
            for (int rank = 0; rank < TOKENS; ++rank) {
                int share = perFile[rank] / FILES + (f < perFile[rank] % FILES ? 1 : 0);
                for (int k = 0; k < share; ++k)
                    d->AddReference(names[rank].c_str(), line(rng));
            }
        }
        return d;
    }();
    return *db;
}

constexpr const char* LIMIT_DATABASE_PATH = "/tmp/tessaly-bench-limits.vxr";

std::string BenchPath()
{
    return LIMIT_DATABASE_PATH;
}

long FileSize(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

void ReportPeakMemory(benchmark::State& state)
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Save into an open stream (the document's path), no flush to the disk.
void BM_Save(benchmark::State& state)
{
    CXRefDatabase& db = LimitDatabase();
    std::string path = BenchPath();
    std::FILE* stream = std::fopen(path.c_str(), "wb");
    for (auto _ : state) {
        std::rewind(stream);
        if (db.Save(stream) < 0)
            state.SkipWithError("Save failed");
    }
    std::fclose(stream);
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    state.counters["file_MB"] = static_cast<double>(FileSize(path)) / 1e6;
    state.counters["references"] = [&] {
        double n = 0;
        for (std::int16_t i = 0; i < db.GetCount(); ++i)
            n += db.GetToken(i)->GetRefCount();
        return n;
    }();
    ReportPeakMemory(state);
    std::remove(path.c_str());
}

/// The safe save: temporary file, fsync, rename.
void BM_SaveToPath(benchmark::State& state)
{
    CXRefDatabase& db = LimitDatabase();
    std::string path = BenchPath();
    for (auto _ : state)
        if (!db.SaveToPath(path.c_str()))
            state.SkipWithError("SaveToPath failed");
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    ReportPeakMemory(state);
    std::remove(path.c_str());
}

/// Load into a fresh database each time, as opening a document does.
void BM_Load(benchmark::State& state)
{
    std::string path = BenchPath();
    if (!LimitDatabase().SaveToPath(path.c_str())) {
        state.SkipWithError("cannot write the database");
        return;
    }
    for (auto _ : state) {
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        auto db = std::make_unique<CXRefDatabase>();
        if (!db->Load(stream))
            state.SkipWithError("Load failed");
        std::fclose(stream);
        benchmark::DoNotOptimize(db->GetCount());
    }
    state.SetBytesProcessed(state.iterations() * FileSize(path));
    ReportPeakMemory(state);
}

} // namespace

BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
