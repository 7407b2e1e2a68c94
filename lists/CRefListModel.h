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
#include <vector>

class CBrowsableDatabase;

class CRefListModel : public QAbstractListModel {
public:
    /// What a row is: its RefKind (an int). The delegate's marks
    /// (CListLineDelegate::MARK_ROLE, MARK_STRONG_ROLE) say it after the
    /// row's text: "definition (function)" in bold, "declaration"; nothing
    /// for a use. The row's text itself never changes with its kind.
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
    /// "BASENAME : LINE" of place j, without trailing blanks.
    QString PlaceText(int j) const;
    RowKind KindAt(int j) const;

    const CBrowsableDatabase* m_pDatabase = nullptr;
    std::uint32_t m_nName = 0;
    std::vector<QueryPlace> m_places; ///< places mode: the rows
    bool m_bPlaces = false;
    bool m_bWithFunction = false;
    int m_nFunctionColumn = 0;        ///< where the function names begin
    std::vector<RowKind> m_kinds;     ///< given kinds, row by row
    int m_nRows = 0; ///< taken when the source was set
};

/// The mark of a kind: "definition (macro)", "declaration (function)",
/// "definition"; empty for a use.
QString RefKindMark(std::uint8_t kind, std::uint8_t defKind);
