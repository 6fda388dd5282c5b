// The tree on its own, with no main window around it: what an expansion, a
// press, a key and a collapse do to its rows, its listings and its current
// item.
#include "app/App.h"
#include "browser/BrowserTreeView.h"
#include "browser/FolderLister.h"
#include "browser/FolderListings.h"
#include "browser/FolderTree.h"
#include "browser/TreeModel.h"
#include "browser/TreeSelection.h"
#include "platform/walking/FolderListing.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using browser::FolderTree;
using browser::NodePicture;
using browser::TreeNode;
using browser::TreeNodePtr;
using browser::TreeSelection;
namespace folderLister = browser::folderLister;

namespace {

// The file system's listing, held at its start until let go; it records
// whether the tree still took the rows it was handed once let go.
class HeldListing {
public:
    HeldListing() {
        folderLister::set([this](int f, bool invisible, const platform::FolderListing::Batches& to) {
            {
                std::unique_lock<std::mutex> lock(m_);
                started_ = true;
                opened_.wait(lock, [this] { return open_; });
            }
            platform::FolderListing::Batches held = to;
            held.batch = [&](std::vector<platform::FolderEntry>& batch, std::uint64_t total) {
                const bool more = to.batch(batch, total);
                (more ? taken_ : refused_).fetch_add(1);
                return more;
            };
            return platform::FolderListing::listInBatches(f, invisible, held);
        });
    }
    ~HeldListing() {
        release();
        folderLister::set(nullptr);
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool started() {
        std::lock_guard<std::mutex> lock(m_);
        return started_;
    }
    int taken() const { return taken_.load(); }
    int refused() const { return refused_.load(); }

private:
    std::mutex m_;
    std::condition_variable opened_;
    bool open_ = false;
    bool started_ = false;
    std::atomic<int> taken_{0}, refused_{0};
};

class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = QFile::encodeName(tmp.path()).toStdString();
        tree = new FolderTree(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(tree->view());
        window.resize(300, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    TreeNodePtr addRoot() {
        TreeNodePtr node = TreeNode::make("root", NodePicture::Folder, true, platform::FolderItem(root),
                                          platform::ItemIdentity::ofPath(root.c_str()));
        tree->model()->AppendNode(node);
        return node;
    }
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !tree->listings().listingsPending(); }, 60000))
            << "a listing still runs";
        QApplication::processEvents();
    }
    std::vector<std::string> childNames(const TreeNodePtr& parent) const {
        std::vector<std::string> out;
        for (const auto& c : parent->children) out.push_back(c->ItemData.name());
        return out;
    }
    TreeNodePtr child(const TreeNodePtr& parent, const std::string& name) const {
        for (const auto& c : parent->children)
            if (c->ItemData.name() == name) return c;
        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }
    void click(const TreeNodePtr& node) {
        const QModelIndex index = tree->model()->indexOf(node.get());
        tree->view()->scrollTo(index);
        QTest::mouseClick(tree->view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->view()->visualRect(index).center());
    }
    std::string path(const std::string& rel) const { return root + "/" + rel; }
    // The item at `rel` saved through a panel's hold, as the tree is told of it.
    FolderTree::SavedItem savedAs(const std::string& rel) const {
        return {platform::ItemIdentity::ofPath(path(rel).c_str()), platform::FolderItem(path(rel)).name()};
    }
    void file(const std::string& rel, const std::string& text = {}) { std::ofstream(path(rel)) << text; }

    TestDesktop desktop;
    app::App app;
    QTemporaryDir tmp;
    std::string root;
    QWidget window;
    FolderTree* tree = nullptr;
};

TEST_F(FolderTreeTest, AnExpansionListsTheFolderAndARefreshListsItAsItIsNow) {
    ::mkdir(path("a").c_str(), 0755);
    file("b");
    file("c.txt");
    const TreeNodePtr node = addRoot();
    QSignalSpy expanded(tree, &FolderTree::folderExpanded);
    QSignalSpy settled(tree, &FolderTree::listingsSettled);
    tree->setExpanded(node, true);
    settle();
    EXPECT_EQ(childNames(node), (std::vector<std::string>{"a", "b", "c.txt"}));
    EXPECT_EQ(child(node, "a")->picture, NodePicture::Folder);
    EXPECT_TRUE(tree->isExpanded(node));
    ASSERT_EQ(expanded.count(), 1);
    EXPECT_EQ(expanded.at(0).at(0).value<TreeNodePtr>(), node);
    EXPECT_EQ(settled.count(), 1);

    // A refresh shows what changed in the folder since, and leaves it open.
    file("d");
    ::remove(path("b").c_str());
    tree->folderChanged(root);
    settle();
    EXPECT_EQ(childNames(node), (std::vector<std::string>{"a", "c.txt", "d"}));
    EXPECT_TRUE(tree->isExpanded(node));
}

// A name shows on its row as one line with every character seen: a line
// feed ended the row, and BEL and U+009C drew as a box or as nothing. Each
// shows as its escape, a byte that is no UTF-8 too, on a listed row as on a
// dropped root.
TEST_F(FolderTreeTest, ARowShowsEveryCharacterOfItsName) {
    const std::string name = "-nl\nbel\a tab\t c1\xc2\x9c byte\xff end";
    const QString shown = "-nl\\nbel\\a tab\\t c1\\xC2\\x9C byte\\xFF end";
    file(name);
    const TreeNodePtr node = addRoot();
    tree->setExpanded(node, true);
    settle();
    const TreeNodePtr row = child(node, name);
    ASSERT_TRUE(row);
    EXPECT_EQ(tree->model()->indexOf(row.get()).data(Qt::DisplayRole).toString(), shown);

    tree->showDropped({path(name)});
    ASSERT_EQ(tree->model()->rootCount(), 1);
    EXPECT_EQ(tree->model()->index(0, 0).data(Qt::DisplayRole).toString(), shown);
}

TEST_F(FolderTreeTest, APressOrAKeyMakesTheRowCurrentAndItIsHeldOnlyWhileItShowsTheSameItem) {
    file("b", "b");
    file("c.txt", "c");
    file("other", "other");
    const TreeNodePtr node = addRoot();
    tree->setExpanded(node, true);
    settle();
    ASSERT_EQ(childNames(node), (std::vector<std::string>{"b", "c.txt", "other"}));
    TreeSelection& selection = tree->selection();
    EXPECT_FALSE(selection.currentItem());
    EXPECT_FALSE(selection.resolveCurrent().valid()) << "nothing is current before a press";

    QSignalSpy changed(&selection, &TreeSelection::currentItemChanged);
    QSignalSpy pressed(&selection, &TreeSelection::rowPressed);
    click(child(node, "b"));
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).value<TreeNodePtr>().get(), child(node, "b").get()) << "the window is told the node";
    ASSERT_TRUE(selection.currentItem());
    EXPECT_EQ(selection.currentItem()->name(), "b");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(selection.selectedRow(), 1) << "the root is row 0";
    EXPECT_EQ(selection.resolveCurrent().name(), "b");

    // A key that moves the selection makes its new row current at once.
    QTest::keyClick(tree->view(), Qt::Key_Down);
    ASSERT_TRUE(selection.currentItem());
    EXPECT_EQ(selection.currentItem()->name(), "c.txt");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(selection.resolveCurrent().name(), "c.txt");

    // Another file put in its place is not the item the row showed.
    ASSERT_EQ(std::rename(path("other").c_str(), path("c.txt").c_str()), 0);
    EXPECT_FALSE(selection.resolveCurrent().valid());
    EXPECT_EQ(selection.rowShowing(*selection.currentItem()).get(), child(node, "c.txt").get()) << "the row stays";

    selection.forgetCurrentItem();
    EXPECT_FALSE(selection.currentItem());
    EXPECT_EQ(selection.selectedRow(), -1) << "no row stays highlighted";
}

TEST_F(FolderTreeTest, ACollapseStopsTheListingItsFolderWaitedFor) {
    for (int i = 0; i < 50; ++i) file("f" + std::to_string(i));
    HeldListing listing;
    const TreeNodePtr node = addRoot();
    QSignalSpy settled(tree, &FolderTree::listingsSettled);
    tree->setExpanded(node, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing.started(); }));
    EXPECT_TRUE(tree->listings().listingsRunning());

    QSignalSpy collapsed(tree, &FolderTree::folderCollapsed);
    tree->setExpanded(node, false);
    EXPECT_EQ(collapsed.count(), 1);
    EXPECT_FALSE(tree->listings().listingsRunning()) << "nothing is waited for once the folder is closed";
    EXPECT_EQ(tree->listings().listingProgress(), nullptr);

    listing.release();
    settle();
    EXPECT_EQ(listing.taken(), 0) << "the worker was told to stop";
    EXPECT_GE(listing.refused(), 1) << "the rows were made and refused";
    EXPECT_TRUE(node->children.empty());
    EXPECT_FALSE(tree->isExpanded(node));
    EXPECT_EQ(settled.count(), 1);
}

}  // namespace

namespace {

// The tree is told what changed and shows it itself: the folder that holds
// the current item lists again, whichever folder was expanded last, and the
// row that shows the item stays current and highlighted, the window hearing
// of no new selection (which would empty its panels).
TEST_F(FolderTreeTest, ARenameInAFolderNotExpandedLastShowsAndTheRowStaysCurrent) {
    ::mkdir(path("deep").c_str(), 0755);
    file("deep/inside");
    file("notes.txt", "n");
    const TreeNodePtr node = addRoot();
    tree->setExpanded(node, true);
    settle();
    const TreeNodePtr deep = child(node, "deep");
    tree->setExpanded(deep, true);
    settle();
    click(child(node, "notes.txt"));
    ASSERT_EQ(tree->selection().resolveCurrent().name(), "notes.txt");

    ASSERT_EQ(std::rename(path("notes.txt").c_str(), path("renamed.txt").c_str()), 0);
    QSignalSpy selection(&tree->selection(), &TreeSelection::selectionChanged);
    QSignalSpy collapsed(tree, &FolderTree::folderCollapsed);
    tree->folderChanged(root, savedAs("renamed.txt"));
    settle();
    EXPECT_EQ(childNames(node), (std::vector<std::string>{"deep", "renamed.txt"}));
    ASSERT_TRUE(tree->selection().currentItem());
    EXPECT_EQ(tree->selection().currentItem()->name(), "renamed.txt");
    EXPECT_EQ(tree->selection().resolveCurrent().name(), "renamed.txt");
    ASSERT_EQ(tree->selection().selectedNodes().size(), 1u);
    EXPECT_EQ(tree->selection().selectedNodes().front().get(), child(node, "renamed.txt").get());
    EXPECT_EQ(selection.count(), 0);
    EXPECT_EQ(collapsed.count(), 0);

    // Made executable: listed again, its row takes the application's picture.
    ::chmod(path("renamed.txt").c_str(), 0755);
    tree->folderChanged(root, savedAs("renamed.txt"));
    settle();
    EXPECT_EQ(child(node, "renamed.txt")->picture, NodePicture::Prog);
    EXPECT_EQ(tree->selection().resolveCurrent().name(), "renamed.txt");
}

// A folder listed again keeps the folders open below it open, each listed
// again as it is now; one that was closed stays closed.
TEST_F(FolderTreeTest, AFolderListedAgainKeepsItsOpenSubfoldersOpen) {
    for (const char* f : {"projects", "projects/alpha", "projects/alpha/inner", "projects/beta"})
        ::mkdir(path(f).c_str(), 0755);
    file("projects/alpha/inner/deepest.txt");
    file("projects/notes.txt");
    const TreeNodePtr node = addRoot();
    tree->setExpanded(node, true);
    settle();
    tree->setExpanded(child(node, "projects"), true);
    settle();
    tree->setExpanded(child(child(node, "projects"), "alpha"), true);
    settle();
    tree->setExpanded(child(child(child(node, "projects"), "alpha"), "inner"), true);
    settle();

    file("projects/notes copy.txt");
    file("projects/alpha/new.txt");
    QSignalSpy expanded(tree, &FolderTree::folderExpanded);
    QSignalSpy collapsed(tree, &FolderTree::folderCollapsed);
    tree->folderChanged(path("projects"));
    settle();
    const TreeNodePtr projects = child(node, "projects");
    EXPECT_TRUE(tree->isExpanded(projects));
    EXPECT_EQ(childNames(projects), (std::vector<std::string>{"alpha", "beta", "notes copy.txt", "notes.txt"}));
    const TreeNodePtr alpha = child(projects, "alpha");
    EXPECT_TRUE(tree->isExpanded(alpha)) << "open below the folder listed again";
    EXPECT_EQ(childNames(alpha), (std::vector<std::string>{"inner", "new.txt"})) << "listed again too";
    const TreeNodePtr inner = child(alpha, "inner");
    EXPECT_TRUE(tree->isExpanded(inner)) << "two levels below";
    EXPECT_EQ(childNames(inner), (std::vector<std::string>{"deepest.txt"}));
    EXPECT_FALSE(tree->isExpanded(child(projects, "beta")));
    EXPECT_EQ(expanded.count(), 0) << "the window hears of no expansion";
    EXPECT_EQ(collapsed.count(), 0);

    // From the root down, the same.
    tree->folderChanged(root);
    settle();
    ASSERT_TRUE(tree->isExpanded(child(node, "projects")));
    EXPECT_TRUE(tree->isExpanded(child(child(child(node, "projects"), "alpha"), "inner")));
}

// Roots lying in the folder that changed: one whose item is gone leaves, one
// saved under a new name takes it, the others stay as they were.
TEST_F(FolderTreeTest, RootsInAChangedFolderFollowTheirItems) {
    file("gone.txt", "g");
    file("old.txt", "o");
    file("kept.txt", "k");
    for (const char* name : {"gone.txt", "old.txt", "kept.txt"})
        tree->model()->AppendNode(TreeNode::make(name, NodePicture::None, false, platform::FolderItem(path(name)),
                                                 platform::ItemIdentity::ofPath(path(name).c_str())));
    ::remove(path("gone.txt").c_str());
    ASSERT_EQ(std::rename(path("old.txt").c_str(), path("new.txt").c_str()), 0);
    tree->folderChanged(root, savedAs("new.txt"));
    settle();
    std::vector<std::string> roots;
    for (const TreeNodePtr& r : tree->model()->roots()) roots.push_back(r->ItemData.name());
    EXPECT_EQ(roots, (std::vector<std::string>{"new.txt", "kept.txt"}));
    EXPECT_EQ(tree->model()->root(0)->text, "new.txt");
    EXPECT_TRUE(browser::TreeModel::resolve(*tree->model()->root(0)).valid()) << "found again by its new name";
}

TEST_F(FolderTreeTest, NewRootsLeaveNoCurrentItem) {
    file("a", "a");
    const TreeNodePtr node = addRoot();
    tree->setExpanded(node, true);
    settle();
    click(child(node, "a"));
    ASSERT_TRUE(tree->selection().currentItem());
    ASSERT_EQ(tree->showFolder(platform::HeldFolder::open(root)), 0);
    EXPECT_FALSE(tree->selection().currentItem());
    EXPECT_FALSE(tree->selection().resolveCurrent().valid());
    EXPECT_EQ(tree->selection().selectedRow(), -1);
    ASSERT_EQ(tree->rootCount(), 1u);
    EXPECT_NE(tree->model()->root(0).get(), node.get()) << "a root of its own";
    EXPECT_TRUE(tree->model()->root(0)->ItemData.path() == root);
    tree->clearRoots();
    EXPECT_EQ(tree->rootCount(), 0u);
    EXPECT_FALSE(tree->selection().currentItem());
}

// A chosen folder reached through a link is that folder, kept by the path
// the kernel names it by: its rows are found again without the link.
TEST_F(FolderTreeTest, AChosenLinkBecomesItsFolder) {
    ::mkdir(path("real").c_str(), 0755);
    file("real/x", "x");
    ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(tree->showFolder(platform::HeldFolder::open(path("link"))), 0);
    const TreeNodePtr r = tree->model()->root(0);
    EXPECT_EQ(r->ItemData.path(), path("real"));
    EXPECT_EQ(tree->showFolder(platform::HeldFolder::open(path("missing"))), ENOENT);
    EXPECT_EQ(tree->model()->root(0).get(), r.get()) << "a refused folder leaves the tree as it was";
}

}  // namespace
