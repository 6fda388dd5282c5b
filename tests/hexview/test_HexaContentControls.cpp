// The hexadecimal view builds the controls it always had, in the same
// places, with the same texts and first states, and shows its table as it
// is: nothing places a row but the table.
#include "hexview/HexTestFiles.h"
#include "hexview/HexaContent.h"
#include "hexview/HexaGridView.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "support/Fakes.h"
#include "support/TextFit.h"
#include "support/WidgetTree.h"

#include <gtest/gtest.h>
#include <QPushButton>

#include <stdexcept>
#include <vector>

TEST(HexaContentControls, TheViewHoldsItsControlsWhereTheyAlwaysWere) {
    TestDesktop desktop;
    hexview::HexaContent view;
    const std::string built = widgettree::dump(&view);
    EXPECT_EQ(built, widgettree::recorded(VANTOREL_TEST_DATA, "HexaContent.controls", built));
}

// A place as a person reads it, in a failure's message.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

using platform::ControlRow;

// The place of a row in the view's coordinates.
QRect placeOf(const ControlRow& row) { return {row.place.left, row.place.top, row.place.width, row.place.height}; }

const ControlRow& rowNamed(std::span<const ControlRow> rows, const char* name) {
    for (const ControlRow& r : rows)
        if (std::string(r.name) == name) return r;
    throw std::logic_error(std::string("no row ") + name);
}

}  // namespace

// The table is what the view shows: a grid moved or resized in the table
// stands there, for short addresses and after a file whose addresses need
// more than 8 digits widened the view, the address grid and the view
// growing by the same width, the grids on its right moving by it.
TEST(HexaContentControls, AChangeToTheTableIsWhatTheViewShows) {
    TestDesktop desktop;
    hextest::Folder dir;
    std::vector<ControlRow> rows(hexview::HexaContent::controls().begin(), hexview::HexaContent::controls().end());
    for (ControlRow& r : rows) {
        const std::string name = r.name;
        if (name == "TheAddressList") r.place = {4, 10, 74, 186};
        if (name == "TheByteList") r.place = {80, 10, 256, 186};
        if (name == "TheTextList") r.place = {338, 10, 152, 186};
    }
    hexview::HexaContent view(rows, {}, nullptr);
    const int width = view.width();
    for (const char* name : {"TheAddressList", "TheByteList", "TheTextList"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(view.findChild<QWidget*>(name)->geometry(), placeOf(rowNamed(rows, name)));
    }

    view.presenter().DisplayHexa(
        platform::HeldItem::byPath(platform::FolderItem(dir.sparse("wide", std::int64_t{5} << 30))));
    const int grown = view.width() - width;
    ASSERT_GT(grown, 0) << "addresses of 9 digits widen the view";
    EXPECT_EQ(view.TheAddressList->geometry(), placeOf(rowNamed(rows, "TheAddressList")).adjusted(0, 0, grown, 0));
    EXPECT_EQ(view.TheByteList->geometry(), placeOf(rowNamed(rows, "TheByteList")).translated(grown, 0));
    EXPECT_EQ(view.TheTextList->geometry(), placeOf(rowNamed(rows, "TheTextList")).translated(grown, 0));
    EXPECT_EQ(view.EditBtn->geometry(), placeOf(rowNamed(rows, "EditBtn"))) << "the rest keeps its place";

    view.presenter().DisplayHexa(platform::HeldItem::byPath(platform::FolderItem(dir.file("short", "abc"))));
    EXPECT_EQ(view.width(), width) << "short addresses again";
    EXPECT_EQ(view.TheTextList->geometry(), placeOf(rowNamed(rows, "TheTextList")));
}

// In each desktop's font every caption shows whole, and nothing lies over
// another control.
TEST(HexaContentControls, EveryTextFitsItsPlace) {
    TestDesktop desktop;
    hexview::HexaContent view;
    EXPECT_EQ(textfit::faults(&view), std::vector<std::string>{});
}
