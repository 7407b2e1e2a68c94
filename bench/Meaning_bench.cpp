// What a name means, in a window on the database named by TESSALY_LARGE_DB
// (the whole kernel's; skipped without it), each a whole command as the user
// gives it: the token found among the names, the query, the reference list
// filled with its places under a caption, the first place shown in the
// viewer. Beside them, choosing a token (its references listed and the first
// one shown), the yardstick the others are quoted against.
//   - Go to Definition of mutex_lock, then mutex_unlock (each a fresh query);
//   - Callers of the same two (some 22,600 uses each);
//   - Callers of NULL (some 172,000 uses, in as many functions);
//   - Included By for include/linux/mutex.h;
//   - Call Graph of mutex_lock (callers to depth 2, callees to depth 1) and
//     of NULL (the bound at work): computed, laid out by Graphviz and drawn
//     in the call graph window.
#include "font/ViewerFont.h"
#include "graph/CCallGraphView.h"
#include "lists/CRefListView.h"
#include "lists/CTokenListView.h"
#include "shell/CSplitter.h"
#include "store/CBrowsableDatabase.h"
#include "document/CVexlorDoc.h"
#include "store/CViewedFile.h"
#include "viewer/FileViewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

/// One document and one shown window over it, opened once for every benchmark.
struct MeaningWindow {
    std::unique_ptr<CVexlorDoc> doc;
    std::unique_ptr<CSplitter> window;
};

MeaningWindow* OpenOrSkip(benchmark::State& state)
{
    static MeaningWindow* opened = [] {
        const char* path = std::getenv("TESSALY_LARGE_DB");
        if (!path)
            return static_cast<MeaningWindow*>(nullptr);
        g_fontView.Set(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        auto* w = new MeaningWindow{std::make_unique<CVexlorDoc>(), nullptr};
        if (!w->doc->OnOpenDocument(path))
            return static_cast<MeaningWindow*>(nullptr);
        w->doc->SetEmpty(false);
        w->window = std::make_unique<CSplitter>(w->doc.get());
        w->window->resize(1200, 900);
        w->window->show();
        w->window->UpdateTokenList();
        QApplication::processEvents();
        return w;
    }();
    if (!opened)
        state.SkipWithError("TESSALY_LARGE_DB names no database the window opens");
    return opened;
}

/// Runs action on the two names in turn, each iteration one user command
/// (the place it shows entered into the trail, as at the end of a command).
template <class Action>
void Alternate(benchmark::State& state, const char* first, const char* second, Action action)
{
    MeaningWindow* w = OpenOrSkip(state);
    if (!w)
        return;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        action(*w->window, odd ? first : second);
        QApplication::processEvents();
    }
    state.counters["rows"] = w->window->GetRefView()->ListBox().GetCount();
}

void BM_ChooseToken(benchmark::State& state)
{
    Alternate(state, "mutex_lock", "mutex_unlock", [](CSplitter& w, const char* name) { w.FindToken(name); });
}
BENCHMARK(BM_ChooseToken)->Unit(benchmark::kMillisecond);

void BM_GoToDefinition(benchmark::State& state)
{
    Alternate(state, "mutex_lock", "mutex_unlock", [](CSplitter& w, const char* name) { w.GoToDefinition(name); });
}
BENCHMARK(BM_GoToDefinition)->Unit(benchmark::kMillisecond);

void BM_Callers(benchmark::State& state)
{
    Alternate(state, "mutex_lock", "mutex_unlock", [](CSplitter& w, const char* name) { w.ShowCallers(name); });
}
BENCHMARK(BM_Callers)->Unit(benchmark::kMillisecond);

void BM_CallersOfNull(benchmark::State& state)
{
    Alternate(state, "NULL", "NULL", [](CSplitter& w, const char* name) { w.ShowCallers(name); });
}
BENCHMARK(BM_CallersOfNull)->Unit(benchmark::kMillisecond);

void BM_IncludedBy(benchmark::State& state)
{
    MeaningWindow* w = OpenOrSkip(state);
    if (!w)
        return;
    const CBrowsableDatabase* db = w->doc->GetBrowsable();
    std::uint32_t header = db->GetSourceFileCount();
    for (std::uint32_t f = 0; f < db->GetSourceFileCount(); ++f)
        if (std::string_view(db->GetFilePath(f)).ends_with("/include/linux/mutex.h"))
            header = f;
    if (header == db->GetSourceFileCount()) {
        state.SkipWithError("the database has no include/linux/mutex.h");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w->window->ShowSource(CViewedFile(db, header), 0, {}, -1);
        QApplication::processEvents();
        state.ResumeTiming();
        w->window->ShowIncluders();
        QApplication::processEvents();
    }
    state.counters["rows"] = w->window->GetRefView()->ListBox().GetCount();
}
BENCHMARK(BM_IncludedBy)->Unit(benchmark::kMillisecond);

/// Call Graph as the menu command gives it, then at the depths asked.
void GraphOf(benchmark::State& state, const char* name, int callers, int callees)
{
    MeaningWindow* w = OpenOrSkip(state);
    if (!w)
        return;
    w->window->ShowCallGraph("mutex_unlock"); // the window made, at the depths asked
    w->window->GetGraphView()->SetDepths(callers, callees);
    QApplication::processEvents();
    for (auto _ : state) {
        w->window->ShowCallGraph(name);
        QApplication::processEvents();
    }
    state.counters["nodes"] = static_cast<double>(w->window->GetGraphView()->Graph().nodes.size());
}

void BM_CallGraphOfMutexLock(benchmark::State& state)
{
    GraphOf(state, "mutex_lock", 2, 1);
}
BENCHMARK(BM_CallGraphOfMutexLock)->Unit(benchmark::kMillisecond);

void BM_CallGraphOfNull(benchmark::State& state)
{
    GraphOf(state, "NULL", 2, 1);
}
BENCHMARK(BM_CallGraphOfNull)->Unit(benchmark::kMillisecond);

} // namespace
