#include "lists/CRefListModel.h"

#include "store/CBrowsableDatabase.h"
#include "store/CRefList.h"

#include <algorithm>
#include <climits>

CRefListModel::CRefListModel(QObject* parent) : QAbstractListModel(parent) {}

void CRefListModel::SetRefList(const CRefList* list)
{
    beginResetModel();
    m_pRefList = list;
    m_pDatabase = nullptr;
    m_nRows = list ? list->GetCount() : 0;
    endResetModel();
}

void CRefListModel::SetName(const CBrowsableDatabase* database, std::uint32_t name)
{
    beginResetModel();
    m_pRefList = nullptr;
    m_pDatabase = database;
    m_nName = name;
    // A view counts its rows in an int; references past that are not shown.
    m_nRows = database && name < database->GetNameCount()
                  ? static_cast<int>(std::min<std::uint32_t>(database->GetNameRefCount(name), INT_MAX))
                  : 0;
    endResetModel();
}

int CRefListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nRows;
}

QVariant CRefListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_nRows)
        return {};
    char line[MAX_NAME + 14]; // the formatters' stated need
    if (m_pRefList) {
        m_pRefList->FormatRefLine(static_cast<std::int16_t>(index.row()), line, MAX_NAME);
        return QString::fromLocal8Bit(line);
    }
    m_pDatabase->FormatRefLine(m_pDatabase->GetRef(m_nName, static_cast<std::uint32_t>(index.row())), line, MAX_NAME);
    return QString::fromLocal8Bit(line);
}
