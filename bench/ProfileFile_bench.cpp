// The settings reader and writer on large profiles: reading must grow
// linearly with the number of entries (it was quadratic: 10,000 entries took
// 0.59 s, 40,000 took 6.8 s). Compare the per-entry time across the sizes.
#include "platform/core/ProfileFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

/// A profile of entries keys in one section, as a person or a tool could write it.
std::string ProfileText(int entries)
{
    std::string text = "[Help File]\nCurrent Index=0\n";
    for (int i = 0; i < entries; ++i)
        text += "Help FileName" + std::to_string(i) + "=/usr/share/doc/help-" + std::to_string(i) + ".qch\n";
    return text;
}

void BM_ProfileParse(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const std::string text = ProfileText(entries);
    for (auto _ : state) {
        CProfileFile profile;
        profile.Parse(text);
        benchmark::DoNotOptimize(profile.GetString("Help File", "Help FileName0", ""));
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ProfileParse)->Arg(10'000)->Arg(40'000)->Arg(100'000)->Arg(400'000)->Unit(benchmark::kMillisecond);

void BM_ProfileSerialize(benchmark::State& state)
{
    CProfileFile profile;
    profile.Parse(ProfileText(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(profile.Serialize());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProfileSerialize)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
