/*
 * Drives the browser through BrowserFixture and checks that each press, key move, empty-space
 * click or alt-press leaves three things as a table of cases predicts: the availability flags, the
 * three toolbar actions, and the Infos and Hexa panels. Each case first forces a known state
 * through availability().restore and setEnabled, then acts and compares. panels.calls is cleared
 * before an action, so only that action's panel calls are checked. The drag hook a test installs
 * is reset in TearDown.
 */
#include "BrowserFixture.h"

#include "platform/qt/TextDrag.h"

#include <QItemSelectionModel>

namespace {

// Builds two files that straddle the Hexa size limit and one folder. It then opens the browser on
// them and expands the root so every row can be pressed.
class Selection : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // With this limit, at-limit is the largest size Hexa still accepts and over-limit the
        // smallest it refuses, as the table's Hexa column shows.
        app.SizeMaxHexa = 1;  // 1,000 bytes
        file("at-limit", 1000);
        file("over-limit", 1001);
        folder("sub");
        openOn();
        expand(rootNode());
    }
    void TearDown() override {
        // A hook lambda captures test-body locals by reference, so it is cleared before teardown,
        // leaving no later drag to call into them.
        platform::setTextDragHook(nullptr);
        BrowserFixture::TearDown();
    }
};

// One row of the after-press table. Flags: 'T' true, 'F' false, 'K' kept,
// 'D' the delete setting, 'd' true with the delete setting else kept.
// Buttons: 'E' enabled, 'X' disabled, 'K' kept, 'D' enabled with the delete
// setting else disabled, 'd' enabled with the delete setting else kept.
struct Row {
    const char* selection;
    // One code per column, in the order listed. flags[0] is compared against !before, because
    // restore sets multiple opposite to the rest.
    const char* flags;    // FlagMultipleSelection, File, Infos, Hexa, Delete
    const char* buttons;  // ToolInfos, ToolHexa, ToolDel
    // When true and the toolbar is shown, both panels are expected closed after the action.
    bool panelsClose;
    // The buttons change even while the toolbar is hidden.
    bool buttonsWhileHidden = false;
};

// No row highlighted offers nothing at all: no command may act on nothing,
// nor on the row pressed before, unseen.
const Row kTable[] = {
    {"none", "FFFFF", "XXX", true, true},
    {"several", "TKFFD", "XXD", true},
    {"volume", "FFTFF", "EXX", false},
    {"folder", "FTTFd", "EXd", false},
    {"file at the limit", "FTTTd", "EEd", false},
    {"file one over", "FTTFd", "EXd", false},
};

// Maps one flag code to its expected value; any code other than T, F, K or D takes the 'd' rule.
// Example: 'd' with delete on gives true; with delete off it gives before, so true or false.
bool flagWant(char code, bool del, bool before) {
    switch (code) {
    case 'T': return true;
    case 'F': return false;
    case 'K': return before;
    case 'D': return del;
    default: return del ? true : before;
    }
}

// Same decoding for buttons, with E for enabled and X for disabled.
bool buttonWant(char code, bool del, bool before) {
    switch (code) {
    case 'E': return true;
    case 'X': return false;
    case 'K': return before;
    case 'D': return del;
    default: return del ? true : before;
    }
}

// Runs every row under 2 delete settings, 2 toolbar states and 2 before states, so 6 × 8 = 48
// traced cases.
TEST_F(Selection, AfterPressFollowsTheAvailabilityTable) {
    // The volume: the root folder "/" is a mounted volume on any machine.
    const std::string slash = "/";
    for (const Row& row : kTable) {
        for (bool del : {false, true}) {
            for (bool toolbarShown : {true, false}) {
                for (bool before : {false, true}) {
                    SCOPED_TRACE(std::string(row.selection) + (del ? ", delete on" : ", delete off") +
                                 (toolbarShown ? ", toolbar shown" : ", toolbar hidden") +
                                 (before ? ", all set before" : ", all clear before"));
                    app.FlagDelete = del;
                    const std::string sel = row.selection;
                    // Dropping "/" makes the volume the tree's only root. Later rows need the test
                    // folder back, so any other root triggers a re-read through the folder
                    // dialog's queued answer, followed by a new expand.
                    if (sel == "volume") w->MyTreeList_DropObject(nullptr, {slash});
                    else if (w->tree()->model()->rootCount() != 1 || rootNode()->ItemData.path() != root) {
                        desktop.dialogs.folders.push_back(root);
                        w->ReadFolder();
                        expand(rootNode());
                    }
                    w->MyToolBar->setVisible(toolbarShown);
                    QApplication::processEvents();
                    w->MyTreeList->clearSelection();
                    // Several: the first row is pressed before the state the table starts from.
                    if (sel == "several") click(child(rootNode(), "at-limit"));
                    // Restored after the preliminary click, so whatever that click set is
                    // overwritten and only the measured action changes the flags.
                    w->availability().restore(browser::AvailabilityFlags(
                        {.file = before, .infos = before, .hexa = before, .del = before, .multiple = !before}));
                    for (QAction* t : {w->MyToolBar->ToolInfos, w->MyToolBar->ToolHexa, w->MyToolBar->ToolDel})
                        t->setEnabled(before);
                    // Both panels start open so that a closing can be observed.
                    w->infosSwitch().open();
                    w->hexaSwitch().open();
                    // Drops the calls made by opening the panels and by the preliminary click.
                    panels.calls.clear();

                    if (sel == "none") clickEmptySpace();
                    else if (sel == "several")
                        click(child(rootNode(), "sub"), Qt::ControlModifier);
                    else if (sel == "volume")
                        click(w->tree()->model()->root(0));
                    else if (sel == "folder")
                        click(child(rootNode(), "sub"));
                    else if (sel == "file at the limit")
                        click(child(rootNode(), "at-limit"));
                    else
                        click(child(rootNode(), "over-limit"));

                    EXPECT_EQ(w->flags().FlagMultipleSelection(), flagWant(row.flags[0], del, !before));
                    EXPECT_EQ(w->flags().FileIsAvailable(), flagWant(row.flags[1], del, before));
                    EXPECT_EQ(w->flags().InfosIsAvailable(), flagWant(row.flags[2], del, before));
                    EXPECT_EQ(w->flags().HexaIsAvailable(), flagWant(row.flags[3], del, before));
                    EXPECT_EQ(w->flags().DeleteIsAvailable(), flagWant(row.flags[4], del, before));
                    const bool b = before;
                    // With the toolbar hidden, buttons keep the before value unless the row says
                    // otherwise. For "none", a hidden toolbar still ends with all three disabled.
                    const bool follow = toolbarShown || row.buttonsWhileHidden;
                    EXPECT_EQ(w->MyToolBar->ToolInfos->isEnabled(), follow ? buttonWant(row.buttons[0], del, b) : b);
                    EXPECT_EQ(w->MyToolBar->ToolHexa->isEnabled(), follow ? buttonWant(row.buttons[1], del, b) : b);
                    EXPECT_EQ(w->MyToolBar->ToolDel->isEnabled(), follow ? buttonWant(row.buttons[2], del, b) : b);
                    // Panels close only for rows that say so and only with the toolbar shown. For
                    // example, "several" with the toolbar hidden leaves Infos open.
                    const bool closed = row.panelsClose && toolbarShown;
                    EXPECT_EQ(w->infosSwitch().isOpen(), !closed);
                    // Over the limit, the change of selection itself closes the view.
                    EXPECT_EQ(w->hexaSwitch().isOpen(), !closed && sel != "file one over");
                    // Only single-row selections are expected to leave exactly one item in the
                    // collection.
                    if (sel != "none" && sel != "several") {
                        EXPECT_EQ(w->MyCollection.size(), 1u);
                    }
                }
            }
        }
    }
}

// Ctrl-pressing at-limit after sub keeps both. The collection follows row order, with at-limit
// first, while MyFolderItem follows press order.
TEST_F(Selection, SeveralSelectedKeepsBothInRowOrder) {
    click(child(rootNode(), "sub"));
    click(child(rootNode(), "at-limit"), Qt::ControlModifier);
    ASSERT_EQ(w->MyCollection.size(), 2u);
    EXPECT_EQ(w->MyCollection[0]->ItemData.name(), "at-limit");
    EXPECT_EQ(w->MyCollection[1]->ItemData.name(), "sub");
    EXPECT_EQ(w->MyFolderItem->name(), "at-limit") << "the node last pressed";
}

TEST_F(Selection, PanelsFollowThePressedItemAndTheHexaLimit) {
    w->infosSwitch().open();
    w->hexaSwitch().open();
    click(child(rootNode(), "at-limit"));
    // With both panels open, one press gives one DisplayInfos and then one RefreshHexa.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"DisplayInfos at-limit", "RefreshHexa at-limit"}));
    panels.calls.clear();
    click(child(rootNode(), "over-limit"));
    // Over the limit, CloseHexa replaces RefreshHexa and the switch ends closed.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"DisplayInfos over-limit", "CloseHexa"}));
    EXPECT_FALSE(w->hexaSwitch().isOpen());

    // Turning FlagLimitHexa off lifts the size check, so the 1001-byte file is refreshed and the
    // view stays open.
    app.FlagLimitHexa = false;
    w->hexaSwitch().open();
    panels.calls.clear();
    click(child(rootNode(), "at-limit"));
    click(child(rootNode(), "over-limit"));
    EXPECT_TRUE(panels.saw("RefreshHexa over-limit")) << "no limit, no closing";
    EXPECT_TRUE(w->hexaSwitch().isOpen());
}

TEST_F(Selection, KeyboardMovePressesTheNewRow) {
    click(child(rootNode(), "at-limit"));
    w->infosSwitch().open();
    panels.calls.clear();
    ASSERT_TRUE(w->flags().HexaIsAvailable());
    w->MyTreeList->setFocus();
    // Down moves from at-limit to over-limit. Only Infos is open, so DisplayInfos is the sole
    // call.
    QTest::keyClick(w->MyTreeList, Qt::Key_Down);
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"DisplayInfos over-limit"}));
    EXPECT_FALSE(w->flags().HexaIsAvailable()) << "the flags follow the highlighted row";
}

TEST_F(Selection, AnEmptiedSelectionClearsTheFlagsEvenWithTheToolbarHidden) {
    app.FlagDelete = true;
    click(child(rootNode(), "at-limit"));
    ASSERT_TRUE(w->flags().DeleteIsAvailable());
    w->MyToolBar->setVisible(false);
    w->hexaSwitch().open();
    // The toolbar is hidden, yet clearing the selection still clears the flags and disables
    // ToolDel, matching the "none" row's buttonsWhileHidden.
    w->MyTreeList->clearSelection();
    EXPECT_FALSE(w->flags().DeleteIsAvailable());
    EXPECT_FALSE(w->flags().FileIsAvailable());
    EXPECT_FALSE(w->flags().HexaIsAvailable());
    EXPECT_FALSE(w->MyToolBar->ToolDel->isEnabled());

    // The view closed: no row highlighted offers no command all the same.
    click(child(rootNode(), "at-limit"));
    // Repeats the clearing with the Hexa view closed, to show the empty result does not depend on
    // an open panel.
    w->hexaSwitch().close();
    w->MyTreeList->clearSelection();
    EXPECT_FALSE(w->flags().DeleteIsAvailable());
    EXPECT_FALSE(w->flags().InfosIsAvailable());
    EXPECT_FALSE(w->flags().FlagMultipleSelection());
    EXPECT_FALSE(w->MyToolBar->ToolInfos->isEnabled());
}

// The first click on empty space after a press on a row: the view empties
// the selection at its release, and the commands follow it there.
TEST_F(Selection, AClickOnEmptySpaceAfterAPressLeavesNoCommand) {
    app.FlagDelete = true;
    click(child(rootNode(), "at-limit"));
    w->infosSwitch().open();
    w->hexaSwitch().open();
    ASSERT_TRUE(w->flags().HexaIsAvailable());
    clickEmptySpace();
    // The empty-space click must empty the selection itself; otherwise the checks below would test
    // nothing.
    ASSERT_TRUE(w->SelectedNodes().empty());
    EXPECT_TRUE(w->MyCollection.empty());
    // A default-constructed AvailabilityFlags is the all-clear state an empty selection must
    // equal.
    EXPECT_EQ(w->flags(), browser::AvailabilityFlags()) << "nothing is offered";
    for (QAction* button : {w->MyToolBar->ToolInfos, w->MyToolBar->ToolHexa, w->MyToolBar->ToolDel})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(w->infosSwitch().isOpen()) << "the click closes the panels as one on no row does";
    EXPECT_FALSE(w->hexaSwitch().isOpen());
}

TEST_F(Selection, NoPressYetShowsNothingInThePanels) {
    w->infosSwitch().open();
    w->hexaSwitch().open();
    // A selection that no press or key made.
    w->MyTreeList->selectionModel()->select(w->tree()->model()->indexOf(rootNode().get()),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Selecting through the selection model, with no press or key, sends nothing to the panels and
    // sets no current item.
    EXPECT_TRUE(panels.calls.empty());
    EXPECT_FALSE(w->MyFolderItem);
}

TEST_F(Selection, AltPressDragsThePathAndKeepsTheCurrentItem) {
    std::vector<QString> dragged;
    QRect rect;
    // Records each drag instead of starting one, keeping the last rectangle.
    platform::setTextDragHook([&](QWidget*, const QString& text, const QRect& r) {
        dragged.push_back(text);
        rect = r;
    });
    file("with space");
    // Lets the tree list the new file before its row is pressed.
    w->tree()->folderChanged(root);
    settle();
    click(child(rootNode(), "sub"));
    click(child(rootNode(), "with space"), Qt::AltModifier);
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0].toStdString(), path("with space"));
    EXPECT_EQ(w->MyFolderItem->name(), "sub");
    EXPECT_EQ(w->SelectedNodes(), std::vector<TreeNodePtr>{child(rootNode(), "sub")})
        << "the commands' row stays the one highlighted";
    // The drag rectangle covers the whole row: left edge 0, one node high, full tree width.
    EXPECT_EQ(rect.left(), 0);
    EXPECT_EQ(rect.height(), w->MyTreeList->appearance().NodeHeight);
    EXPECT_EQ(rect.width(), w->MyTreeList->width());

    // Once FlagShellPath reaches the tree, the drag text takes FolderItem's shellPath form, which
    // for this name differs from the plain path.
    app.FlagShellPath = true;
    w->tellTreeTheSettings();
    click(child(rootNode(), "with space"), Qt::AltModifier);
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_EQ(dragged[1].toStdString(), platform::FolderItem(path("with space")).shellPath());
    EXPECT_NE(dragged[1], dragged[0]);
}

}  // namespace
