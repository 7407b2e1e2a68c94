/*
 * Turns a filled builder into written output, asking the caller's beginning hook before each step.
 * With save set, the merge streams to the file as it is made; otherwise it is gathered in a
 * CLargeWriter and passed to write. Drops are summed after the merge in both cases.
 */
#include "indexer/LargeIndexOutput.h"

#include "store/CLargeStreamWriter.h"

#include <cstdio>
#include <vector>

void KeepUntilExit(void* p)
{
    // The vector is never deleted, so no static destructor frees it and its pointers stay
    // reachable.
    static auto* kept = new std::vector<void*>;
    kept->push_back(p);
}

CLargeOutput FinishLargeIndex(CLargeBuilder& builder, unsigned threads, const CLargeOutputSteps& steps)
{
    CLargeOutput output;
    auto begin = [&](CLargeOutputSteps::Step step) {
        output.stopped = steps.beginning && !steps.beginning(step);
        return !output.stopped;
    };
    auto sumDrops = [&] {
        const CLargeBuildDrops drops = builder.GetDrops();
        output.lost = drops.lines + drops.lineStarts + drops.names;
    };
    if (!begin(CLargeOutputSteps::Merging))
        return output;
    if (steps.save) {
        output.written = steps.save(
            [&](std::FILE* stream, std::string& why) {
                CLargeStreamWriter out(fileno(stream));
                builder.FinishTo(out, steps.sources, threads);
                // A refusal returns false without setting why; output.stopped then tells it from a
                // failed write.
                return begin(CLargeOutputSteps::Writing) && out.Finish(why);
            },
            output.error);
        sumDrops();
        return output;
    }
    auto pWriter = std::make_unique<CLargeWriter>();
    CLargeWriter& writer = *pWriter;
    builder.Finish(writer, threads);
    sumDrops();
    if (steps.sources)
        writer.SetSources(*steps.sources);
    if (!begin(CLargeOutputSteps::Writing))
        return output;
    // Called unchecked: write must be set whenever save is not.
    output.written = steps.write(writer, output.error);
    if (output.written && steps.exitAfter)
        KeepUntilExit(std::move(pWriter));
    return output;
}
