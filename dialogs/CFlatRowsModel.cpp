/*
 * Presents the children of one source index as a single-column, top-level list and keeps that list
 * in step with the source. The root is held as a persistent index, so it follows the source's own
 * changes, and row numbers are the same on both sides, so mapping only swaps the parent. Source
 * signals about the root's children become this model's own begin and end calls, while the loss of
 * the root becomes a reset. Set the source model before the root, because setting a source forgets
 * the root.
 */
#include "dialogs/CFlatRowsModel.h"

CFlatRowsModel::CFlatRowsModel(QObject* parent) : QAbstractProxyModel(parent) {}

void CFlatRowsModel::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // The old source may live on, and its signals would otherwise keep announcing rows this list
    // no longer shows.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    m_root = QPersistentModelIndex();
    m_bRooted = false;
    endResetModel();
    if (!source)
        return;

    // The begin call must run before the source changes and the end call after it: rowCount() asks
    // the source, so views see the old count first and the new one afterwards.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (IsRoot(parent))
                    beginInsertRows({}, first, last);
            });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
        if (IsRoot(parent))
            endInsertRows();
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (IsRoot(parent)) {
                    beginRemoveRows({}, first, last);
                } else if (HoldsRoot(parent, first, last)) {
                    beginResetModel();
                    // Remembered because the removal invalidates m_root: by the time rowsRemoved
                    // arrives, IsRoot can't recognise the case and the open reset would not be
                    // closed.
                    m_bResetting = true;
                }
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
        if (m_bResetting) {
            m_bResetting = false;
            endResetModel(); // the root went with the rows: nothing is listed now
        } else if (IsRoot(parent)) {
            endRemoveRows();
        }
    });
    // The file system model moves no rows; another source that does is
    // answered with a reset, which is always right.
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                // Only source column 0 is shown, so a change of columns 1 to 3 is dropped, while
                // one of columns 0 to 3 is passed on as column 0.
                if (IsRoot(topLeft.parent()) && topLeft.column() <= 0 && bottomRight.column() >= 0)
                    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), 0), roles);
            });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, &CFlatRowsModel::OnLayoutAboutToBeChanged);
    connect(source, &QAbstractItemModel::layoutChanged, this, &CFlatRowsModel::OnLayoutChanged);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // A source reset invalidates the persistent root, so the list stays empty until SetSourceRoot
    // is called again.
    connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

void CFlatRowsModel::SetSourceRoot(const QModelIndex& root)
{
    beginResetModel();
    m_root = root;
    m_bRooted = root.isValid();
    endResetModel();
}

bool CFlatRowsModel::IsRoot(const QModelIndex& sourceParent) const
{
    return m_bRooted && m_root.isValid() && sourceParent == m_root;
}

bool CFlatRowsModel::HoldsRoot(const QModelIndex& parent, int first, int last) const
{
    if (!m_bRooted || !m_root.isValid())
        return false;
    // Climbs from the root to the top level. With root /a/b/c and the row of b being removed below
    // /a, the first step compares c's parent b and fails, the second finds b below /a and answers
    // true.
    for (QModelIndex up = m_root; up.isValid(); up = up.parent())
        if (up.parent() == parent && up.row() >= first && up.row() <= last)
            return true;
    return false;
}

bool CFlatRowsModel::Covers(const QList<QPersistentModelIndex>& parents) const
{
    if (parents.isEmpty())
        return true; // the whole model
    // A model may name only the top of what it re-sorts (a recursive sort
    // names the invisible root): an ancestor stands for the root too.
    for (QModelIndex up = m_root;; up = up.parent()) {
        // Tested before the validity check so that the last round compares the invalid index,
        // which is how a parent list names the top level.
        if (parents.contains(QPersistentModelIndex(up)))
            return true;
        if (!up.isValid())
            return false;
    }
}

// A re-sort of the root's children moves our rows: the persistent indexes
// (the view's selection and current row) follow the source rows they stood for.
void CFlatRowsModel::OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& parents)
{
    if (!m_bRooted || !m_root.isValid() || !Covers(parents))
        return;
    emit layoutAboutToBeChanged();
    m_bLayoutChanging = true;
    m_movingProxies.clear();
    m_movingSources.clear();
    // The proxy side is saved as plain indexes, since changePersistentIndex needs the old
    // positions; the source side is persistent, so the source itself moves it during the re-sort.
    for (const QModelIndex& proxy : persistentIndexList()) {
        m_movingProxies.push_back(proxy);
        m_movingSources.emplace_back(mapToSource(proxy));
    }
}

void CFlatRowsModel::OnLayoutChanged(const QList<QPersistentModelIndex>&)
{
    if (!m_bLayoutChanging)
        return;
    m_bLayoutChanging = false;
    // If a selected row 2 stood for a file now at source row 5, its persistent index moves from 2
    // to 5. A source row that has vanished maps to an invalid index.
    for (std::size_t k = 0; k < m_movingProxies.size(); ++k)
        changePersistentIndex(m_movingProxies[k], mapFromSource(m_movingSources[k]));
    m_movingProxies.clear();
    m_movingSources.clear();
    emit layoutChanged();
}

QModelIndex CFlatRowsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
        return {};
    return createIndex(row, 0);
}

QModelIndex CFlatRowsModel::parent(const QModelIndex&) const
{
    return {};
}

int CFlatRowsModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !sourceModel() || !m_bRooted || !m_root.isValid())
        return 0;
    return sourceModel()->rowCount(m_root);
}

int CFlatRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

bool CFlatRowsModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

bool CFlatRowsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && sourceModel() && m_bRooted && m_root.isValid() && sourceModel()->canFetchMore(m_root);
}

void CFlatRowsModel::fetchMore(const QModelIndex& parent)
{
    // The check also guarantees a source and a valid root. The fetched rows are announced through
    // the source's insert signals, not here.
    if (canFetchMore(parent))
        sourceModel()->fetchMore(m_root);
}

QModelIndex CFlatRowsModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || proxy.model() != this || !m_bRooted || !m_root.isValid())
        return {};
    return sourceModel()->index(proxy.row(), 0, m_root);
}

QModelIndex CFlatRowsModel::mapFromSource(const QModelIndex& source) const
{
    // Indexes in other columns or below other parents have no counterpart in the list and map to
    // an invalid index.
    if (!source.isValid() || source.column() != 0 || !IsRoot(source.parent()))
        return {};
    return createIndex(source.row(), 0);
}
