#include "BrowserFixture.h"

#include <QSignalSpy>

namespace {

using Expansion = BrowserFixture;

TEST_F(Expansion, ListsChildrenInNameOrderWithTheirPictures) {
    folder("beta");
    folder("Tool.app");
    file("Alpha.txt");
    file("run.sh", 10, 0755);
    file("notes.app");  // a file with a package's name stays a document
    file("editor.desktop");
    ASSERT_EQ(::symlink(path("beta").c_str(), path("link-to-beta").c_str()), 0);
    openOn();
    expand(rootNode());
    EXPECT_EQ(w->CurrentNode, rootNode());
    EXPECT_EQ(childNames(rootNode()),
              (std::vector<std::string>{"Alpha.txt", "beta", "editor.desktop", "link-to-beta", "notes.app", "run.sh",
                                        "Tool.app"}));
    struct Want {
        const char* name;
        NodePicture picture;
        bool expander;
    };
    for (const Want& want : {Want{"Alpha.txt", NodePicture::Document, false}, Want{"beta", NodePicture::Folder, true},
                             Want{"editor.desktop", NodePicture::Prog, false},
                             Want{"link-to-beta", NodePicture::Document, false},
                             Want{"notes.app", NodePicture::Document, false}, Want{"run.sh", NodePicture::Prog, false},
                             Want{"Tool.app", NodePicture::Prog, true}}) {
        const TreeNodePtr n = child(rootNode(), want.name);
        ASSERT_TRUE(n);
        EXPECT_EQ(n->picture, want.picture) << want.name;
        EXPECT_EQ(n->hasExpander, want.expander) << want.name;
        EXPECT_EQ(n->ItemData.path(), path(want.name));
        EXPECT_EQ(n->text.toStdString(), want.name);
    }
    EXPECT_EQ(w->treeModel()->rowCount(w->treeModel()->indexOf(rootNode().get())), 7);
}

TEST_F(Expansion, InvisibleItemsFollowTheSetting) {
    file(".profile");
    folder(".cache");
    file("secret");
    file("shown");
    std::ofstream(path(".hidden")) << "secret\n";
    openOn();
    expand(rootNode());
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"shown"}));
    w->SetExpanded(rootNode(), false);
    app.FlagInvisible = true;
    expand(rootNode());
    EXPECT_EQ(childNames(rootNode()),
              (std::vector<std::string>{".cache", ".hidden", ".profile", "secret", "shown"}));
    EXPECT_EQ(child(rootNode(), ".cache")->picture, NodePicture::Folder);
}

TEST_F(Expansion, CollapseDropsTheRowsInOneStepAndExpandingListsAgain) {
    folder("a");
    file("a/inner");
    file("b");
    openOn();
    expand(rootNode());
    const TreeNodePtr a = child(rootNode(), "a");
    expand(a);
    ASSERT_EQ(childNames(a), (std::vector<std::string>{"inner"}));
    EXPECT_EQ(w->CurrentNode, a);
    QSignalSpy removed(w->treeModel(), &QAbstractItemModel::rowsRemoved);
    w->SetExpanded(rootNode(), false);
    EXPECT_EQ(removed.count(), 1) << "one removal, whatever the number of rows";
    EXPECT_TRUE(rootNode()->children.empty());
    EXPECT_EQ(w->CurrentNode, a) << "a collapse never moves the last expanded node";
    file("c");
    expand(rootNode());
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Expansion, RefreshListsTheLastExpandedFolderAgainAndKeepsItOpen) {
    file("one");
    openOn();
    expand(rootNode());
    file("two");
    w->RefreshCurrentNode();
    EXPECT_TRUE(w->IsExpanded(rootNode()));
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"one", "two"}));

    // A node that left the tree is not refreshed, and nothing fails.
    w->ReadVolumes();
    w->RefreshCurrentNode();
    EXPECT_EQ(w->treeModel()->rootCount(), 1);
}

TEST_F(Expansion, VanishedFolderBeepsAndExplains) {
    folder("gone");
    openOn();
    expand(rootNode());
    const TreeNodePtr gone = child(rootNode(), "gone");
    ASSERT_EQ(::rmdir(path("gone").c_str()), 0);
    expand(gone);
    EXPECT_EQ(w->CurrentNode, gone) << "set before the listing fails";
    ASSERT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events[0], "beep");
    EXPECT_EQ(desktop.alerts.events[1], "You have not authorizations to read this item.");
    EXPECT_TRUE(gone->children.empty());
}

TEST_F(Expansion, UnreadableFolderBeepsAndExplains) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    folder("locked");
    file("locked/x");
    ::chmod(path("locked").c_str(), 0);
    openOn();
    expand(rootNode());
    expand(child(rootNode(), "locked"));
    ::chmod(path("locked").c_str(), 0755);
    EXPECT_EQ(desktop.alerts.messages, (std::vector<QString>{"You have not authorizations to read this item."}));
}

TEST_F(Expansion, CollapseShowsTheFolderInOpenPanelsWhileARowIsSelected) {
    folder("sub");
    file("sub/f", 3);
    openOn();
    expand(rootNode());
    const TreeNodePtr sub = child(rootNode(), "sub");
    expand(sub);
    click(child(sub, "f"));
    ASSERT_EQ(w->MyFolderItem->name(), "f");
    w->InfosWindowIsOpen = true;
    w->HexaWindowIsOpen = true;
    panels.calls.clear();
    w->SetExpanded(sub, false);
    // The tree moves the selection off the removed row or drops it; either way
    // the panels follow what is left selected.
    if (w->SelectedIndex() > -1) {
        EXPECT_EQ(w->MyFolderItem->name(), "sub");
        EXPECT_TRUE(panels.saw("DisplayInfos sub"));
        EXPECT_TRUE(panels.saw("DisplayHexa sub"));
    } else {
        EXPECT_TRUE(panels.saw("ClearInfos"));
        EXPECT_TRUE(panels.saw("ClearHexa"));
        EXPECT_FALSE(w->FileIsAvailable);
        EXPECT_FALSE(w->HexaIsAvailable);
        EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
    }
}

TEST_F(Expansion, CollapseWithNothingSelectedClearsPanelsAndFlags) {
    app.FlagDelete = true;
    folder("sub");
    openOn();
    expand(rootNode());
    w->InfosWindowIsOpen = true;
    w->FileIsAvailable = w->HexaIsAvailable = w->DeleteIsAvailable = true;
    w->MyToolBar->ToolHexa->setEnabled(true);
    w->MyToolBar->ToolDel->setEnabled(true);
    w->SetExpanded(rootNode(), false);
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"ClearInfos"}));
    EXPECT_FALSE(w->FileIsAvailable);
    EXPECT_FALSE(w->HexaIsAvailable);
    EXPECT_FALSE(w->DeleteIsAvailable);
    EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
    EXPECT_FALSE(w->MyToolBar->ToolDel->isEnabled());
}

TEST_F(Expansion, DropReplacesTheRootsAndKeepsTheFlags) {
    folder("f1");
    folder("Tool.app");
    file("doc", 1, 0755);
    openOn();
    w->HexaWindowIsOpen = true;
    w->InfosWindowIsOpen = true;
    w->FileIsAvailable = true;
    w->MyTreeList_DropObject(nullptr, {path("f1"), path("doc"), path("Tool.app")});
    ASSERT_EQ(w->treeModel()->rootCount(), 3);
    EXPECT_EQ(w->treeModel()->root(0)->picture, NodePicture::Folder);
    EXPECT_TRUE(w->treeModel()->root(0)->hasExpander);
    EXPECT_EQ(w->treeModel()->root(1)->picture, NodePicture::Document) << "an application file drops as a document";
    EXPECT_FALSE(w->treeModel()->root(1)->hasExpander);
    EXPECT_EQ(w->treeModel()->root(2)->picture, NodePicture::Folder) << "a package drops as a folder";
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"ClearInfos", "ClearHexa"}));
    EXPECT_TRUE(w->HexaWindowIsOpen) << "cleared, not closed";
    EXPECT_TRUE(w->FileIsAvailable);

    w->MyTreeList_DropObject(nullptr, {});
    EXPECT_EQ(w->treeModel()->rootCount(), 0);
}

} // namespace
