/*
 * Turns step counts into a whole percentage for the bar and hides it when the total is zero or
 * negative.
 */
#include "platform/qt/CProgressPane.h"

CProgressPane::CProgressPane(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(false);
    setMaximumWidth(160);
    setMaximumHeight(14);
    hide();
}

void CProgressPane::Show(int done, int total)
{
    if (total <= 0) {
        hide();
        reset();
        return;
    }
    // Widened before multiplying: 30,000,000 steps times 100 would overflow a 32-bit int.
    const int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
    if (percent == value() && isVisible())
        return;
    if (!isVisible())
        show(); // first, so that whoever follows the value sees the bar up
    setValue(percent);
    repaint();
}
