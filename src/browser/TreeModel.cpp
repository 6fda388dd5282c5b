/*
 * Keeps the tree as shared nodes, each holding its parent, its row among its siblings and the
 * folder it was listed under, with the roots in roots_. Qt indexes carry the raw node pointer, so
 * lookups go through the stored row rather than a search, and changes that move rows renumber
 * them. Changes are wrapped in Qt's begin and end calls unless drawing is locked, when one model
 * reset covers them all. A removed node's sibling slot no longer holds it, which is how contains()
 * tells it has left.
 */
#include "browser/TreeModel.h"

#include <iterator>

namespace browser {

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TreeModel::setIconProvider(std::function<QIcon(NodePicture)> provider) { icons_ = std::move(provider); }

std::vector<TreeNodePtr> TreeModel::RemoveAllNodes() {
    std::vector<TreeNodePtr> gone;
    // While locked, the reset begun by LockDrawing already covers this change, so no second one is
    // started.
    if (locked_) {
        gone.swap(roots_);
        return gone;
    }
    beginResetModel();
    gone.swap(roots_);
    endResetModel();
    return gone;
}

namespace {

// Depth first, each node before its children, so the first match is the first row in the tree's
// order.
TreeNodePtr findRow(const std::vector<TreeNodePtr>& nodes, const std::string& path) {
    for (const TreeNodePtr& n : nodes) {
        if (n->ItemData.path() == path) return n;
        if (TreeNodePtr below = findRow(n->children, path)) return below;
    }
    return nullptr;
}

}  // namespace

TreeNodePtr TreeModel::rowOfPath(const std::string& path) const { return findRow(roots_, path); }

void TreeModel::AppendNode(TreeNodePtr node) {
    node->parent.reset();
    node->isRoot = true;
    node->row = int(roots_.size());
    if (locked_) {
        roots_.push_back(std::move(node));
        return;
    }
    beginInsertRows({}, node->row, node->row);
    roots_.push_back(std::move(node));
    endInsertRows();
}

platform::ShownItem::Place TreeModel::placeOf(const TreeNode& node) {
    platform::ShownItem::Place place;
    place.identity = node.shown;
    std::vector<const TreeNode*> chain{&node};
    std::vector<TreeNodePtr> held;  // the folders' nodes, alive while they are looked at
    // Climbs by listedUnder, which removal leaves in place, so a removed row keeps its place while
    // its folders' nodes live.
    while (!chain.back()->isRoot) {
        TreeNodePtr up = chain.back()->listedUnder.lock();
        if (!up) return {};
        chain.push_back(up.get());
        held.push_back(std::move(up));
    }
    const TreeNode& root = *chain.back();
    place.rootPath = root.ItemData.path();
    place.rootIdentity = root.shown;
    // Names run from the root's child down to the node itself; identities only of the folders
    // between. For root R, folder a, file b: below is a, b and passed holds a's identity.
    for (auto it = std::next(chain.rbegin()); it != chain.rend(); ++it) {
        place.below.push_back((*it)->ItemData.name());
        if (*it != &node) place.passed.push_back((*it)->shown);
    }
    return place;
}

void TreeModel::rootChanged(const TreeNodePtr& root) {
    if (!root || !root->isRoot || !contains(root.get())) return;
    const QModelIndex i = indexOf(root.get());
    emit dataChanged(i, i);
}

void TreeModel::LockDrawing(bool locked) {
    // Repeats are ignored so that each beginResetModel gets exactly one endResetModel.
    if (locked == locked_) return;
    locked_ = locked;
    if (locked) beginResetModel();
    else
        endResetModel();
}

void TreeModel::appendChildren(const TreeNodePtr& parent, std::vector<TreeNodePtr> nodes) {
    if (!parent || nodes.empty()) return;
    auto& kids = parent->children;
    // New rows are numbered on from the current count: a folder with 3 children getting 2 more
    // gives them rows 3 and 4.
    const int first = int(kids.size());
    int row = first;
    for (auto& n : nodes) {
        n->parent = parent;
        n->listedUnder = parent;
        n->row = row++;
    }
    // A parent no longer in the tree still gets its children, but the views are told nothing.
    const bool visible = !locked_ && contains(parent.get());
    if (visible) beginInsertRows(indexOf(parent.get()), first, row - 1);
    // Grown by the vector's own steps: a reserve of the exact size would
    // move every row already in at each batch of a big folder.
    kids.insert(kids.end(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    if (visible) endInsertRows();
}

std::vector<TreeNodePtr> TreeModel::removeChildren(const TreeNodePtr& parent) {
    std::vector<TreeNodePtr> gone;
    if (!parent || parent->children.empty()) return gone;
    const bool visible = !locked_ && contains(parent.get());
    if (visible) beginRemoveRows(indexOf(parent.get()), 0, int(parent->children.size()) - 1);
    gone.swap(parent->children);
    // Only the parent link is cleared; listedUnder and the removed rows' own children stay.
    for (auto& n : gone) n->parent.reset();
    if (visible) endRemoveRows();
    return gone;
}

void TreeModel::RemoveNode(const TreeNodePtr& node) {
    if (!node || !contains(node.get())) return;
    auto p = node->parent.lock();
    auto& siblings = p ? p->children : roots_;
    const int row = node->row;
    if (!locked_) beginRemoveRows(p ? indexOf(p.get()) : QModelIndex(), row, row);
    siblings.erase(siblings.begin() + row);
    // Later siblings move up: removing row 2 of 5 renumbers old rows 3 and 4 as 2 and 3.
    for (std::size_t i = std::size_t(row); i < siblings.size(); ++i) siblings[i]->row = int(i);
    node->parent.reset();
    if (!locked_) endRemoveRows();
}

void TreeModel::childrenChanged(const TreeNodePtr& parent, int first, int last) {
    // Bad ranges, a locked model and a parent out of the tree are ignored.
    if (!parent || locked_ || first > last || first < 0 || std::size_t(last) >= parent->children.size()) return;
    if (!contains(parent.get())) return;
    const QModelIndex p = indexOf(parent.get());
    emit dataChanged(index(first, 0, p), index(last, 0, p), {Qt::DecorationRole});
}

bool TreeModel::contains(const TreeNode* node) const {
    // Climbs to a root, checking at each level that the sibling slot at the node's row still holds
    // this very node; any mismatch or out-of-range row means it has left.
    while (node) {
        auto p = node->parent.lock();
        const auto& siblings = p ? p->children : roots_;
        if (node->row < 0 || std::size_t(node->row) >= siblings.size() ||
            siblings[std::size_t(node->row)].get() != node)
            return false;
        if (!p) return true;
        node = p.get();
    }
    return false;
}

const std::vector<TreeNodePtr>& TreeModel::childrenOf(const QModelIndex& parent) const {
    if (!parent.isValid()) return roots_;
    return static_cast<TreeNode*>(parent.internalPointer())->children;
}

TreeNode* TreeModel::nodeAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TreeNode*>(index.internalPointer()) : nullptr;
}

TreeNodePtr TreeModel::sharedNodeAt(const QModelIndex& index) const {
    TreeNode* n = nodeAt(index);
    if (!n) return nullptr;
    auto p = n->parent.lock();
    const auto& siblings = p ? p->children : roots_;
    // The owning pointer comes from the sibling list through the stored row, with no search.
    return siblings.at(std::size_t(n->row));
}

QModelIndex TreeModel::indexOf(const TreeNode* node) const {
    if (!node) return {};
    return createIndex(node->row, 0, const_cast<TreeNode*>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
    const auto& kids = childrenOf(parent);
    if (column != 0 || row < 0 || std::size_t(row) >= kids.size()) return {};
    return createIndex(row, 0, kids[std::size_t(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
    TreeNode* n = nodeAt(child);
    if (!n) return {};
    auto p = n->parent.lock();
    if (!p) return {};
    return createIndex(p->row, 0, p.get());
}

int TreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return int(childrenOf(parent).size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !roots_.empty();
    TreeNode* n = nodeAt(parent);
    // An expander counts even before the folder is listed, so the view offers to open it.
    return n->hasExpander || !n->children.empty();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
    TreeNode* n = nodeAt(index);
    if (!n) return {};
    switch (role) {
    case Qt::DisplayRole: return n->text;
    case Qt::DecorationRole: return icons_ ? QVariant(icons_(n->picture)) : QVariant();
    case FolderItemRole:
        // Bytes, not text: a name that is not UTF-8 must come back unchanged.
        return QByteArray::fromStdString(n->ItemData.path());
    default: return {};
    }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
    // The invalid index, the tree's top level, takes drops.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    const Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The view expands any row not marked so, and a file is never a folder
    // to list.
    const TreeNode* n = nodeAt(index);
    return n->hasExpander || !n->children.empty() ? f : f | Qt::ItemNeverHasChildren;
}

}  // namespace browser
