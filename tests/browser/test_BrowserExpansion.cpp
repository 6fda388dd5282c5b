/*
 * Drives the main window through BrowserFixture to check how folder rows are listed when expanded:
 * order, pictures and expanders, invisible items, collapse and relisting, folders that vanish or
 * refuse their listing, drops that replace the roots, links made roots, a very large folder, and
 * the first key pressed on new roots. Each test builds files under the fixture's scratch root,
 * opens the window on it with openOn, then expands or collapses nodes and reads back the model's
 * rows, the selection, the flags, the recorded panel calls and the desktop's alerts.
 */
#include "BrowserFixture.h"
#include "SetFlags.h"
#include "platform/system/UniqueFd.h"
#include "support/PermissionsBind.h"

#include <QSignalSpy>

#include <algorithm>
#include <cctype>
#include <functional>

using browser::NodePicture;
using browser::TreeNodePtr;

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
    // The order ignores case: "run.sh" comes before "Tool.app" and "Alpha.txt" before "beta",
    // whatever the case of the first letter.
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"Alpha.txt", "beta", "editor.desktop", "link-to-beta",
                                                                "notes.app", "run.sh", "Tool.app"}));
    struct Want {
        const char* name;
        NodePicture picture;
        bool expander;
    };
    // An executable file and a .desktop file show as Prog, and so does a folder named .app, which
    // alone keeps an expander; a file named .app and a link to a folder are plain documents with
    // no expander.
    for (const Want& want :
         {Want{"Alpha.txt", NodePicture::Document, false}, Want{"beta", NodePicture::Folder, true},
          Want{"editor.desktop", NodePicture::Prog, false}, Want{"link-to-beta", NodePicture::Document, false},
          Want{"notes.app", NodePicture::Document, false}, Want{"run.sh", NodePicture::Prog, false},
          Want{"Tool.app", NodePicture::Prog, true}}) {
        SCOPED_TRACE(want.name);
        const TreeNodePtr n = child(rootNode(), want.name);
        EXPECT_TRUE(n);
        if (!n) continue;
        EXPECT_EQ(n->picture, want.picture) << want.name;
        EXPECT_EQ(n->hasExpander, want.expander) << want.name;
        EXPECT_EQ(n->ItemData.path(), path(want.name));
        EXPECT_EQ(n->text.toStdString(), want.name);
    }
    // The model's row count under the root matches the seven children, so no row is shown twice or
    // left out.
    EXPECT_EQ(w->tree()->model()->rowCount(w->tree()->model()->indexOf(rootNode().get())), 7);
}

TEST_F(Expansion, InvisibleItemsFollowTheSetting) {
    file(".profile");
    folder(".cache");
    file("secret");
    file("shown");
    std::ofstream(path(".hidden")) << "secret\n";
    openOn();
    expand(rootNode());
    // With FlagInvisible off, names starting with a dot and names listed in ".hidden" (here
    // "secret") are left out, ".hidden" itself included.
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"shown"}));
    // The root is collapsed first so that the next expansion lists it again under the setting
    // passed on by tellTreeTheSettings.
    w->SetExpanded(rootNode(), false);
    app.FlagInvisible = true;
    w->tellTreeTheSettings();
    expand(rootNode());
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{".cache", ".hidden", ".profile", "secret", "shown"}));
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
    QSignalSpy removed(w->tree()->model(), &QAbstractItemModel::rowsRemoved);
    w->SetExpanded(rootNode(), false);
    EXPECT_EQ(removed.count(), 1) << "one removal, whatever the number of rows";
    // Collapsing drops the child nodes themselves, so a file created afterwards appears when the
    // folder is expanded again.
    EXPECT_TRUE(rootNode()->children.empty());
    file("c");
    expand(rootNode());
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Expansion, ARelistShowsTheFolderAsItIsNowAndKeepsItOpen) {
    file("one");
    openOn();
    expand(rootNode());
    file("two");
    // folderChanged lists an expanded folder again in place; settle is awaited before the rows are
    // read.
    w->tree()->folderChanged(root);
    settle();
    EXPECT_TRUE(w->isExpanded(rootNode()));
    EXPECT_EQ(childNames(rootNode()), (std::vector<std::string>{"one", "two"}));

    // A folder that left the tree is not listed, and nothing fails.
    const TreeNodePtr old = rootNode();
    // ReadVolumes replaces the roots, so the old node is out of the model; a change then reported
    // for its folder must neither list it nor fail.
    w->ReadVolumes();
    w->tree()->folderChanged(root);
    settle();
    EXPECT_EQ(w->tree()->model()->rootCount(), 1);
    EXPECT_FALSE(w->tree()->isExpanded(old));
}

TEST_F(Expansion, VanishedFolderBeepsAndExplains) {
    folder("gone");
    openOn();
    expand(rootNode());
    const TreeNodePtr gone = child(rootNode(), "gone");
    ASSERT_EQ(::rmdir(path("gone").c_str()), 0);
    expand(gone);
    // The vanished folder gives exactly two alert events, a beep and then the message, and its
    // node gets no children.
    ASSERT_EQ(desktop.alerts.events.size(), 2u);
    EXPECT_EQ(desktop.alerts.events[0], "beep");
    // Gone, not a matter of rights.
    EXPECT_EQ(desktop.alerts.events[1], QString::fromUtf8("\u201cgone\u201d was not listed: it is gone."));
    EXPECT_TRUE(gone->children.empty());
}

TEST_F(Expansion, AFolderThatCannotBeListedBeepsExplainsAndListsNothing) {
    // Each way a listed folder may refuse its listing when it expands, and
    // its true cause: a folder swapped since its row showed it is no matter
    // of rights.
    struct Case {
        const char* what;
        // spoil changes the folder on disk after its row was listed and before it is expanded.
        void (*spoil)(const std::string& folder);
        // swapped chooses the expected message: a folder replaced since its row showed it is
        // reported as no longer the one shown, an unreadable one as a matter of rights.
        bool swapped;
    };
    const Case cases[] = {
        {"unreadable", [](const std::string& f) { ::chmod(f.c_str(), 0); }, false},
        {"replaced by a file",
         [](const std::string& f) {
             ::rename(f.c_str(), (f + ".old").c_str());
             std::ofstream(f) << "now a file";
         },
         true},
        {"replaced by a link to a folder",
         [](const std::string& f) {
             ::rename(f.c_str(), (f + ".old").c_str());
             ASSERT_EQ(::symlink((f + ".old").c_str(), f.c_str()), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        // Each case runs in a lambda so that a failed ASSERT ends only that case, not the loop.
        [&] {
            SCOPED_TRACE(c.what);
            // Each case takes its own folder name, since the folders of earlier cases stay on disk
            // under the same root.
            const std::string name = std::string("box ") + c.what;
            folder(name);
            file(name + "/inside");
            openOn();
            expand(rootNode());
            const TreeNodePtr box = child(rootNode(), name);
            ASSERT_TRUE(box && box->hasExpander);
            c.spoil(path(name));
            // Alerts are cleared so that only those raised by the expansion below are compared.
            desktop.alerts.events.clear();
            {
                // The expansion runs while a PermissionsBind is in scope; a case whose bind is not
                // active stops there instead of checking anything.
                PermissionsBind bind;
                ASSERT_TRUE(bind.active());
                expand(box);
            }
            ::chmod(path(name).c_str(), 0755);
            const QString why =
                c.swapped ? QString::fromUtf8("\u201c%1\u201d was not listed: the item is no longer the one shown.")
                                .arg(QString::fromStdString(name))
                          : QString("You have not authorizations to read this item.");
            EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", why}));
            EXPECT_TRUE(box->children.empty());
            // The model shows no rows under the box either, not just an empty child list.
            EXPECT_EQ(w->tree()->model()->rowCount(w->tree()->model()->indexOf(box.get())), 0);
        }();
    }
}

TEST_F(Expansion, CollapseKeepsTheHighlightedRowCurrentInOpenPanels) {
    folder("sub");
    file("sub/f", 3);
    file("g", 3);
    openOn();
    expand(rootNode());
    const TreeNodePtr sub = child(rootNode(), "sub");
    expand(sub);
    click(child(rootNode(), "g"));
    w->infosSwitch().open();
    w->hexaSwitch().open();
    panels.calls.clear();
    // The highlighted row "g" lies outside the folder being collapsed, so it must stay highlighted
    // and current.
    w->SetExpanded(sub, false);
    // "g" is row 1 beside "sub" at row 0, which keeps its place with its children gone.
    ASSERT_EQ(w->tree()->selection().selectedRow(), 1);
    EXPECT_EQ(w->MyFolderItem->name(), "g");
    // Only the information panel is shown the item again; the hexadecimal view receives no call
    // since its file did not change.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"DisplayInfos g"})) << "the hexadecimal view keeps its file";

    // The highlighted row inside the closed folder: nothing is left to show.
    expand(sub);
    click(child(sub, "f"));
    panels.calls.clear();
    w->SetExpanded(sub, false);
    // The pressed row was inside the collapsed folder, so no row is left highlighted (-1).
    ASSERT_EQ(w->tree()->selection().selectedRow(), -1);
    // The row's removal is a change of selection of its own; the collapse
    // then leaves both panels empty.
    ASSERT_GE(panels.calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(panels.calls.end() - 2, panels.calls.end()),
              (std::vector<std::string>{"ClearInfos", "ClearHexa"}));
    EXPECT_FALSE(w->flags().FileIsAvailable());
    EXPECT_FALSE(w->flags().HexaIsAvailable());
    // Besides the flags, the hexadecimal toolbar button is turned off.
    EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
}

TEST_F(Expansion, CollapseWithNothingSelectedClearsPanelsAndFlags) {
    app.FlagDelete = true;
    folder("sub");
    openOn();
    expand(rootNode());
    w->infosSwitch().open();
    // The flags and two buttons are set by hand as if an item were current, so the test sees the
    // collapse withdraw them even though nothing is selected.
    setFlags(w, {.file = true, .hexa = true, .del = true});
    w->MyToolBar->ToolHexa->setEnabled(true);
    w->MyToolBar->ToolDel->setEnabled(true);
    w->SetExpanded(rootNode(), false);
    // Only ClearInfos is recorded, since the hexadecimal view was never opened in this test.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"ClearInfos"}));
    EXPECT_FALSE(w->flags().FileIsAvailable());
    EXPECT_FALSE(w->flags().HexaIsAvailable());
    EXPECT_FALSE(w->flags().DeleteIsAvailable());
    EXPECT_FALSE(w->MyToolBar->ToolHexa->isEnabled());
    EXPECT_FALSE(w->MyToolBar->ToolDel->isEnabled());
}

TEST_F(Expansion, DropReplacesTheRootsAndKeepsTheFlags) {
    folder("f1");
    folder("Tool.app");
    file("doc", 1, 0755);
    openOn();
    w->hexaSwitch().open();
    w->infosSwitch().open();
    // Only the file flag is set; the drop must clear both open panels yet leave this flag as it
    // was.
    setFlags(w, {.file = true});
    // The dropped paths become the new roots in the order given.
    w->MyTreeList_DropObject(nullptr, {path("f1"), path("doc"), path("Tool.app")});
    ASSERT_EQ(w->tree()->model()->rootCount(), 3);
    EXPECT_EQ(w->tree()->model()->root(0)->picture, NodePicture::Folder);
    EXPECT_TRUE(w->tree()->model()->root(0)->hasExpander);
    EXPECT_EQ(w->tree()->model()->root(1)->picture, NodePicture::Document) << "an application file drops as a document";
    EXPECT_FALSE(w->tree()->model()->root(1)->hasExpander);
    EXPECT_EQ(w->tree()->model()->root(2)->picture, NodePicture::Folder) << "a package drops as a folder";
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"ClearInfos", "ClearHexa"}));
    EXPECT_TRUE(w->hexaSwitch().isOpen()) << "cleared, not closed";
    EXPECT_TRUE(w->flags().FileIsAvailable());

    // An empty drop leaves the tree with no roots at all.
    w->MyTreeList_DropObject(nullptr, {});
    EXPECT_EQ(w->tree()->model()->rootCount(), 0);
}

TEST_F(Expansion, ALinkChosenOrDroppedAsTheRootIsItsFolderAndLinksBelowStayLinks) {
    folder("real");
    file("real/a");
    folder("real/sub");
    ASSERT_EQ(::symlink(path("real/sub").c_str(), path("real/inner-link").c_str()), 0);
    ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink(path("real/a").c_str(), path("file-link").c_str()), 0);
    // Checks that a root reached through a link is the real folder, named "real", and that a link
    // inside it is listed as a plain document, not followed, without any alert.
    auto expectListsTheFolder = [this](const TreeNodePtr& r) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->ItemData.name(), "real");
        EXPECT_TRUE(r->ItemData.isDirectory());
        EXPECT_TRUE(r->hasExpander);
        expand(r);
        EXPECT_EQ(childNames(r), (std::vector<std::string>{"a", "inner-link", "sub"}));
        const TreeNodePtr inner = child(r, "inner-link");
        EXPECT_EQ(inner->picture, NodePicture::Document) << "a link below a root is never followed";
        EXPECT_FALSE(inner->hasExpander);
        EXPECT_TRUE(desktop.alerts.events.empty());
    };

    // Opening on the path of a link to a folder makes the folder it points to the root.
    openOn(path("link"));  // chosen in the folder dialog
    ASSERT_EQ(w->tree()->model()->rootCount(), 1);
    expectListsTheFolder(rootNode());

    ASSERT_EQ(::symlink(path("nowhere").c_str(), path("dangling").c_str()), 0);
    // Of the three dropped links, only the one to a folder is followed; the link to a file and the
    // dangling one stay themselves.
    w->MyTreeList_DropObject(nullptr, {path("link"), path("file-link"), path("dangling")});
    ASSERT_EQ(w->tree()->model()->rootCount(), 3);
    expectListsTheFolder(w->tree()->model()->root(0));
    for (int i : {1, 2}) {
        // A link to a file, or to nothing: the link itself.
        const TreeNodePtr link = w->tree()->model()->root(i);
        EXPECT_EQ(link->ItemData.path(), path(i == 1 ? "file-link" : "dangling"));
        EXPECT_EQ(link->picture, NodePicture::Document);
        EXPECT_FALSE(link->hasExpander);
    }
}

TEST_F(Expansion, AFolderOfTwentyThousandEntriesShowsEveryRowInNameOrder) {
    // Names that differ only in case, digits, punctuation, folders among
    // files, invisible ones by a leading dot and by the ".hidden" list.
    const char* stems[] = {"file", "File", "FILE", "a", "Zed", "_x", "b-", "m.n"};
    std::vector<std::string> all, visible;
    std::string hiddenList;
    // Entries are made through a descriptor on the root with mkdirat and openat; O_EXCL makes any
    // repeated name fail the test.
    const platform::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(dir.get(), 0);
    for (int i = 0; i < 20000; ++i) {
        // Name i is stems[i % 8] followed by i / 8: i = 18 gives "FILE2", so each stem gets the
        // numbers 0 to 2499.
        std::string name = stems[i % 8] + std::to_string(i / 8);
        // Every 97th name gets a leading dot; i = 0 is dotted, listed in ".hidden" and a folder
        // all at once, giving ".file0".
        if (i % 97 == 0) name = "." + name;
        // Every 101st name is listed in ".hidden", dotted or not.
        const bool listedHidden = i % 101 == 0;
        if (listedHidden) hiddenList += name + "\n";
        // Every 50th entry is a folder; i = 50 is "FILE6", checked below for its expander.
        if (i % 50 == 0) ASSERT_EQ(::mkdirat(dir.get(), name.c_str(), 0755), 0);
        else {
            const platform::UniqueFd fd(::openat(dir.get(), name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644));
            ASSERT_GE(fd.get(), 0) << name;
        }
        all.push_back(name);
        // Only names neither dotted nor listed in ".hidden" are expected with FlagInvisible off.
        if (name[0] != '.' && !listedHidden) visible.push_back(name);
    }
    std::ofstream(path(".hidden")) << hiddenList;
    // ".hidden" itself is a row only when invisible items are shown.
    all.push_back(".hidden");
    // Compares the lowercased names and breaks ties by bytes, so "FILE0" comes before "File0",
    // which comes before "file0", since capitals have the lower byte values.
    auto nameOrder = [](const std::string& a, const std::string& b) {
        std::string la(a), lb(b);
        for (char& c : la) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : lb) c = char(std::tolower(static_cast<unsigned char>(c)));
        return la != lb ? la < lb : a < b;
    };
    std::sort(all.begin(), all.end(), nameOrder);
    std::sort(visible.begin(), visible.end(), nameOrder);
    // The rows the model shows under the root are `want`, in that order.
    auto expectRows = [this](const std::vector<std::string>& want) {
        const QModelIndex parent = w->tree()->model()->indexOf(rootNode().get());
        ASSERT_EQ(w->tree()->model()->rowCount(parent), int(want.size()));
        for (int r = 0; r < int(want.size()); ++r) {
            const QString shown = w->tree()->model()->index(r, 0, parent).data(Qt::DisplayRole).toString();
            // ASSERT ends the lambda at the first wrong row instead of reporting every row after
            // it.
            ASSERT_EQ(shown.toStdString(), want[std::size_t(r)]) << "row " << r;
        }
    };

    openOn();
    expand(rootNode());
    EXPECT_TRUE(w->isExpanded(rootNode()));
    expectRows(visible);

    w->SetExpanded(rootNode(), false);
    app.FlagInvisible = true;
    w->tellTreeTheSettings();
    expand(rootNode());
    expectRows(all);
    EXPECT_TRUE(child(rootNode(), "FILE6")->hasExpander);
    EXPECT_EQ(child(rootNode(), ".file0")->picture, NodePicture::Folder);
}

// The first key on new roots starts from the first of them. Right only
// highlighted it, a second Right opening it; and once the keys were placed
// on it without highlighting it, Down went past it to the second row.
TEST_F(Expansion, TheFirstKeyOnNewRootsStartsFromTheFirst) {
    folder("f1");
    folder("f2");
    file("f1/inside");
    openOn();
    struct Roots {
        const char* what;
        std::function<void()> make;
        std::string first;
    } roots[] = {
        {"a folder chosen",
         [this] {
             // The fake folder dialog is given the root as its answer before ReadFolder opens it.
             desktop.dialogs.folders.push_back(root);
             w->ReadFolder();
         },
         root},
        {"folders dropped",
         [this] {
             w->MyTreeList_DropObject(nullptr, {path("f1"), path("f2")});
         },
         path("f1")},
    };
    struct Key {
        const char* what;
        Qt::Key key;
        bool opens;
    } keys[] = {{"Right", Qt::Key_Right, true}, {"Down", Qt::Key_Down, false}};
    for (const Roots& r : roots) {
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(r.what) + ", then " + k.what);
            // Focus goes to the tree before the roots are made, so the key press lands on the
            // tree's new roots.
            w->MyTreeList->setFocus();
            r.make();
            const TreeNodePtr first = w->tree()->model()->root(0);
            ASSERT_TRUE(first);
            ASSERT_EQ(first->ItemData.path(), r.first);
            QTest::keyClick(w->MyTreeList, k.key);
            settle();
            const std::vector<TreeNodePtr> selected = w->tree()->selection().selectedNodes();
            ASSERT_EQ(selected.size(), 1u) << "one row highlighted";
            // Exactly the first root must be highlighted, and the current item must be its path,
            // so commands act on the row shown.
            EXPECT_EQ(selected.front(), first) << "highlighted: " << selected.front()->ItemData.path();
            ASSERT_TRUE(w->MyFolderItem);
            EXPECT_EQ(w->MyFolderItem->path(), r.first) << "the commands act on the row highlighted";
            EXPECT_EQ(w->tree()->isExpanded(first), k.opens);
            if (k.opens) {
                EXPECT_FALSE(first->children.empty());
            }
        }
    }
}

}  // namespace
