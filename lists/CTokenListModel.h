// The token list's rows: an adapter over a database's sorted names, classic or
// large. Row i is name i; its text is formatted (FormatNameLine, at most 79
// characters of the name) only when a view asks for it, and nothing is copied.
#pragma once

#include <QAbstractListModel>

#include <cstdint>

class CBrowsableDatabase;

class CTokenListModel : public QAbstractListModel {
public:
    explicit CTokenListModel(QObject* parent = nullptr);

    /// Shows database (null: no rows) and takes its current token count.
    void SetDatabase(const CBrowsableDatabase* database);
    /// Takes the database's current token count: the one moment the rows
    /// change. Between two calls the row count stays as it was, even while a
    /// scan adds tokens, so views never see rows appear behind their back.
    void Refill();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static constexpr int MAX_NAME = 79; ///< characters of a token's name shown

private:
    const CBrowsableDatabase* m_pDatabase = nullptr;
    int m_nRows = 0; ///< the name count at the last Refill
};
