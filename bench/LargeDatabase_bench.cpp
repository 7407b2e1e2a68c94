// The large database in the program, on the database named by
// TESSALY_LARGE_DB (the whole kernel's, from bench/compare-large or
// `vxr index --format large`); skipped without it:
//   - opening it: mapping and every check, the section checksums included;
//   - one keystroke of type-ahead: the first name not less than the text and
//     the 30 lines of a token list's screen from there;
//   - all references of one name (TESSALY_LARGE_NAME, default mutex_lock):
//     decoded and formatted as the reference list's lines.
#include "store/CLargeDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* DatabasePath()
{
    return std::getenv("TESSALY_LARGE_DB");
}

std::unique_ptr<CLargeDatabase> OpenOrSkip(benchmark::State& state)
{
    std::string error;
    const char* path = DatabasePath();
    auto db = path ? CLargeDatabase::Open(path, error) : nullptr;
    if (!db)
        state.SkipWithError(path ? error.c_str() : "TESSALY_LARGE_DB names no database");
    return db;
}

void BM_LargeOpen(benchmark::State& state)
{
    for (auto _ : state) {
        auto db = OpenOrSkip(state);
        if (!db)
            return;
        benchmark::DoNotOptimize(db->GetNameCount());
    }
}
BENCHMARK(BM_LargeOpen)->Unit(benchmark::kMillisecond);

void BM_LargeTypeAheadKeystroke(benchmark::State& state)
{
    auto db = OpenOrSkip(state);
    if (!db)
        return;
    const std::string typed[] = {"m", "mu", "mut", "mute", "mutex", "mutex_", "mutex_l", "mutex_lo"};
    char line[79 + 14];
    std::size_t k = 0;
    for (auto _ : state) {
        const std::uint32_t first = db->LowerBound(typed[k++ % std::size(typed)]);
        for (std::uint32_t i = first; i < first + 30 && i < db->GetNameCount(); ++i)
            db->FormatNameLine(i, line, 79);
        benchmark::DoNotOptimize(line);
    }
    state.counters["names"] = db->GetNameCount();
}
BENCHMARK(BM_LargeTypeAheadKeystroke)->Unit(benchmark::kMicrosecond);

void BM_LargeAllReferencesOfAName(benchmark::State& state)
{
    auto db = OpenOrSkip(state);
    if (!db)
        return;
    const char* name = std::getenv("TESSALY_LARGE_NAME") ? std::getenv("TESSALY_LARGE_NAME") : "mutex_lock";
    std::uint32_t i = 0;
    if (!db->FindName(name, i)) {
        state.SkipWithError("no such name in the database");
        return;
    }
    std::vector<CRefEntry> refs(db->GetNameRefCount(i));
    char line[80 + 14];
    for (auto _ : state) {
        db->GetRefs(i, 0, static_cast<std::uint32_t>(refs.size()), refs.data());
        for (const CRefEntry& ref : refs)
            db->FormatRefLine(ref, line, 80);
        benchmark::DoNotOptimize(line);
    }
    state.counters["references"] = static_cast<double>(refs.size());
}
BENCHMARK(BM_LargeAllReferencesOfAName)->Unit(benchmark::kMillisecond);

} // namespace
