// The reference list pane: the file and line of every reference of the token
// selected in the token list, in the database's order (a classic token's
// recording order; file then line order in a large database); or the places
// a query found (definitions, callers, includers). A caption line above the
// rows says which. Selecting one shows it in the viewer through the child
// window. Rows are formatted when drawn: a name with a million references
// costs no copy.
#pragma once

#include "lists/CListBox.h"
#include "lists/CRefListModel.h"
#include "platform/qt/CmdTarget.h"

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CBrowsableDatabase;
class CPaneHost;
class CViewedFile;

/// Enter and a right click add the current place to the history; other
/// characters select the next item beginning with them.
class CRefListBox : public CListBox {
    Q_OBJECT
public:
    explicit CRefListBox(QWidget* parent = nullptr) : CListBox(true, parent) {}
    /// The reference's full path and line, and the line's source text.
    QString ItemToolTip(int i) const override;

protected:
    bool OnChar(int ch, bool shift) override;
    void OnRButtonUp() override;
};

class CRefListView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CRefListView(QWidget* parent = nullptr);

    /// What the rows are.
    enum class Shows { References, Definitions, Declarations, Callers, Includers };

    void SetFrame(CPaneHost* frame);
    /// Shows the references of name position name of database (not owned;
    /// null: empty), selects item 0 and notifies: what the window shows.
    void SetName(const CBrowsableDatabase* database, std::uint32_t name);
    /// Shows places of database's files instead of the token's references
    /// (which are kept for TokenRef), selects row 0 and notifies; word is
    /// the one the viewer marks at them (empty: none).
    void ShowPlaces(Shows what, const QString& caption, const CBrowsableDatabase* database,
                    std::vector<QueryPlace> places, const std::string& word);
    Shows GetShows() const { return m_shows; }
    /// The line above the rows that says what they are.
    /// The caption above the rows, which is also the list's accessible description.
    void SetCaption(const QString& caption)
    {
        m_caption.setText(caption);
        m_list.setAccessibleDescription(caption);
    }
    QString Caption() const { return m_caption.text(); }
    /// The kinds of the token's references, row by row, where the database
    /// does not store them (a classic one).
    void SetRowKinds(std::vector<CRefListModel::RowKind> kinds) { m_pModel->SetRowKinds(std::move(kinds)); }
    /// The place of row j when places are shown; null otherwise.
    const QueryPlace* PlaceAt(int j) const { return m_pModel->PlaceAt(j); }
    /// The selected row as a reference of the token: the row itself among
    /// the references; among places, the token's first reference on the
    /// selected place's line (-1 when none is).
    std::int32_t TokenRef() const;
    /// Shows the selected reference in the viewer.
    void OnSelChange();
    /// Selects reference j and shows it (out of range: no selection, nothing shown).
    void SelectRef(std::int32_t j);
    std::int32_t GetCurSel() const { return m_list.GetCurSel(); }
    void SetListFont(const QFont* font) { m_list.SetListFont(font); }
    /// Row j as shown, then the file's full path ("FILE : LINE  PATH"); empty outside the rows.
    QString LineWithPath(int j) const;
    /// "PATH : LINE" of reference j (line from 1); empty outside the rows.
    QString FullPlace(int j) const;
    /// The source text of row j's line, as the file is now; empty when it cannot be read.
    QString SourceText(int j) const;

    CRefListBox& ListBox() { return m_list; }

private:
    /// The file and line of row j; false outside the rows or without a file.
    bool RefPlace(int j, CViewedFile& file, std::int32_t& line) const;

    CRefListModel* m_pModel;
    CRefListBox m_list;
    QLabel m_caption;
    Shows m_shows = Shows::References;
    const CBrowsableDatabase* m_pDatabase = nullptr; ///< with m_nName; the places' files
    std::uint32_t m_nName = 0;
    std::string m_word; ///< marked in the viewer at the rows shown: the name, or the query's word
    CPaneHost* m_pFrame = nullptr;
};
