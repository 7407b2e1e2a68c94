// What a screen reader learns of the file viewer: Qt's accessibility text
// interface over the lines on screen (one line a row, joined by line feeds),
// the caret's offset in them and the selection. Installed for every
// FileViewer by InstallViewerAccessibility.
#pragma once

#include <QAccessibleWidget>

class FileViewer;

class CViewerAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CViewerAccessible(FileViewer* viewer);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    FileViewer* Viewer() const;
};

/// Makes Qt's accessibility ask CViewerAccessible for every FileViewer (once).
void InstallViewerAccessibility();
