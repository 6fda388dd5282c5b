#pragma once
// The item model behind the browser's tree: shared nodes, a row index kept
// on each node so that painting a folder of many thousand children never
// searches for a node's position.
#include "browser/TreeNode.h"
#include "platform/identity/ShownItem.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>

namespace browser {

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles { FolderItemRole = Qt::UserRole + 1 };

    explicit TreeModel(QObject* parent = nullptr);

    // How a node's picture becomes an icon; the window passes the packaged
    // pictures, tests can pass nothing.
    void setIconProvider(std::function<QIcon(NodePicture)> provider);

    // Removes every root; they are returned, for the caller to let go of
    // where it likes.
    std::vector<TreeNodePtr> RemoveAllNodes();
    // Appends a root. While drawing is locked, appends are gathered and the
    // views see them all at once when it is unlocked.
    void AppendNode(TreeNodePtr node);
    void LockDrawing(bool locked);

    // Adds `nodes` after the parent's children, all in one insertion, so a
    // folder of many thousand items reaches the views in one step.
    void appendChildren(const TreeNodePtr& parent, std::vector<TreeNodePtr> nodes);
    // Removes every child of `parent` (with everything below them) in one
    // step; they are returned, for the caller to let go of where it likes.
    std::vector<TreeNodePtr> removeChildren(const TreeNodePtr& parent);
    // Removes one node, root or child, with everything below it.
    void RemoveNode(const TreeNodePtr& node);
    // The views draw again the children of `parent` from row `first` to
    // `last`, whose text or picture changed.
    void childrenChanged(const TreeNodePtr& parent, int first, int last);
    // The views draw a root again, whose text or picture changed.
    void rootChanged(const TreeNodePtr& root);
    // Where a row lies as it was shown: its root, the names below it, the
    // identities both had. A row whose folder's node is gone has no place
    // (an empty root path), and is never found again.
    static platform::ShownItem::Place placeOf(const TreeNode& node);
    // The row's item found again, only when it is the one the row showed.
    static platform::ShownItem resolve(const TreeNode& node) { return platform::ShownItem::resolve(placeOf(node)); }
    // Whether `node` is still in the tree (a kept node may have left it).
    bool contains(const TreeNode* node) const;
    // The first row of the tree, in its order, that shows `path`; nullptr when none does.
    TreeNodePtr rowOfPath(const std::string& path) const;

    int rootCount() const { return int(roots_.size()); }
    TreeNodePtr root(int i) const { return roots_.at(std::size_t(i)); }
    const std::vector<TreeNodePtr>& roots() const { return roots_; }

    TreeNode* nodeAt(const QModelIndex& index) const;
    TreeNodePtr sharedNodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const TreeNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const std::vector<TreeNodePtr>& childrenOf(const QModelIndex& parent) const;

    std::vector<TreeNodePtr> roots_;
    std::function<QIcon(NodePicture)> icons_;
    bool locked_ = false;
};

}  // namespace browser
