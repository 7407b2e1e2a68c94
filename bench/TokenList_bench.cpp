// The token list with 8000 tokens (the collections' limit): filling the list
// (the model reset and the layout of a shown view), and one keystroke of the
// partial search (a binary search, the selection moved, the references shown).
// gui_bench's main (in FileViewer_bench.cpp) runs a QApplication offscreen.
#include "font/ViewerFont.h"
#include "lists/CSearchBuffer.h"
#include "lists/CTokenListView.h"
#include "store/CXRefDatabase.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<CXRefDatabase> MakeTokens(int count)
{
    // The font start-up would load (the system's fixed font).
    g_fontView.Set(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto database = std::make_unique<CXRefDatabase>();
    database->AddFile("/bench/tokens.c");
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "token_%05d", (i * 7919) % count); // not in order
        database->AddReference(name, static_cast<std::uint32_t>(i));
    }
    return database;
}

void BM_FillTokenList(benchmark::State& state)
{
    auto database = MakeTokens(static_cast<int>(state.range(0)));
    CTokenListView view;
    view.resize(300, 400);
    view.show();
    view.SetDatabase(database.get());
    for (auto _ : state) {
        view.FillList();
        view.ListBox().doItemsLayout();
    }
    state.counters["tokens"] = static_cast<double>(database->GetCount());
}
BENCHMARK(BM_FillTokenList)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_PartialSearchKeystroke(benchmark::State& state)
{
    auto database = MakeTokens(8000);
    CTokenListView view;
    view.resize(300, 400);
    view.show();
    view.SetDatabase(database.get());
    view.FillList();
    const char typed[] = "token_4";
    int next = 0;
    for (auto _ : state) {
        // Type "token_4" one letter per iteration, then start again.
        if (typed[next] == '\0') {
            g_searchBuffer.Clear();
            next = 0;
        }
        const QChar ch = QLatin1Char(typed[next++]);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(&view.ListBox(), &press);
    }
    g_searchBuffer.Clear();
}
BENCHMARK(BM_PartialSearchKeystroke)->Unit(benchmark::kMicrosecond);

} // namespace
