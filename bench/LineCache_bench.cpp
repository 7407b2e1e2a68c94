// Loading one screenful of lines through the line cache, from a 10 KB file
// and from a 10 MB file: the cost must not grow with the file. Each iteration
// asks for a window other than the loaded one, so lines are really read; the
// 10 MB file has far more lines than the store keeps starts for, and its far
// window lies past them (found once by reading on, then sought directly).
#include "BenchSourceFile.h"
#include "viewer/CLineCache.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int SCREEN = 52; ///< rows of a tall pane plus two

using benchutil::BenchFile;

const BenchFile& FileOfSize(std::size_t bytes)
{
    return benchutil::FileOfSize(bytes, "    total += weight[%7d] * value;  \n");
}

void BM_LoadScreen(benchmark::State& state)
{
    const BenchFile& f = FileOfSize(static_cast<std::size_t>(state.range(0)));
    CLineCache cache;
    cache.Select(f.file->GetPath(), f.file->GetLineStarts());
    const std::int32_t far = f.lines - 2 * SCREEN; // the last screen but one
    cache.LoadWindow(far, SCREEN);                 // lines past the recorded starts found once
    bool atFar = false;
    for (auto _ : state) {
        atFar = !atFar;
        cache.LoadWindow(atFar ? far : SCREEN, SCREEN);
        benchmark::DoNotOptimize(cache.GetWindowLines());
    }
    state.counters["lines"] = f.lines;
    state.SetItemsProcessed(state.iterations() * SCREEN);
}
BENCHMARK(BM_LoadScreen)->Arg(10 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

void BM_SameWindowAgain(benchmark::State& state)
{
    const BenchFile& f = FileOfSize(10 << 20);
    CLineCache cache;
    cache.Select(f.file->GetPath(), f.file->GetLineStarts());
    for (auto _ : state) {
        cache.LoadWindow(100, SCREEN);
        benchmark::DoNotOptimize(cache.GetWindowLines());
    }
}
BENCHMARK(BM_SameWindowAgain)->Unit(benchmark::kMicrosecond);

} // namespace
