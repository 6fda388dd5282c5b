// A window's control table builds its controls where the rows say, inside
// what holds them, and a table that cannot be read as the order of creation
// is refused before anything is built.
#include "platform/qt/ControlSet.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <stdexcept>

using namespace platform;
using enum ControlKind;
using enum ControlFlag;

namespace {

enum Id : int { Panel, Page, Group, Box, Caption, Menu, Own1, Button };
constexpr const char* kRows[] = {"one", "two"};
constexpr ControlRow kTable[] = {
    {Panel, TabPanel, "Panel", kOnWindow, {10, 20, 300, 200}},
    {Page, TabPage, "", Panel, {12, 46}, "First"},
    {Group, GroupBox, "Group", Page, {40, 100, 200, 80}, "Group"},
    {Box, CheckBox, "Box", Group, {52, 120, 100, 20}, "Tick", {}, {}, Checked | Disabled},
    {Caption,
     Label,
     "Caption",
     kOnWindow,
     {5, 230, 90, 16},
     "Text",
     {},
     {.pixels = 11, .bold = true},
     Hidden,
     Qt::AlignRight},
    {Menu, PopupMenu, "Menu", kOnWindow, {100, 230, 90, 22}, nullptr, kRows},
    {Own1, Own, "Own1", kOnWindow, {200, 230, 20, 20}, "", {}, {}, {}, {}, 7},
    {Button, PushButton, "Button", kOnWindow, {230, 230, 60, 22}, "Go", {}, {}, DefaultButton},
};
static_assert(isInCreationOrder(kTable));

}  // namespace

TEST(ControlSet, BuildsEachRowWhereItsTableSaysInsideWhatHoldsIt) {
    QWidget window;
    int made = 0;
    const ControlSet c = ControlSet::build(&window, kTable, [&made](const ControlRow& row, QWidget* holder) {
        ++made;
        EXPECT_EQ(row.id, Own1);
        return new QLabel(holder);
    });
    EXPECT_EQ(made, 1);

    auto* panel = c.get<QTabWidget>(Panel);
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->geometry(), QRect(10, 20, 300, 200));
    ASSERT_EQ(panel->count(), 1);
    EXPECT_EQ(panel->widget(0), c.at(Page));
    EXPECT_EQ(panel->tabText(0), "First");

    // Window coordinates in the table; each control placed relative to its holder.
    auto* group = c.get<QGroupBox>(Group);
    EXPECT_EQ(group->parentWidget(), c.at(Page));
    EXPECT_EQ(group->geometry(), QRect(28, 54, 200, 80));
    auto* box = c.get<QCheckBox>(Box);
    EXPECT_EQ(box->parentWidget(), group);
    EXPECT_EQ(box->geometry(), QRect(12, 20, 100, 20));
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->objectName(), "Box");

    auto* caption = c.get<QLabel>(Caption);
    EXPECT_EQ(caption->text(), "Text");
    EXPECT_EQ(caption->font().pixelSize(), 11);
    EXPECT_TRUE(caption->font().bold());
    EXPECT_TRUE(caption->isHidden());
    EXPECT_EQ(caption->alignment(), Qt::AlignRight);

    auto* menu = c.get<QComboBox>(Menu);
    ASSERT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->itemText(1), "two");
    EXPECT_EQ(menu->currentIndex(), 0);

    EXPECT_EQ(c.at(Own1)->objectName(), "Own1");
    EXPECT_EQ(c.at(Own1)->geometry(), QRect(200, 230, 20, 20));
    EXPECT_EQ(c.at(Own1)->property("index").toInt(), 7);
    EXPECT_TRUE(c.get<QPushButton>(Button)->isDefault());
    EXPECT_TRUE(c.at(Page)->objectName().isEmpty()) << "a row without a name leaves the control unnamed";
}

TEST(ControlSet, RefusesATableItCannotBuildInOrder) {
    struct Case {
        const char* what;
        std::vector<ControlRow> rows;
    };
    const Case cases[] = {
        {"ids out of order", {{1, Label, "A", kOnWindow, {}}, {0, Label, "B", kOnWindow, {}}}},
        {"held by a later row", {{0, Label, "A", 1, {}}, {1, GroupBox, "B", kOnWindow, {}}}},
        {"held by itself", {{0, GroupBox, "A", 0, {}}}},
        {"a tab page outside a tab panel", {{0, GroupBox, "A", kOnWindow, {}}, {1, TabPage, "B", 0, {}}}},
        {"an own control with nothing to make it", {{0, Own, "A", kOnWindow, {}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QWidget window;
        EXPECT_THROW(ControlSet::build(&window, k.rows), std::logic_error);
    }
}
