// The reference list's rows: an adapter over one name's references in a
// browsable database of either kind (a classic token's recording order; file
// then line order in a large database), or over the places a query found
// (definitions, callers, includers). Row j's text is formatted only when a
// view asks for it, so a name with a million references costs no copy.
#pragma once

#include "lists/CListLineDelegate.h"
#include "query/CNameQueries.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <vector>

class CBrowsableDatabase;

class CRefListModel : public QAbstractListModel {
public:
    /// What a row is: its RefKind (an int). The delegate's marks
    /// (CListLineDelegate::MARK_ROLE, MARK_STRONG_ROLE) say it after the
    /// row's text: "definition (function)" in bold, "declaration"; nothing
    /// for a use. The row's text itself never changes with its kind.
    /// CListLineDelegate::WHERE_ROLE, drawn dimmed after them, says which of
    /// several files of one base name the row's file is ("sched/"), and
    /// OCCURRENCE_ROLE which of the rows of one line the row is ("2 of 3").
    static constexpr int KIND_ROLE = Qt::UserRole;

    /// One row's kind where the source does not store it (a classic token).
    struct RowKind {
        std::uint8_t kind = REF_USE;
        std::uint8_t defKind = DK_NONE;
    };

    explicit CRefListModel(QObject* parent = nullptr);

    /// Shows the references of the name at position name of database.
    void SetName(const CBrowsableDatabase* database, std::uint32_t name);
    /// Shows places of database's files; withFunction: each row names its
    /// enclosing function after the line.
    void SetPlaces(const CBrowsableDatabase* database, std::vector<QueryPlace> places, bool withFunction);
    /// The kinds of the rows shown now, row by row (for a source that does
    /// not store them); rows past the end are uses. Kept until the rows change.
    void SetRowKinds(std::vector<RowKind> kinds);

    /// The place of row j in places mode; null otherwise or outside the rows.
    const QueryPlace* PlaceAt(int j) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static constexpr int MAX_NAME = 80; ///< characters of a file's base name shown

private:
    QString RowText(int j) const;
    /// The folders that tell row j's file apart from the others of its base
    /// name in the database; empty when its base name is the only one.
    QString WhereText(int j) const;
    /// Which of the rows of one file and line row j is ("2 of 3"); empty
    /// when it is the only one (the store keeps no column to tell them apart).
    QString OccurrenceText(int j) const;
    /// Row j's file and line; false outside the rows of a database.
    bool RowPlace(int j, std::uint32_t& file, std::uint64_t& line) const;
    /// Finds the folders of every file of m_pDatabase, unless they are known.
    void TellFilesApart();
    /// "BASENAME : LINE" of place j, without trailing blanks.
    QString PlaceText(int j) const;
    /// The length of the longest place text of the rows (places mode).
    int WidestPlaceText() const;
    RowKind KindAt(int j) const;

    const CBrowsableDatabase* m_pDatabase = nullptr;
    std::uint32_t m_nName = 0;
    std::vector<QueryPlace> m_places; ///< places mode: the rows
    bool m_bPlaces = false;
    bool m_bWithFunction = false;
    int m_nFunctionColumn = 0;        ///< where the function names begin
    std::vector<RowKind> m_kinds;     ///< given kinds, row by row
    int m_nRows = 0; ///< taken when the source was set
    const CBrowsableDatabase* m_pFoldersOf = nullptr; ///< the database m_folders were found for
    std::uint64_t m_nFoldersStamp = 0;   ///< its content stamp then
    std::vector<std::string> m_folders;  ///< per file of m_pFoldersOf: DistinguishingFolders
};

/// The mark of a kind: "definition (macro)", "declaration (function)",
/// "definition"; empty for a use.
QString RefKindMark(std::uint8_t kind, std::uint8_t defKind);
