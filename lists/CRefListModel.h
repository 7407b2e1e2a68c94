// The reference list's rows: an adapter over one name's references, either a
// classic token's CRefList (recording order) or a name of any browsable
// database (file order, then line order). Row j's text is formatted only when
// a view asks for it, so a name with a million references costs no copy.
#pragma once

#include <QAbstractListModel>

#include <cstdint>

class CBrowsableDatabase;
class CRefList;

class CRefListModel : public QAbstractListModel {
public:
    explicit CRefListModel(QObject* parent = nullptr);

    /// Shows a classic token's references (null: no rows).
    void SetRefList(const CRefList* list);
    /// Shows the references of the name at position name of database.
    void SetName(const CBrowsableDatabase* database, std::uint32_t name);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static constexpr int MAX_NAME = 80; ///< characters of a file's base name shown

private:
    const CRefList* m_pRefList = nullptr;
    const CBrowsableDatabase* m_pDatabase = nullptr;
    std::uint32_t m_nName = 0;
    int m_nRows = 0; ///< taken when the source was set
};
