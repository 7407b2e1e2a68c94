// The static splitter of a cross-reference child window. After the user drags
// one of its bars, the keyboard focus goes back to the pane last reached with
// Tab (RestorePaneFocus), not to wherever the mouse left it.
#pragma once

#include <QSplitter>

class CSplitter;

class CPaneSplitterWnd : public QSplitter {
    Q_OBJECT
public:
    explicit CPaneSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);

    void SetOwner(CSplitter* owner) { m_pOwner = owner; }
    CSplitter* GetOwner() const { return m_pOwner; }

protected:
    QSplitterHandle* createHandle() override;

private:
    CSplitter* m_pOwner = nullptr; ///< the child window; not owned
};
