// The cross-reference child window: one per open database window. It lays out
// the four panes (viewer over the top three quarters; token, reference and
// history lists in thirds below) and is the switchboard between them: panes
// keep a pointer to it as their host (lists/CPaneHost.h) and call it, never
// each other.
#pragma once

#include "lists/CPaneHost.h"
#include "platform/core/CDocument.h"
#include "platform/qt/CmdTarget.h"
#include "viewer/CPlaceTrail.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CBrowsableDatabase;
class CCallGraphView;
class CHistoryList;
class CHistListView;
class CPaneSplitterWnd;
class CRefListView;
class CTokenListView;
class CVexlorDoc;
class FileViewer;
struct QueryPlace;

class CSplitter : public QWidget, public CCmdTarget, public CDocObserver, public CPaneHost {
    Q_OBJECT
public:
    explicit CSplitter(CVexlorDoc* doc, QWidget* parent = nullptr);
    ~CSplitter() override;

    // ---- switchboard: the panes' host (CPaneHost), and other windows' commands
    /// To the reference list: the references of name position name.
    void ShowReferences(std::uint32_t name, Step step) override;
    /// To the viewer: file (of this window's database, or of its own) at line, 0-based.
    void ShowSource(const CViewedFile& file, std::int32_t line, const std::string& word, std::int32_t ref) override;
    void AddToHistory() override;                        ///< current token + reference
    void GoToHistoryEntry(std::int16_t k) override;
    void RemoveHistoryEntry(std::int16_t k) override;
    void FindToken(const char* text) override;           ///< exact search in the token list
    void UpdateTokenList();                              ///< refill after Add Files
    void NextPane() override;
    void PrevPane() override;
    void RestorePaneFocus();
    bool IsDocumentEmpty() const override;
    void HelpOnWord(const char* text) override;

    CVexlorDoc* GetDocument() const { return m_pDoc; }
    /// What the panes browse, either kind; never null.
    const CBrowsableDatabase* GetBrowsable() const { return m_pBrowse; }
    FileViewer* GetViewer() const { return m_pViewer; }
    CTokenListView* GetTokenView() const { return m_pTokenView; }
    CRefListView* GetRefView() const { return m_pRefView; }
    CHistListView* GetHistView() const { return m_pHistView; }
    std::int16_t GetCurPane() const { return m_nCurPane; }

    // ---- commands of the child window ------------------------------------
    bool OnCommand(int id) override;
    bool Handles(int id) const override;
    std::optional<bool> OnUpdateCommand(int id) override; ///< Back and Forward: enabled when there is a place

    void OnAddFiles();       ///< ID_ADD_FILES
    void OnSetFont();        ///< ID_SET_FONT
    void OnSetupHelpFile();  ///< ID_SETUP_HELP
    void OnRefresh();        ///< ID_REFRESH: the document scans again what changed

    // ---- what a name means: definitions, callers, includers ----------------
    /// Shows the first definition of name (none: its first declaration),
    /// the reference list listing them all; when they are shown already,
    /// the next one. The status line says which of how many, or that there is none.
    void GoToDefinition(const std::string& name) override;
    /// Lists the uses of name inside function bodies, each with its function.
    void ShowCallers(const std::string& name);
    /// Lists the include directives that name the file shown.
    void ShowIncluders();
    /// Draws the call graph around name in the call graph window (made at
    /// the first call, beside this one).
    void ShowCallGraph(const std::string& name);
    /// The call graph window; null until Call Graph was asked for.
    CCallGraphView* GetGraphView() const { return m_pGraphView; }
    /// The name a query asks about: the viewer's selection or the word at its
    /// caret when the viewer has the focus, else the selected token.
    std::string QueryName();

    // ---- reading comfort: back and forward, find, go to line, the editor ----
    void GoBack();
    void GoForward();
    const CPlaceTrail& Trail() const { return m_trail; }
    /// Asks for a text (Ctrl+F) and finds it; F3 and Shift+F3 find it again.
    void OnFind();
    void OnFindAgain(bool forward);
    /// Finds the text Find looked for last; the places left and reached go on the trail.
    void FindInViewer(bool forward);
    void OnGoToLine();
    /// Opens the viewer's file at the caret's line in the user's editor.
    void OnOpenInEditor();
    void OnSetEditor();
    /// Copies the focused pane's selection: the viewer's text, a list's line.
    void OnCopy();
    /// Starts a program with arguments, no shell between; false when it
    /// could not be started. Tests replace it.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
    static Launcher SetLauncher(Launcher launcher);

    /// Re-selects the token list's selection with notification (the window
    /// became the active one).
    void OnActivated();
    /// Shows the name, the reference and the viewer's place that other (a
    /// window of the same document) shows: what New Window opens on.
    void ShowSamePlaceAs(const CSplitter& other);

    // ---- the document's windows (CDocObserver) ------------------------------
    /// HINT_HISTORY_CHANGED refills the history pane, HINT_TOKENS_CHANGED the
    /// token list (document/CVexlorDoc.h): every window of a document stays in step.
    void OnDocumentUpdate(CDocObserver* sender, int hint) override;
    void OnDocumentTitleChanged(CDocument* doc) override;

    /// A usable normal size: what a restored or cascaded window gets.
    QSize sizeHint() const override;
    /// The smallest size at which all four panes still show some text.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    /// Tab and Shift+Tab from any pane that does not take them itself.
    bool focusNextPrevChild(bool next) override;

private:
    bool OnCreateClient();
    /// Shows a query's places in the reference list (shows: a
    /// CRefListView::Shows); word, when not empty, becomes the chosen token
    /// and the word marked in the viewer.
    void ShowQueryPlaces(int shows, const std::string& word, const std::string& caption, std::vector<QueryPlace> places);
    /// Marks the definitions and declarations among the references of name
    /// position name, where the database does not store them.
    void MarkDefinitions(std::uint32_t name);
    void MovePaneFocus(int step);
    /// Shows a place of the trail: lists and viewer go back to it, unrecorded.
    void ShowPlace(const ViewerPlace& place);
    /// Enters the place shown last into the trail (at the end of the action that showed it).
    void CommitPlace();
    /// Enters the viewer's file at the caret's line into the trail, unless
    /// it is the trail's current place: before a jump (the place it leaves)
    /// and after one that does not go through ShowSource (Go to Line, Find).
    void RecordViewerPlace();
    /// Remembers where the caret stands after a jump, so that a place left
    /// is entered only when the user moved the caret since.
    void NoteShownCaret();
    /// "mutex.h : 215": the file's base name and the line (from 0) as the user counts.
    static std::string PlaceText(const CViewedFile& file, std::int32_t line);
    /// The focused pane's index in m_apPanes; -1 when none of them has the focus.
    int FocusedPane() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// HINT_DATABASE_REPLACED: every pane lets go of the database it showed
    /// (still alive) and shows the document's new one; the selection, the
    /// viewer and the places of the trail follow their names and references
    /// into it where they are still there.
    void TakeDocumentDatabase();

    CPaneSplitterWnd* m_wndSplitter = nullptr;     ///< 2 rows, 1 column
    CPaneSplitterWnd* m_wndListSplitter = nullptr; ///< 1 row, 3 columns
    FileViewer* m_pViewer = nullptr;
    CTokenListView* m_pTokenView = nullptr;
    CRefListView* m_pRefView = nullptr;
    CHistListView* m_pHistView = nullptr;
    CCallGraphView* m_pGraphView = nullptr; ///< a window of its own, owned by this one
    CVexlorDoc* m_pDoc = nullptr;
    CHistoryList* m_pHistory = nullptr;
    const CBrowsableDatabase* m_pBrowse = nullptr;
    std::array<QWidget*, 4> m_apPanes{};   ///< Tab order: viewer, tokens, refs, history
    std::int16_t m_nCurPane = 0;           ///< pane last reached with Tab / Shift+Tab
    bool m_bLaidOut = false;               ///< the first real size has divided the panes
    bool m_bOpened = false;                ///< opening is over: the division is kept from then on
    int m_nListHeight = -1;                ///< the list row's height as divided or dragged; -1: not yet
    CPlaceTrail m_trail;                   ///< places the viewer showed, for Back and Forward
    bool m_bReplaying = false;             ///< showing a place of the trail: nothing is recorded
    std::optional<ViewerPlace> m_pendingPlace; ///< shown by the action under way; entered after it
    Step m_pendingStep = Step::New;        ///< what m_pendingPlace is to the trail's current place
    Step m_searchStep = Step::New;         ///< how the token list's choice being shown relates to the one before
    bool m_bTrailTyped = false;            ///< the trail's current place is a typed search's
    CViewedFile m_shownFile;               ///< with m_nShownCaretLine: the caret as the last jump left it
    std::int32_t m_nShownCaretLine = -1;
    std::string m_findText;                ///< the text Find looked for last
    /// While the reference list shows a query's places: the word the viewer
    /// marks (empty: none); unset while it shows a token's references.
    std::optional<std::string> m_queryWord;
};
