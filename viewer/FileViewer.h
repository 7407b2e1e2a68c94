// The file viewer: the upper pane of a cross-reference child window. Shows
// one source file through the shared line cache, one source line per row,
// coloured by the scanner's own rules, the current line in the highlight
// colours and every occurrence of the chosen token marked. A header line
// above the text names the file and the caret's line; a line-number gutter
// may stand at the left. It turns the identifier under the mouse or the
// caret into a token lookup, a history entry or a help search (through the
// child window, never another pane directly), and offers selection, copy,
// find and go to line.
#pragma once

#include "scanner/LineClassifier.h"
#include "viewer/CCommentStates.h"
#include "viewer/CScrTxtView.h"
#include "viewer/SourceLine.h"
#include "store/CViewedFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPaneHost;
class QLabel;

class FileViewer : public CScrTxtView {
    Q_OBJECT
public:
    explicit FileViewer(QWidget* parent = nullptr);
    ~FileViewer() override;

    /// The child window holding this pane (may stay null: the pane then acts alone).
    void SetFrame(CPaneHost* frame) { m_pFrame = frame; }
    /// Shows file (a file of a database, or a source file of its own; not
    /// owned); the same file again changes nothing. A new file starts at the
    /// left edge, so the text and the bar agree.
    void SetFile(const CViewedFile& file);
    /// Makes line (0-based) the current line and brings it to the middle of
    /// the pane; the caret goes to that line (on the marked word, when the
    /// line holds it).
    void GoToLine(std::int32_t line);
    /// The identifier whose occurrences are marked (the chosen token); empty: none.
    void SetMarkedWord(const std::string& word);

    /// The identifier in a text cell (columns as drawn); empty when there is none.
    std::string WordAt(std::int32_t col, std::int32_t line);
    /// The name a query asks about: the selection when it is one identifier,
    /// else the identifier at the caret; empty when there is none.
    std::string QueryWord();
    /// Line text as drawn (UTF-8): tabs to the next tab stop.
    std::string ExpandTabs(const char* text) const;
    virtual bool IsLineHighlighted(std::int32_t line) const { return line == m_nCurLine; }

    /// The file shown; false before the first SetFile.
    CViewedFile GetFile() const { return m_file; }
    std::int32_t GetCurLine() const { return m_nCurLine; }
    /// The header line's text: the file's full path and the caret's line.
    QString HeaderText() const;
    /// Why the shown file cannot be read ("Cannot read PATH: REASON"); empty when it can.
    const std::string& ReadError() const { return m_readError; }

    // ---- selection, copy, find, go to line ---------------------------------
    /// The selected text: the file's bytes of the characters selected (tabs
    /// as in the file, lines joined by line feeds).
    std::string SelectedText();
    bool HasSelection() const;
    /// The selection's ends in order (columns as drawn); false when there is none.
    bool SelectionCells(GridCell& begin, GridCell& end) const;
    /// The rows on screen as drawn (UTF-8), from the top row.
    std::vector<std::string> ShownLines();
    /// The rows on screen as cells, from the top row.
    std::vector<sourceline::ShownLine> ShownCells();
    /// Selects from (col, line) to (endCol, endLine), columns as drawn.
    void Select(std::int32_t col, std::int32_t line, std::int32_t endCol, std::int32_t endLine);
    /// Searches the shown file for text from the caret (or the selection);
    /// selects and shows the match. False when there is none (nothing moves).
    bool FindNext(const std::string& text, bool forward);
    /// Brings line (0-based) to the middle and puts the caret there; the highlight stays.
    void GoToLineNumber(std::int32_t line);
    /// The text cell of the caret (columns as drawn).
    GridCell CaretCell() const { return Grid().CaretCell(); }

    /// Shows or hides the line-number gutter.
    void SetLineNumbers(bool on);
    bool LineNumbers() const { return m_bLineNumbers; }
    /// Columns between tab stops (the whole pane is drawn again).
    void SetTabWidth(int width);

    /// Number of file viewers alive.
    static std::int16_t ViewerCount() { return s_nViewers; }
    /// Line count given to the view for a file whose line-start list is full:
    /// the store cannot tell its length, and no reference names a line past this.
    static constexpr std::int32_t FULL_LIST_LINE_COUNT = 65536;

    bool OnCommand(int id) override; ///< ID_HELP_CURRENT: help on the word at the caret
    bool Handles(int id) const override;

    /// The colour of a lexeme class's text, of the marks behind the chosen
    /// token's occurrences and of the selection, for a platform palette.
    static QColor ClassColour(LexClass cls, const QPalette& platform);
    static QColor MarkColour(const QPalette& platform);
    static QColor SelectionColour(const QPalette& platform);

    /// Paints the gutter (called by the gutter widget).
    void PaintGutter(QPainter& painter);

protected:
    void OnDraw(QPainter& painter) override;
    void OnCaretMoved() override;
    void OnCellSizeChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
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
    /// Says that the file cannot be read (pane and status line), once per failure.
    void NoteReadError(int error);
    void DrawReadError(QPainter& painter);
    struct PaintContext;
    /// Paints one line (raw, as in the file) in its row; lexState: the
    /// lexer's state at its start, then at the next line's.
    void DrawLine(QPainter& painter, const PaintContext& paint, std::int32_t line, std::string_view raw, LexState& lexState);
    /// Places the header and the gutter around the text; the page follows.
    void LayOutMargins();
    /// The line-number gutter's width for the line count, in pixels; 0 without line numbers.
    int GutterWidth() const;
    /// Brings line to the middle of the pane (as GoToLine does), caret on col.
    void ShowLineAt(std::int32_t line, std::int32_t col);
    void ClearSelection();
    /// Makes the selection, when there is one, the X PRIMARY selection.
    void OfferSelection();
    /// Reads line (0-based) of the shown file as it is in the file; false past its end.
    bool ReadLine(std::int32_t line, std::string& text);

    CViewedFile m_file;              ///< the file shown; none before the first SetFile
    std::int32_t m_nCurLine = -1;    ///< current line, drawn highlighted; -1: none
    std::int32_t m_nPrevLine = -1;   ///< current line before the last GoToLine; -1: none
    std::int32_t m_nCentredTop = -1; ///< top line that put the current line in the middle
    std::int16_t m_nTabWidth = 8;    ///< columns between tab stops
    CPaneHost* m_pFrame = nullptr;   ///< the child window; set right after creation
    std::string m_markedWord;        ///< occurrences drawn marked
    std::string m_readError;         ///< the message shown while the file cannot be read
    CCommentStates m_comments;       ///< comment state at each line start of m_file
    std::optional<GridCell> m_anchor;///< the selection's fixed end; none: no selection
    bool m_bDragging = false;        ///< the left button is down: moves extend the selection
    bool m_bLineNumbers = false;
    QLabel* m_pHeader = nullptr;
    QWidget* m_pGutter = nullptr;

    static std::int16_t s_nViewers;  ///< file viewers alive; the last one flushes the cache
};
