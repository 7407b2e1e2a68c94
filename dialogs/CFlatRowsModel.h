// The children of one index of a tree model (a directory of the file system
// model) as a flat list of one column: row r is the r-th child of the root,
// at the top level.
//
// Why not the tree model with the view's root index: Qt's accessible list
// counts and exposes the rows at the model's top level, whatever the view's
// root, so a screen reader saw one row (the file system's "/") instead of the
// directory's files. Over this model the view's rows and the model's top
// level are the same rows.
#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>

#include <vector>

class CFlatRowsModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit CFlatRowsModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    /// Lists the children of root (an index of the source model); an invalid
    /// root lists nothing.
    void SetSourceRoot(const QModelIndex& root);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

private:
    bool IsRoot(const QModelIndex& sourceParent) const;
    /// Whether the source rows first..last below parent hold the root or one
    /// of its ancestors (their removal takes the listing with them).
    bool HoldsRoot(const QModelIndex& parent, int first, int last) const;
    /// Whether a layout change of parents may move the root's children.
    bool Covers(const QList<QPersistentModelIndex>& parents) const;
    void OnLayoutAboutToBeChanged(const QList<QPersistentModelIndex>& parents);
    void OnLayoutChanged(const QList<QPersistentModelIndex>& parents);

    QPersistentModelIndex m_root;
    bool m_bRooted = false;          ///< SetSourceRoot was given a valid root
    bool m_bResetting = false;       ///< a removal of the root is under way
    bool m_bLayoutChanging = false;  ///< between the source's two layout signals, for our rows
    std::vector<QModelIndex> m_movingProxies;             ///< persistent proxy indexes before a re-sort
    std::vector<QPersistentModelIndex> m_movingSources;   ///< the source rows they stood for
};
