// Helpers of the viewer's window tests: a fixed monospaced font, a view sized
// to a whole number of cells, paint regions recorded, source files on disk
// with the line starts the scanner would record.
#pragma once

#include "store/CSourceFile.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QRegion>

#include <memory>
#include <string>

namespace viewertest {

/// The font every viewer test measures with.
inline const QFont& TestFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPixelSize(12);
        return f;
    }();
    return font;
}

/// Shows view and sizes its viewport to width x height pixels.
inline void SizeViewport(QAbstractScrollArea& view, int width, int height)
{
    view.show();
    const QSize extra = view.size() - view.viewport()->size();
    view.resize(width + extra.width(), height + extra.height());
    QApplication::processEvents();
    view.clearFocus(); // the caret only where a test gives the focus
    QApplication::processEvents();
}

/// A view class whose paints are recorded.
template <class View>
class Recording : public View {
public:
    using View::View;
    QRegion painted;  ///< union of every paint since the last Clear
    int paints = 0;
    void ClearPaints()
    {
        QApplication::processEvents();
        painted = QRegion();
        paints = 0;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted += event->region();
        ++paints;
        View::paintEvent(event);
    }
};

/// A file written to disk and its store entry with the line starts of a scan.
struct SourceOnDisk {
    std::string path;
    std::unique_ptr<CSourceFile> file;
};

inline SourceOnDisk WriteSource(const testutil::TempDir& dir, const std::string& name, const std::string& bytes)
{
    SourceOnDisk s{dir.File(name), nullptr};
    testutil::WriteFile(s.path, bytes);
    s.file = std::make_unique<CSourceFile>(s.path.c_str(), 1);
    std::uint32_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
            s.file->RecordLineStart(line++, static_cast<std::uint32_t>(i + 1));
    return s;
}

/// "line 0\nline 1\n..." with n lines and no line feed after the last.
inline std::string NumberedLines(int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += (i ? "\nline " : "line ") + std::to_string(i);
    return bytes;
}

} // namespace viewertest
