// The file viewer: the upper pane of a cross-reference child window. Shows
// one source file through the shared line cache, the current line in the
// highlight colours, and turns the identifier under the mouse or the caret
// into a token lookup, a history entry or a help search (through the child
// window, never another pane directly).
#pragma once

#include "viewer/CScrTxtView.h"

#include <cstdint>
#include <string>

class CSourceFile;
class CSplitter;

class FileViewer : public CScrTxtView {
    Q_OBJECT
public:
    explicit FileViewer(QWidget* parent = nullptr);
    ~FileViewer() override;

    /// The child window holding this pane (may stay null: the pane then acts alone).
    void SetFrame(CSplitter* frame) { m_pFrame = frame; }
    /// Shows file (not owned); the same file again changes nothing.
    void SetFile(CSourceFile* file);
    /// Makes line (0-based) the current line and brings it to the middle of the pane.
    void GoToLine(std::int32_t line);

    /// The identifier in a text cell; empty when there is none.
    std::string WordAt(std::int32_t col, std::int32_t line);
    /// Line text as drawn: at most ColCount() characters, each tab as m_nTabWidth blanks.
    std::string ExpandTabs(const char* text) const;
    virtual bool IsLineHighlighted(std::int32_t line) const { return line == m_nCurLine; }

    CSourceFile* GetFile() const { return m_pFile; }
    std::int32_t GetCurLine() const { return m_nCurLine; }
    /// Number of file viewers alive.
    static std::int16_t ViewerCount() { return s_nViewers; }
    /// Line count given to the view for a file whose line-start list is full:
    /// the store cannot tell its length, and no reference names a line past this.
    static constexpr std::int32_t FULL_LIST_LINE_COUNT = 65536;

    bool OnCommand(int id) override; ///< ID_HELP_CURRENT: help on the word at the caret
    bool Handles(int id) const override;

protected:
    void OnDraw(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Tab and Shift+Tab move between the child window's panes instead.
    bool focusNextPrevChild(bool next) override;

private:
    /// Makes this viewer's file the cache's current entry; false when there is none.
    bool SelectOwnFile();
    /// Scrolls the current line to the middle of the pane's present size.
    void CentreCurLine();
    bool IsDocumentEmpty() const;
    std::string WordAtPixel(const QPoint& pos);
    std::string WordAtCaret();
    void FindToken(const std::string& word);
    void AddToHistory();
    void HelpOnWord(const std::string& word);

    CSourceFile* m_pFile = nullptr;  ///< the file shown; not owned; null before the first SetFile
    std::int32_t m_nCurLine = -1;    ///< current line, drawn highlighted; -1: none
    std::int32_t m_nPrevLine = -1;   ///< current line before the last GoToLine; -1: none
    std::int32_t m_nCentredTop = -1; ///< top line that put the current line in the middle
    std::int16_t m_nTabWidth = 4;    ///< blanks per tab character
    CSplitter* m_pFrame = nullptr;   ///< the child window; set right after creation

    static std::int16_t s_nViewers;  ///< file viewers alive; the last one flushes the cache
};
