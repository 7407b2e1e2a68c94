// The token list's rows: an adapter over the database's sorted token table.
// Row i is token i; its text is formatted (FormatTokenLine, at most 79
// characters of the name) only when a view asks for it, and nothing is copied.
#pragma once

#include <QAbstractListModel>

#include <cstdint>

class CXRefDatabase;

class CTokenListModel : public QAbstractListModel {
public:
    explicit CTokenListModel(QObject* parent = nullptr);

    /// Shows database (null: no rows) and takes its current token count.
    void SetDatabase(CXRefDatabase* database);
    CXRefDatabase* GetDatabase() const { return m_pDatabase; }
    /// Takes the database's current token count: the one moment the rows
    /// change. Between two calls the row count stays as it was, even while a
    /// scan adds tokens, so views never see rows appear behind their back.
    void Refill();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static constexpr int MAX_NAME = 79; ///< characters of a token's name shown

private:
    CXRefDatabase* m_pDatabase = nullptr;
    std::int16_t m_nRows = 0; ///< the token count at the last Refill
};
