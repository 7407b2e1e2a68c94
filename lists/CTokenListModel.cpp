#include "lists/CTokenListModel.h"

#include "store/CXRefDatabase.h"

CTokenListModel::CTokenListModel(QObject* parent) : QAbstractListModel(parent) {}

void CTokenListModel::SetDatabase(CXRefDatabase* database)
{
    m_pDatabase = database;
    Refill();
}

void CTokenListModel::Refill()
{
    beginResetModel();
    m_nRows = m_pDatabase ? m_pDatabase->GetCount() : 0;
    endResetModel();
}

int CTokenListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

QVariant CTokenListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !m_pDatabase || !index.isValid()
        || index.row() >= m_pDatabase->GetCount())
        return {};
    char line[MAX_NAME + 14]; // FormatTokenLine's stated need
    m_pDatabase->FormatTokenLine(static_cast<std::int16_t>(index.row()), line, MAX_NAME);
    return QString::fromLatin1(line);
}
