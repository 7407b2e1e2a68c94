// The child window over the database named by TESSALY_LARGE_DB (the whole
// kernel's large database: bench/README.md says how to build it; a classic
// database works too, for the comparison), with the real panes offscreen;
// skipped without it:
//   - opening it and painting the first window: the document maps and checks
//     the file, the window is made, shown, filled (the first name, its
//     references, its first place in the viewer) and painted whole;
//   - one keystroke of type-ahead in the token list: the search, the
//     selection, the name's references and the viewer moved to the first,
//     then (the _Painted variant) the three panes painted whole, or (the
//     _Shown variant) what the keystroke left to paint painted by the event
//     loop, as a screen gets it;
//   - all references of one name (TESSALY_LARGE_NAME, default mutex_lock)
//     shown in the reference list and painted.
#include "lists/CRefListView.h"
#include "lists/CSearchBuffer.h"
#include "lists/CTokenListView.h"
#include "shell/CSplitter.h"
#include "store/CBrowsableDatabase.h"
#include "document/CVexlorDoc.h"
#include "viewer/FileViewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* DatabasePath()
{
    return std::getenv("TESSALY_LARGE_DB");
}

std::string NameToList()
{
    const char* name = std::getenv("TESSALY_LARGE_NAME");
    return name ? name : "mutex_lock";
}

/// A document on the database and its window, shown at a usual size and
/// filled; null (the benchmark skipped) when there is no database.
struct OpenWindow {
    std::unique_ptr<CVexlorDoc> doc;
    std::unique_ptr<CSplitter> window;
};

OpenWindow Open(benchmark::State& state)
{
    OpenWindow open;
    const char* path = DatabasePath();
    if (!path) {
        state.SkipWithError("TESSALY_LARGE_DB names no database");
        return open;
    }
    open.doc = std::make_unique<CVexlorDoc>();
    if (!open.doc->OnOpenDocument(path)) {
        state.SkipWithError("TESSALY_LARGE_DB is not a database that opens");
        open.doc.reset();
        return open;
    }
    open.window = std::make_unique<CSplitter>(open.doc.get());
    open.window->resize(1200, 800);
    open.window->show();
    QApplication::processEvents(); // the first fill comes with the first show
    return open;
}

void RenderPane(QWidget* pane, QImage& image)
{
    pane->render(&image);
    benchmark::DoNotOptimize(image.bits());
}

void BM_LargeWindowOpenAndFirstPaint(benchmark::State& state)
{
    QImage image(1200, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        OpenWindow open = Open(state);
        if (!open.window)
            return;
        RenderPane(open.window.get(), image);
        state.PauseTiming(); // closing is not opening
        open.window.reset();
        open.doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LargeWindowOpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

/// Types "x" and Backspace in turns after "mute": each keystroke a search
/// over every name and the window following it.
enum class Paint { None, Whole, Shown };

void Keystrokes(benchmark::State& state, Paint paint)
{
    OpenWindow open = Open(state);
    if (!open.window)
        return;
    CSplitter& w = *open.window;
    CTokenListBox& list = w.GetTokenView()->ListBox();
    QImage image(1200, 800, QImage::Format_RGB32);
    g_searchBuffer.Clear();
    for (const char ch : std::string("mute")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QLatin1Char(ch)));
        QApplication::sendEvent(&list, &press);
    }
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        QKeyEvent press(QEvent::KeyPress, typed ? 0 : Qt::Key_Backspace, Qt::NoModifier,
                        typed ? QStringLiteral("x") : QString(QChar(8)));
        QApplication::sendEvent(&list, &press);
        if (paint == Paint::Shown)
            QApplication::processEvents();
        if (paint == Paint::Whole)
            for (QWidget* pane : {static_cast<QWidget*>(w.GetTokenView()), static_cast<QWidget*>(w.GetRefView()),
                                  static_cast<QWidget*>(w.GetViewer())})
                RenderPane(pane, image);
    }
    g_searchBuffer.Clear();
    state.counters["names"] = open.doc->GetBrowsable()->GetNameCount();
}

void BM_LargeWindowTypeAheadKeystroke(benchmark::State& state)
{
    Keystrokes(state, Paint::None);
}
BENCHMARK(BM_LargeWindowTypeAheadKeystroke)->Unit(benchmark::kMicrosecond);

void BM_LargeWindowTypeAheadKeystroke_Painted(benchmark::State& state)
{
    Keystrokes(state, Paint::Whole);
}
BENCHMARK(BM_LargeWindowTypeAheadKeystroke_Painted)->Unit(benchmark::kMicrosecond);

void BM_LargeWindowTypeAheadKeystroke_Shown(benchmark::State& state)
{
    Keystrokes(state, Paint::Shown);
}
BENCHMARK(BM_LargeWindowTypeAheadKeystroke_Shown)->Unit(benchmark::kMicrosecond);

/// Shows every reference of the name in the reference list and paints the
/// list; in turns with the first name, so that each iteration sets a new list.
void BM_LargeWindowAllReferencesOfAName(benchmark::State& state)
{
    OpenWindow open = Open(state);
    if (!open.window)
        return;
    const CBrowsableDatabase& db = *open.doc->GetBrowsable();
    std::uint32_t name = 0;
    if (!db.FindName(NameToList(), name)) {
        state.SkipWithError("TESSALY_LARGE_NAME is not a name of the database");
        return;
    }
    CSplitter& w = *open.window;
    QImage image(1200, 800, QImage::Format_RGB32);
    for (auto _ : state) {
        w.ShowReferences(name, CPaneHost::Step::New);
        RenderPane(w.GetRefView(), image);
        state.PauseTiming();
        w.ShowReferences(0, CPaneHost::Step::New);
        state.ResumeTiming();
    }
    state.counters["references"] = db.GetNameRefCount(name);
}
BENCHMARK(BM_LargeWindowAllReferencesOfAName)->Unit(benchmark::kMillisecond);

} // namespace
