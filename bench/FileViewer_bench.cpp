// The file viewer painting one screen (offscreen, into an image) of a 10 KB
// and of a 10 MB file, and scrolling by a page. Each paint follows a change of
// the top line, so the window is read from the file every time.
#include "BenchSourceFile.h"
#include "font/ViewerFont.h"
#include "viewer/FileViewer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>
#include <memory>

namespace {

using benchutil::BenchFile;

const BenchFile& FileOfSize(std::size_t bytes)
{
    return benchutil::FileOfSize(bytes, "\tif (table[%6d] != NULL)\t/* probe */\n");
}

/// A shown viewer of 100 x 50 cells with f as its file.
std::unique_ptr<FileViewer> ViewerOn(const BenchFile& f)
{
    static QFont font = [] {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(12);
        return font;
    }();
    auto viewer = std::make_unique<FileViewer>();
    viewer->SetFont(&font);
    const QFontMetrics metrics(font);
    viewer->show();
    const QSize extra = viewer->size() - viewer->viewport()->size();
    viewer->resize(100 * metrics.averageCharWidth() + extra.width(), 50 * metrics.height() + extra.height());
    QApplication::processEvents();
    viewer->SetFile(f.file.get());
    return viewer;
}

void BM_PaintScreen(benchmark::State& state)
{
    const BenchFile& f = FileOfSize(static_cast<std::size_t>(state.range(0)));
    auto viewer = ViewerOn(f);
    const std::int32_t far = std::min(f.lines, FileViewer::FULL_LIST_LINE_COUNT) - 100;
    QImage image(viewer->viewport()->size(), QImage::Format_RGB32);
    viewer->hide(); // GoToLine then paints nothing itself: one paint per iteration, into image
    bool atFar = false;
    for (auto _ : state) {
        atFar = !atFar;
        viewer->GoToLine(atFar ? far : 60);
        viewer->viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["lines"] = f.lines;
}
BENCHMARK(BM_PaintScreen)->Arg(10 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

void BM_ScrollPage(benchmark::State& state)
{
    const BenchFile& f = FileOfSize(static_cast<std::size_t>(state.range(0)));
    auto viewer = ViewerOn(f);
    viewer->GoToLine(100);
    bool down = false;
    for (auto _ : state) {
        down = !down;
        const std::int32_t page = viewer->Grid().PageLines();
        // Scrolls the pixels and repaints the uncovered rows before returning.
        viewer->ScrollToLine(viewer->Grid().TopLine() + (down ? page : -page));
    }
}
BENCHMARK(BM_ScrollPage)->Arg(10 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The panes' font as the program starts with it when none is stored (the
    // system's fixed font), not Qt's default, which is proportional.
    g_fontView.CreateFontIndirect(SystemFixedLogFont());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
