// What watching costs and how fast a save reaches the lists, timed as a
// whole program on real trees (bench/README.md says how it is run).
//
//   watch_latency folders LIST
//       LIST: source paths, one a line. Times setting up the watches three
//       ways (QFileSystemWatcher on the folders, QFileSystemWatcher on the
//       files, inotify on the folders as CDirectoryWatch does), says how
//       many could not be set up, and whether each hears the first file of
//       LIST written in place.
//   watch_latency save DB.vxr FILE [RUNS]
//       Opens the database DB.vxr (either kind) in a window (offscreen) and RUNS
//       times (default 10) appends a line naming a new identifier to FILE
//       (one of DB's files), 2 s apart; each time, the milliseconds from the write to
//       the window's token list holding the name, and of it the time the
//       document's Refresh took (from its "Refreshing..." to its next status
//       text). FILE is put back at the end.
//   watch_latency close DB.vxr FILE DELAY_MS
//       Opens the large database DB.vxr (saved, with segments enough that the
//       next one compacts) in a window, appends a line to FILE and refreshes:
//       the segment it writes starts a compaction. DELAY_MS later it closes
//       the window and the document, timing the close and then how long the
//       cancelled compaction took to end; with DELAY_MS -1 it waits for the
//       compaction instead (what closing used to wait for), timing it. Says
//       whether the base on disk is the one it opened, and how many segments
//       are left. FILE is put back at the end.
#include "platform/core/BackgroundJob.h"
#include "platform/core/DirectoryWatch.h"
#include "platform/core/DiskSnapshot.h"
#include "platform/core/StatusText.h"
#include "platform/qt/WindowThread.h"
#include "shell/CSplitter.h"
#include "document/CVexlorDoc.h"
#include "store/CBrowsableDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadList(const char* path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void AppendLine(const std::string& path, const std::string& line)
{
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

/// Runs events until heard() or ms pass; the milliseconds it took, -1 when it did not come.
template <typename Heard>
qint64 WaitFor(Heard heard, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!heard()) {
        if (clock.elapsed() > ms)
            return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return clock.elapsed();
}

int Folders(const char* listPath)
{
    const std::vector<std::string> files = ReadList(listPath);
    if (files.empty()) {
        std::fprintf(stderr, "watch_latency: no paths in %s\n", listPath);
        return 1;
    }
    std::set<std::string> folderSet;
    for (const std::string& f : files)
        folderSet.insert(FolderOf(f));
    QStringList folders, paths;
    for (const std::string& d : folderSet)
        folders << QString::fromStdString(d);
    for (const std::string& f : files)
        paths << QString::fromStdString(f);
    std::printf("%zu files in %zu folders\n", files.size(), folderSet.size());
    const std::string probe = files.front();

    for (const auto& [name, list] : {std::pair{"QFileSystemWatcher, folders", folders},
                                     std::pair{"QFileSystemWatcher, files", paths}}) {
        QFileSystemWatcher watcher;
        bool heard = false;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] { heard = true; });
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, [&] { heard = true; });
        QElapsedTimer clock;
        clock.start();
        const QStringList failed = watcher.addPaths(list);
        const qint64 setUp = clock.elapsed();
        AppendLine(probe, "");
        const qint64 took = WaitFor([&] { return heard; }, 1000);
        std::printf("%-30s set-up %5lld ms, %lld not watched, in-place write %s\n", name,
                    static_cast<long long>(setUp), static_cast<long long>(failed.size()),
                    took < 0 ? "NOT heard within 1 s" : ("heard after " + std::to_string(took) + " ms").c_str());
    }
    {
        CDirectoryWatch watch;
        QElapsedTimer clock;
        clock.start();
        const std::size_t failed = watch.WatchFoldersOf(files);
        const qint64 setUp = clock.elapsed();
        AppendLine(probe, "");
        std::vector<std::string> changed;
        const qint64 took = WaitFor([&] {
            watch.ReadChanges(changed);
            return std::find(changed.begin(), changed.end(), probe) != changed.end();
        }, 1000);
        std::printf("%-30s set-up %5lld ms, %zu not watched, in-place write %s\n", "inotify, folders",
                    static_cast<long long>(setUp), failed,
                    took < 0 ? "NOT heard within 1 s" : ("heard after " + std::to_string(took) + " ms").c_str());
    }
    return 0;
}

/// FILE's text, kept to be put back, and DB opened in a window (offscreen).
struct COpened {
    std::string original;
    std::unique_ptr<CVexlorDoc> doc;
    std::unique_ptr<CSplitter> window;
};

/// False after saying why on standard error.
bool OpenInWindow(const char* dbPath, const std::string& file, COpened& opened)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream original;
    original << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "watch_latency: cannot read %s\n", file.c_str());
        return false;
    }
    opened.original = original.str();
    opened.doc = std::make_unique<CVexlorDoc>();
    if (!opened.doc->OnOpenDocument(dbPath)) {
        std::fprintf(stderr, "watch_latency: cannot open %s: %s\n", dbPath, opened.doc->GetErrorText().c_str());
        return false;
    }
    opened.window = std::make_unique<CSplitter>(opened.doc.get());
    opened.window->resize(900, 600);
    opened.window->show();
    QApplication::processEvents();
    return true;
}

constexpr int PAUSE_MS = 2000; ///< between two saves

int Save(const char* dbPath, const std::string& file, int runs)
{
    COpened opened;
    if (!OpenInWindow(dbPath, file, opened))
        return 1;
    std::unique_ptr<CVexlorDoc>& doc = opened.doc;
    std::unique_ptr<CSplitter>& window = opened.window;

    std::vector<qint64> times;
    QElapsedTimer sinceWrite;
    qint64 refreshStart = -1, refreshEnd = -1;
    const StatusSink previous = SetStatusSink([&](std::string_view text) {
        if (text == "Refreshing...")
            refreshStart = sinceWrite.elapsed();
        else if (refreshStart >= 0 && refreshEnd < 0)
            refreshEnd = sinceWrite.elapsed();
    });
    for (int run = 0; run < runs; ++run) {
        const std::string name = "watch_latency_probe_" + std::to_string(run);
        // Saves a user makes come seconds apart; the watcher puts a refresh
        // off for as long as the last one took, which is not what is timed.
        if (run > 0)
            WaitFor([] { return false; }, PAUSE_MS);
        refreshStart = refreshEnd = -1;
        sinceWrite.start();
        AppendLine(file, "int " + name + ";");
        const qint64 took = WaitFor([&] {
            std::uint32_t t = 0;
            const CBrowsableDatabase* db = window->GetBrowsable();
            return db == doc->GetBrowsable() && db->FindName(name, t);
        }, 10000);
        std::printf("save %d: %lld ms (the refresh %lld ms)\n", run + 1, static_cast<long long>(took),
                    static_cast<long long>(refreshEnd >= 0 ? refreshEnd - refreshStart : -1));
        times.push_back(took);
    }
    SetStatusSink(previous);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << opened.original;
    std::sort(times.begin(), times.end());
    std::printf("median %lld ms, min %lld ms, max %lld ms over %d saves\n", static_cast<long long>(times[times.size() / 2]),
                static_cast<long long>(times.front()), static_cast<long long>(times.back()), runs);
    window.reset();
    doc.reset();
    return 0;
}

int Close(const char* dbPath, const std::string& file, int delay)
{
    COpened opened;
    if (!OpenInWindow(dbPath, file, opened))
        return 1;
    std::unique_ptr<CVexlorDoc>& doc = opened.doc;
    std::unique_ptr<CSplitter>& window = opened.window;
    const FileIdentity base = FileIdentity::Of(dbPath);

    AppendLine(file, "int watch_latency_close_probe;");
    QElapsedTimer clock;
    clock.start();
    const std::string said = doc->Refresh();
    const qint64 refresh = clock.elapsed();
    const bool compacting = doc->IsCompacting();
    std::printf("refresh %lld ms: %s%s\n", static_cast<long long>(refresh), said.c_str(),
                compacting ? "" : " (no compaction started)");
    clock.start();
    if (delay < 0) {
        const qint64 took = WaitFor([&] { return !doc->IsCompacting(); }, 60000);
        std::printf("compaction taken in after %lld ms (what closing waited for)\n", static_cast<long long>(took));
        window.reset();
        doc.reset();
    } else {
        WaitFor([] { return false; }, delay);
        const bool still = doc->IsCompacting();
        const qint64 into = clock.elapsed();
        QElapsedTimer closing;
        closing.start();
        window.reset();
        doc.reset();
        const qint64 closed = closing.elapsed();
        closing.start();
        WaitForAbandonedJobs();
        std::printf("closed %lld ms into the compaction%s: the close took %lld ms, the cancelled compaction "
                    "ended %lld ms after it\n",
                    static_cast<long long>(into), still ? "" : " (it was done)",
                    static_cast<long long>(closed), static_cast<long long>(closing.elapsed()));
    }
    std::size_t segments = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(dbPath) + ".d", error))
        segments += entry.path().extension() == ".seg";
    std::printf("base on disk %s, %zu segments left\n", FileIdentity::Of(dbPath) == base ? "as opened" : "replaced",
                segments);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << opened.original;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CWindowThreadPoster poster; // a compaction's result comes back as in the program
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "folders" && argc == 3)
        return Folders(argv[2]);
    if (mode == "close" && argc == 5)
        return Close(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "save" && (argc == 4 || argc == 5))
        return Save(argv[2], argv[3], argc == 5 ? std::max(1, std::atoi(argv[4])) : 10);
    std::fprintf(stderr, "usage: watch_latency folders LIST\n       watch_latency save DB.vxr FILE [RUNS]\n"
                         "       watch_latency close DB.vxr FILE DELAY_MS\n");
    return 2;
}
