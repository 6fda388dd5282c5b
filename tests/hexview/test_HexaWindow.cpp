/*
 * Drives the hexa panel through the real main window. The fixture shows MainWindow with sample
 * volumes, lists a scratch folder in the tree and clicks its rows, then opens the panel as a
 * drawer docked on the right or as a floating window, depending on app.FlagHexaDrawer. Tests check
 * what HexaContent's grids, fields, buttons and inspector labels show, and where
 * WindowPlacement::beside puts the floating window. They also check which events close the panel:
 * its own command or close box, a file over the size limit, the volume list, or the preferences
 * sheet. Panels are deleted later, so each close is followed by flushing deferred deletes before
 * checking.
 */
#include "app/App.h"
#include "app/MyMenu.h"
#include "app/Sounds.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "hexview/HexEdit.h"
#include "hexview/HexTestFiles.h"
#include "hexview/HexaContent.h"
#include "hexview/HexaGridView.h"
#include "hexview/NumberModes.h"
#include "panels/PanelDrawer.h"
#include "panels/PanelPresentation.h"
#include "panels/PanelWindow.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/WindowPlacement.h"
#include "support/Fakes.h"
#include "support/ShownPanel.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using app::App;
using app::MyMenu;
namespace res = app::res;
using browser::MainWindow;

using namespace hexview;
using panels::PanelDrawer;
using panels::PanelWindow;

namespace {

// Text of the OptionHexa menu item, which reads Show or Hide according to whether the panel is
// open.
QString optionHexaText() { return MyMenu::instance().item("OptionHexa")->text(); }

// Runs pending deferred deletions now, so a closed panel is really gone before a test looks for
// it.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The main window's title bar and menu bar, from the top of its frame.
int headOf(const MainWindow* w) {
    const QWidget* menus = w->menuWidget();
    // Frame top to client top is the title bar; a visible menu bar adds its bottom + 1 in client
    // coordinates, and a hidden one adds nothing.
    return w->geometry().top() - w->frameGeometry().top() +
           (menus && menus->isVisible() ? menus->geometry().bottom() + 1 : 0);
}

template <class P>
P* shown(const MainWindow* w) {
    // The hexa panel of w when it is shown as a P, else null, which the checks after each close
    // rely on.
    return shownPanel<P, HexaContent>(w, &MainWindow::hexaPanel);
}

class HexaWindows : public ::testing::Test {
protected:
    void SetUp() override {
        res::forgetSounds();
        // MainWindow takes its volumes from the fixture's sampleVolumes list.
        MainWindow::setVolumeSource([this] { return volumes; });
        w = MainWindow::instance();
        w->show();
    }
    void TearDown() override {
        // The panel is closed and its deletion flushed before the main window is deleted. The
        // volume source is then reset, so no later MainWindow calls back into this fixture.
        w->hexaSwitch().close();
        flushDeletes();
        delete MainWindow::existing();
        MainWindow::setVolumeSource(nullptr);
        res::forgetSounds();
    }
    // Presses the row of `path`, a file of `dir`, as a click on it does: the
    // tree lists `dir` as its root first. The view is given what the row
    // finds, so the file must have a row.
    void clickNode(const std::string& path) {
        // ReadFolder takes the folder to list from the fake folder dialog, so dir is queued there
        // once per test.
        if (!listed_) {
            desktop.dialogs.folders.push_back(dir.path());
            w->ReadFolder();
            listed_ = true;
        }
        const browser::TreeNodePtr root = w->tree()->model()->root(0);
        ASSERT_TRUE(root);
        w->SetExpanded(root, true);
        // Expanding the root may start background work; the rows are read only once none is
        // pending, waiting up to 60 seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !w->workPending(); }, 60000));
        const std::string name = path.substr(path.rfind('/') + 1);
        for (const browser::TreeNodePtr& c : root->children) {
            if (c->ItemData.name() != name) continue;
            const QModelIndex index = w->tree()->model()->indexOf(c.get());
            w->MyTreeList->scrollTo(index);
            QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier,
                              w->MyTreeList->visualRect(index).center());
            // The click must make the window's current item this very path.
            ASSERT_TRUE(w->MyFolderItem && w->MyFolderItem->path() == path);
            return;
        }
        ADD_FAILURE() << "no row for " << name;
    }
    bool listed_ = false;

    TestDesktop desktop;
    App app;
    std::shared_ptr<const platform::VolumeList> volumes = sampleVolumes({});
    MainWindow* w = nullptr;
    hextest::Folder dir;
};

// Opening docks the drawer on the right and widens the main window by HexaContent::kWidth. With
// nothing selected there are no rows, Edit and Cancel are off, the mode reads Hexa, and all
// sixteen fields are enabled and empty. The same command closes the drawer and restores both the
// width and the menu text.
TEST_F(HexaWindows, DrawerOpensEmptyWithNothingSelectedAndClosesOnTheCommand) {
    const int widthBefore = w->width();
    w->OptionHexa_Action();
    EXPECT_TRUE(w->hexaSwitch().isOpen());
    EXPECT_EQ(optionHexaText(), "Hide hexadecimal…");
    PanelDrawer* d = shown<PanelDrawer>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(w->dockWidgetArea(d), Qt::RightDockWidgetArea);
    EXPECT_EQ(w->width(), widthBefore + HexaContent::kWidth) << "the main window grows by the drawer";
    HexaContent* h = d->content<HexaContent>();
    EXPECT_EQ(h->presenter().Rows(), 0);
    EXPECT_FALSE(h->EditBtn->isEnabled());
    EXPECT_FALSE(h->CancelBtn->isEnabled());
    EXPECT_EQ(h->ModeBtn->text(), "Hexa");
    for (HexEdit* f : h->hexEditFields) {
        EXPECT_TRUE(f->isEnabled());
        EXPECT_TRUE(f->text().isEmpty());
    }

    w->OptionHexa_Action();
    flushDeletes();
    EXPECT_FALSE(w->hexaSwitch().isOpen());
    EXPECT_EQ(optionHexaText(), "Show hexadecimal…");
    EXPECT_EQ(shown<PanelDrawer>(w), nullptr);
    EXPECT_EQ(w->width(), widthBefore);
}

// With a file already selected, opening shows it at once. Cells are addressed (row, column) from
// 1: row 2 of the 17-byte file starts at offset 16 and holds only 'B', 0x42, so its second byte
// cell is empty.
TEST_F(HexaWindows, OpeningWithANodeSelectedShowsTheFileAtOnce) {
    clickNode(dir.file("f17", std::string(16, 'A') + "B"));
    w->hexaSwitch().open();
    HexaContent* h = shown<PanelDrawer>(w)->content<HexaContent>();
    EXPECT_EQ(h->presenter().Rows(), 2);
    EXPECT_EQ(h->TheAddressList->cellText(2, 1), "00000010");
    EXPECT_EQ(h->TheByteList->cellText(2, 1), "42");
    EXPECT_EQ(h->TheByteList->cellText(2, 2), "");
    EXPECT_EQ(h->TheTextList->cellText(1, 16), "A");
    for (HexEdit* f : h->hexEditFields) EXPECT_FALSE(f->isEnabled()) << "a load disables the fields";
}

// Bytes 0 to 143 make nine rows in which each byte equals its offset. A click 5 pixels into the
// third row selects row 3, whose first byte is 32, 0x20. Down in the text grid then selects row 4,
// whose last byte is 63, 0x3F.
TEST_F(HexaWindows, AClickInAnyGridSelectsTheRowInAllAndFillsTheFields) {
    std::string bytes;
    for (int i = 0; i < 16 * 9; ++i) bytes.push_back(static_cast<char>(i));
    clickNode(dir.file("f", bytes));
    w->hexaSwitch().open();
    HexaContent* h = shown<PanelDrawer>(w)->content<HexaContent>();
    h->grab();  // lay out and paint once
    QTest::mouseClick(h->TheAddressList->viewport(), Qt::LeftButton, {}, QPoint(10, 2 * HexaGridView::kRowHeight + 5));
    EXPECT_EQ(h->presenter().selectedRow(), 3);
    EXPECT_EQ(h->hexEditFields[0]->text(), "20");
    EXPECT_TRUE(h->EditBtn->isEnabled());
    QTest::keyClick(h->TheTextList, Qt::Key_Down);
    EXPECT_EQ(h->presenter().selectedRow(), 4);
    EXPECT_EQ(h->hexEditFields[15]->text(), "3F");
}

// With FlagModify set, Edit enables the fields. In the real HexEdit, a refused G leaves "61" ('a')
// in place and plays one sound, while Shift and Ctrl+V make no sound and change nothing. F
// replaces the selected text, and the inspector shows it as 0F.
TEST_F(HexaWindows, KeyFilterInTheRealFields) {
    app.FlagModify = true;
    clickNode(dir.file("f", std::string(16, 'a')));
    w->hexaSwitch().open();
    HexaContent* h = shown<PanelDrawer>(w)->content<HexaContent>();
    h->presenter().selectRow(1);
    QTest::mouseClick(h->EditBtn, Qt::LeftButton);
    HexEdit* f0 = h->hexEditFields[0];
    ASSERT_TRUE(f0->isEnabled());
    f0->setFocus();
    f0->selectAll();
    QTest::keyClick(f0, Qt::Key_G);
    EXPECT_EQ(f0->text(), "61");
    EXPECT_EQ(desktop.sounds->played.size(), 1u);
    QTest::keyClick(f0, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(f0, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(desktop.sounds->played.size(), 1u) << "modifiers and chords are silent";
    EXPECT_EQ(f0->text(), "61");
    QTest::keyClick(f0, Qt::Key_F);
    EXPECT_EQ(f0->text(), "f");
    EXPECT_EQ(h->presenter().field(0), "f");
    EXPECT_EQ(h->HexaInfo->text(), "0F");
}

// Typing 7F into field 0 and pressing Modify writes 0x7F at offset 0; the byte cell shows "7f" as
// typed and the character cell shows chr(0x7f). The inspector keeps the typed value, no field
// keeps focus, and CurrentField stays 0, which a switch to decimal then shows as 127. Editing
// again puts focus back on field 0, and Cancel empties the inspector.
TEST_F(HexaWindows, EndingAnEditLeavesTheInspectorAndTheCurrentFieldAsTheyWere) {
    app.FlagModify = true;
    const std::string path = dir.file("f", "ABCDEFGHIJKLMNOP");
    clickNode(path);
    w->hexaSwitch().open();
    w->activateWindow();
    // The focus checks below need the main window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    HexaContent* h = shown<PanelDrawer>(w)->content<HexaContent>();
    h->presenter().selectRow(1);
    auto inspector = [h] {
        return QStringList{h->BinaryInfo->text(), h->OctalInfo->text(), h->HexaInfo->text(), h->DecimInfo->text(),
                           h->ASCInfo->text()};
    };

    QTest::mouseClick(h->EditBtn, Qt::LeftButton);
    HexEdit* f0 = h->hexEditFields[0];
    ASSERT_TRUE(f0->hasFocus());
    QTest::keyClick(f0, Qt::Key_7);
    QTest::keyClick(f0, Qt::Key_F);
    const QStringList typed = inspector();
    ASSERT_EQ(typed.mid(0, 4), (QStringList{"01111111", "0177", "7F", "127"}));
    QTest::mouseClick(h->EditBtn, Qt::LeftButton);  // Modify
    ASSERT_EQ(hextest::readAll(path),
              "\x7f"
              "BCDEFGHIJKLMNOP");
    EXPECT_EQ(h->TheByteList->cellText(1, 1), "7f") << "the byte cell as typed";
    EXPECT_EQ(h->TheTextList->cellText(1, 1), NumberModes::chr(0x7f));
    EXPECT_EQ(h->TheByteList->cellText(1, 2), "42");
    EXPECT_EQ(inspector(), typed) << "the inspector keeps what it showed";
    EXPECT_EQ(h->presenter().CurrentField, 0);
    for (HexEdit* f : h->hexEditFields) EXPECT_FALSE(f->hasFocus());
    h->chooseMode(NumberModes::Decimal);
    EXPECT_EQ(h->DecimInfo->text(), "127") << "a mode switch shows the field last chosen";

    h->chooseMode(NumberModes::Hexa);
    QTest::mouseClick(h->EditBtn, Qt::LeftButton);  // Edit again
    ASSERT_TRUE(h->hexEditFields[0]->hasFocus());
    QTest::mouseClick(h->CancelBtn, Qt::LeftButton);
    EXPECT_EQ(inspector(), QStringList(5, QString())) << "Cancel leaves the inspector empty";
    EXPECT_EQ(h->presenter().CurrentField, 0);
}

// With FlagHexaDrawer off, the panel opens as a floating window titled Display Hexa. Its frame
// must stand where beside() puts it, given the main window's frame, the screen's available area
// and the height of the main window's title and menus, and it must stay inside that area. Closing
// it by its close box closes the panel just as the menu command does.
TEST_F(HexaWindows, FloatingWindowPlacesItselfAndItsCloseBoxClosesIt) {
    app.FlagHexaDrawer = false;
    w->hexaSwitch().open();
    PanelWindow* f = shown<PanelWindow>(w);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(shown<PanelDrawer>(w), nullptr);
    EXPECT_EQ(f->windowTitle(), "Display Hexa");
    // Beside the main window by the frames, within the screen, level with it
    // where there is room, else below its title and menus.
    const QRect main = w->frameGeometry();
    const QRect area = w->screen()->availableGeometry();
    const platform::Box placed = platform::WindowPlacement::beside(
        {main.x(), main.y(), main.width(), main.height()}, f->frameGeometry().width(), f->frameGeometry().height(),
        platform::WindowPlacement::Side::Right, {area.x(), area.y(), area.width(), area.height()}, {}, headOf(w));
    EXPECT_EQ(f->frameGeometry().topLeft(), QPoint(placed.x, placed.y));
    EXPECT_TRUE(area.contains(f->frameGeometry()));
    // A title and a close box only, at a size the window manager cannot change.
    const Qt::WindowFlags flags = f->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    for (Qt::WindowType no : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags.testFlag(no)) << no;
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    f->close();  // the close box
    flushDeletes();
    EXPECT_FALSE(w->hexaSwitch().isOpen());
    EXPECT_EQ(optionHexaText(), "Show hexadecimal…");
    EXPECT_EQ(shown<PanelWindow>(w), nullptr);
}

TEST_F(HexaWindows, AFloatingWindowOpenedOnAHugeFileStandsWhereItsWholeWidthFits) {
    // Ten-digit addresses widen the view; the window is placed for the width
    // it shows the file at, not for the narrower empty view. A main window
    // as wide as the screen leaves room on neither side: the view stands
    // against the screen's right edge, which a window placed first and
    // widened afterwards would reach past.
    app.FlagHexaDrawer = false;
    // A sparse file of 10^11 bytes with "END" in its last three bytes, so its addresses need ten
    // hex digits.
    const std::int64_t size = 100'000'000'000;
    clickNode(dir.sparse("huge", size, size - 3, "END"));
    const QRect area = w->screen()->availableGeometry();
    // The main window's frame is made exactly the available width, with its left edge on the
    // area's left.
    w->resize(area.width() - (w->frameGeometry().width() - w->width()), w->height());
    w->move(area.topLeft());
    ASSERT_EQ(w->frameGeometry().left(), area.left());
    ASSERT_EQ(w->frameGeometry().right(), area.right());
    w->hexaSwitch().open();
    PanelWindow* f = shown<PanelWindow>(w);
    ASSERT_NE(f, nullptr);
    // Whatever the window's layout still has to do, done.
    QCoreApplication::sendPostedEvents();
    ASSERT_GT(f->width(), HexaContent::kWidth) << "the addresses widened it";
    const QRect main = w->frameGeometry();
    const platform::Box placed = platform::WindowPlacement::beside(
        {main.x(), main.y(), main.width(), main.height()}, f->frameGeometry().width(), f->frameGeometry().height(),
        platform::WindowPlacement::Side::Right, {area.x(), area.y(), area.width(), area.height()}, {}, headOf(w));
    // The whole frame, size included, is compared with beside()'s box computed from the final
    // width.
    EXPECT_EQ(f->frameGeometry(), QRect(placed.x, placed.y, placed.width, placed.height));
    EXPECT_TRUE(area.contains(f->frameGeometry()));
}

TEST_F(HexaWindows, AFloatingWindowWidenedByALaterFileStaysOnTheScreen) {
    // Open on a small file against the screen's right edge, then a huge one
    // is chosen: the window widens where it stands, and moves left only as
    // far as keeps it on the screen.
    app.FlagHexaDrawer = false;
    // With no size limit, the huge file is shown instead of closing the panel.
    app.FlagLimitHexa = false;
    const std::string small = dir.file("small", "abc");
    const std::string huge = dir.sparse("huge", 100'000'000'000, 0, "A");
    clickNode(small);
    const QRect area = w->screen()->availableGeometry();
    w->resize(area.width() - (w->frameGeometry().width() - w->width()), w->height());
    w->move(area.topLeft());
    w->hexaSwitch().open();
    QPointer<PanelWindow> f = shown<PanelWindow>(w);
    ASSERT_NE(f, nullptr);
    QCoreApplication::sendPostedEvents();
    const QRect before = f->frameGeometry();
    // beside() leaves kGap between the window and the screen edge.
    ASSERT_EQ(before.right(), area.right() - platform::WindowPlacement::kGap) << "against the right edge";

    clickNode(huge);
    // The selection handler is called directly, so the panel loads the newly selected file.
    w->MyTreeList_SelectionChanged();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(f.isNull()) << "no size limit closes it";
    ASSERT_GT(f->frameGeometry().width(), before.width()) << "the addresses widened it";
    EXPECT_TRUE(area.contains(f->frameGeometry()));
    EXPECT_EQ(f->frameGeometry().right(), before.right());
    EXPECT_EQ(f->frameGeometry().top(), before.top());
}

// With the limit on and SizeMaxHexa at 2, the 40- and 20-byte files are shown and the 2001-byte
// file is not. Selecting another file while editing ends the edit without writing and resets the
// view to selection 0 and top row 1. Selecting the big file closes the panel.
TEST_F(HexaWindows, NewSelectionReloadsEndsTheEditOrClosesOverTheLimit) {
    const std::string small = dir.file("small", std::string(40, 's'));
    const std::string other = dir.file("other", std::string(20, 'o'));
    const std::string big = dir.file("big", std::string(2001, 'b'));
    app.FlagLimitHexa = true;
    app.SizeMaxHexa = 2;
    clickNode(small);
    w->hexaSwitch().open();
    HexaPresenter& v = shown<PanelDrawer>(w)->content<HexaContent>()->presenter();
    // Row 3 and top row 2 are set so that the reset to 0 and 1 is visible.
    v.selectRow(3);
    v.setTopRow(2);
    v.EditBtn_Action(true);
    ASSERT_TRUE(v.FlagEdit);

    clickNode(other);
    w->MyTreeList_SelectionChanged();
    EXPECT_FALSE(v.FlagEdit);
    EXPECT_EQ(v.Rows(), 2);
    EXPECT_EQ(v.selectedRow(), 0);
    EXPECT_EQ(v.topRow(), 1);
    EXPECT_TRUE(v.gridsEnabled());
    EXPECT_EQ(hextest::readAll(small), std::string(40, 's')) << "nothing written";

    clickNode(big);
    w->MyTreeList_SelectionChanged();
    flushDeletes();
    EXPECT_FALSE(w->hexaSwitch().isOpen());
    EXPECT_EQ(shown<PanelDrawer>(w), nullptr);
}

// A load repaints the information panel's window, floating or docked: the
// window the panel stands in, which a floating panel does not share with
// the main window.
TEST_F(HexaWindows, ALoadRepaintsTheInformationPanelsOwnWindow) {
    const std::string bytes = dir.file("bytes", std::string(40, 'b'));
    // Runs once floating and once docked, each time with both panels opened fresh and closed at
    // the end.
    for (const bool drawer : {false, true}) {
        SCOPED_TRACE(drawer ? "drawer" : "floating");
        app.FlagInfoDrawer = app.FlagHexaDrawer = drawer;
        clickNode(bytes);
        w->infosSwitch().open();
        w->hexaSwitch().open();
        ASSERT_NE(w->infosPanel(), nullptr);
        QWidget* infosWindow = w->infosPanel()->content()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(infosWindow));
        // A short wait lets the paints from opening finish before counting starts.
        QTest::qWait(50);
        // Counts paint events of every widget whose window is the information panel's. It is
        // installed on the application so all widgets are seen, and it returns false so no event
        // is swallowed.
        struct PaintCount : QObject {
            QWidget* window = nullptr;
            int paints = 0;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == window)
                    ++paints;
                return false;
            }
        } count;
        count.window = infosWindow;
        qApp->installEventFilter(&count);
        // showItem is given the tree's current selection again, reloading the same file.
        w->hexaSwitch().showItem(w->tree()->selection().resolveCurrent());
        QTest::qWait(50);
        qApp->removeEventFilter(&count);
        EXPECT_GT(count.paints, 0) << "the information panel was not repainted";
        w->hexaSwitch().close();
        w->infosSwitch().close();
        flushDeletes();
    }
}

// Reading the volume list closes the hexa panel.
TEST_F(HexaWindows, VolumeListClosesTheView) {
    w->hexaSwitch().open();
    w->ReadVolumes();
    flushDeletes();
    EXPECT_FALSE(w->hexaSwitch().isOpen());
    EXPECT_EQ(shown<PanelDrawer>(w), nullptr);
}

// Rows = (size + 15) / 16 = 6,250,000,000. The last row starts at offset size - 16 =
// 99,999,999,984, which is 174876E7F0 in ten hex digits. "END" fills its bytes 13 to 15, so byte 0
// is zero and shows '.', and text column 14 is 'E'. End selects that row, filling fields 13 and 15
// with 45 and 44.
TEST_F(HexaWindows, HugeSparseFileShowsItsLastRowsWithLongAddresses) {
    const std::int64_t size = 100'000'000'000;
    clickNode(dir.sparse("huge", size, size - 3, "END"));
    w->hexaSwitch().open();
    HexaContent* h = shown<PanelDrawer>(w)->content<HexaContent>();
    h->grab();
    HexaPresenter& v = h->presenter();
    EXPECT_EQ(v.Rows(), (size + 15) / 16);
    // setTopRow clamps past-the-end values to maxTopRow.
    v.setTopRow(v.Rows());
    EXPECT_EQ(v.topRow(), v.maxTopRow());
    h->grab();
    EXPECT_EQ(h->TheAddressList->cellText(v.Rows(), 1), "174876E7F0");
    EXPECT_EQ(h->TheTextList->cellText(v.Rows(), 1), ".");
    EXPECT_EQ(h->TheTextList->cellText(v.Rows(), 14), "E");
    EXPECT_GT(h->TheAddressList->width(), 70) << "ten digits get the room they need";
    QTest::keyClick(h->TheByteList, Qt::Key_End);
    EXPECT_EQ(v.selectedRow(), v.Rows());
    EXPECT_EQ(h->hexEditFields[13]->text(), "45");
    EXPECT_EQ(h->hexEditFields[15]->text(), "44");
}

}  // namespace

namespace {

// whenModal runs the callback once the PrefsWindow dialog is shown. The callback records whether
// the hexa panel was still open at that moment and then rejects the dialog, so DisplayPrefs must
// have closed the panel first.
TEST_F(HexaWindows, PreferencesSheetOpensOnlyAfterTheViewClosed) {
    w->hexaSwitch().open();
    // Starts true, so a callback that never runs also fails the check.
    bool openUnderSheet = true;
    whenModal("PrefsWindow", [&](QWidget* sheet) {
        openUnderSheet = w->hexaSwitch().isOpen() || shown<PanelDrawer>(w) != nullptr;
        static_cast<QDialog*>(sheet)->reject();
    });
    w->DisplayPrefs();
    EXPECT_FALSE(openUnderSheet);
    EXPECT_EQ(optionHexaText(), "Show hexadecimal…");
}

}  // namespace
