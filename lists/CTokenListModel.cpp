#include "lists/CTokenListModel.h"

#include "platform/qt/SourceString.h"

#include "store/CBrowsableDatabase.h"

#include <algorithm>
#include <climits>

CTokenListModel::CTokenListModel(QObject* parent) : QAbstractListModel(parent) {}

void CTokenListModel::SetDatabase(const CBrowsableDatabase* database)
{
    m_pDatabase = database;
    Refill();
}

void CTokenListModel::Refill()
{
    beginResetModel();
    // A view counts its rows in an int; names past that are not shown.
    m_nRows = m_pDatabase ? static_cast<int>(std::min<std::uint32_t>(m_pDatabase->GetNameCount(), INT_MAX)) : 0;
    endResetModel();
}

int CTokenListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

QVariant CTokenListModel::data(const QModelIndex& index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::AccessibleTextRole) || !m_pDatabase || !index.isValid()
        || static_cast<std::uint32_t>(index.row()) >= m_pDatabase->GetNameCount())
        return {};
    char line[MAX_NAME + 14]; // FormatNameLine's stated need
    m_pDatabase->FormatNameLine(static_cast<std::uint32_t>(index.row()), line, MAX_NAME);
    // A screen reader hears the row without the blanks that line up its columns.
    return role == Qt::DisplayRole ? SourceString(line) : SourceString(line).simplified();
}
