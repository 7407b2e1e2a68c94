// A progress bar for the status bar: hidden while nothing long runs, shown
// with the share done of a load, a save or an indexing run (SetProgress in
// platform/core/StatusText.h). It repaints only when the whole percent
// changes, so a caller may report every step.
#pragma once

#include <QProgressBar>

class CProgressPane : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressPane(QWidget* parent = nullptr);

    /// done of total steps; total <= 0 hides the bar.
    void Show(int done, int total);
};
