// A window's control table builds its controls where the rows say, inside
// what holds them, and a table that cannot be read as the order of creation
// is refused before anything is built. The rows stay where the table says
// afterwards: they follow a resized holder as their flags say, and labels
// that fit a text known at run time grow from the table's places each time.
#include "platform/qt/ControlSet.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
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

TEST(ControlSet, GivesATextItsInkSizeAndShade) {
    const ControlRow rows[] = {
        {0, Label, "Inked", kOnWindow, {0, 0, 50, 20}, "a", {}, {.ink = qRgb(0x40, 0x00, 0x80)}},
        {1, Label, "Small", kOnWindow, {0, 20, 50, 20}, "b", {}, {.points = 10, .scale = 0.5}, Faint},
        {2, Label, "Plain", kOnWindow, {0, 40, 50, 20}, "c"},
    };
    QWidget window;
    const ControlSet c = ControlSet::build(&window, rows);
    EXPECT_EQ(c.at(0)->palette().color(QPalette::WindowText), QColor(0x40, 0x00, 0x80));
    EXPECT_EQ(c.at(1)->font().pointSizeF(), 5.0) << "a part of the size the row would have";
    EXPECT_EQ(c.at(1)->foregroundRole(), QPalette::PlaceholderText);
    EXPECT_EQ(c.at(2)->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText))
        << "no ink: the palette's";
    EXPECT_EQ(c.at(2)->foregroundRole(), QPalette::WindowText);
}

namespace {

// A window of 200 x 100 with a group box that takes the room it is given;
// inside it, a field that widens and a note that keeps to its bottom right
// corner; on the window, a button that keeps to the right and a caption
// that stays where it is.
enum FollowId : int { FGroup, FField, FNote, FButton, FCaption };
constexpr ControlRow kFollowing[] = {
    {FGroup, GroupBox, "Group", kOnWindow, {10, 10, 150, 80}, "G", {}, {}, GrowsWide | GrowsHigh},
    {FField, TextField, "Field", FGroup, {20, 30, 100, 20}, "", {}, {}, GrowsWide},
    {FNote, Label, "Note", FGroup, {110, 60, 40, 20}, "n", {}, {}, StaysRight | StaysBottom},
    {FButton, PushButton, "Button", kOnWindow, {165, 10, 30, 20}, "B", {}, {}, StaysRight},
    {FCaption, Label, "Caption", kOnWindow, {165, 40, 30, 20}, "c"},
};
static_assert(isInCreationOrder(kFollowing));

}  // namespace

// Whether the window is resized by the program before it shows (no resize
// event comes then) or by the person while it shows, each row follows as
// its flags say, and a window back at its first size shows the table's
// places exactly.
TEST(ControlSet, RowsFollowTheirHolderAsTheirFlagsSay) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "resized while shown" : "resized before it shows");
        QWidget window;
        window.resize(200, 100);
        const ControlSet c = ControlSet::build(&window, kFollowing);
        if (shown) window.show();
        const auto resize = [&](QSize size) {
            if (shown) window.resize(size);
            else
                c.resizeWindow(size);
        };
        resize(QSize(260, 130));
        EXPECT_EQ(c.at(FGroup)->geometry(), QRect(10, 10, 210, 110));
        EXPECT_EQ(c.at(FField)->geometry(), QRect(10, 20, 160, 20)) << "inside the group, widened";
        EXPECT_EQ(c.at(FNote)->geometry(), QRect(160, 80, 40, 20)) << "inside the group, at its corner";
        EXPECT_EQ(c.at(FButton)->geometry(), QRect(225, 10, 30, 20));
        EXPECT_EQ(c.at(FCaption)->geometry(), QRect(165, 40, 30, 20));

        resize(QSize(200, 100));
        for (const ControlRow& r : kFollowing) {
            const QPoint origin = r.parent == kOnWindow
                                      ? QPoint()
                                      : QPoint(kFollowing[r.parent].place.left, kFollowing[r.parent].place.top);
            EXPECT_EQ(c.at(r.id)->geometry(),
                      QRect(r.place.left - origin.x(), r.place.top - origin.y(), r.place.width, r.place.height))
                << r.name;
        }
    }
}

namespace {

// A fixed window of 300 x 200: a picture on the left; a right-aligned
// caption that may grow left to x = 70 and its value, which wraps; under
// them a placard holding a notice that wraps, and a button at the bottom.
enum FitId : int { Pict, Caption2, Value, Board, Notice, Go };
constexpr ControlRow kFitting[] = {
    {Pict, Picture, "Pict", kOnWindow, {10, 10, 50, 120}},
    {Caption2,
     Label,
     "Caption",
     kOnWindow,
     {100, 10, 60, 20},
     "",
     {},
     {},
     FitsText,
     Qt::AlignRight | Qt::AlignTop,
     -1,
     70},
    {Value, Label, "Value", kOnWindow, {170, 10, 110, 20}, "", {}, {}, WordWrap | FitsText},
    {Board, Placard, "Board", kOnWindow, {70, 60, 210, 50}},
    {Notice, Label, "Notice", Board, {80, 65, 190, 40}, "", {}, {}, WordWrap | FitsText},
    {Go, PushButton, "Go", kOnWindow, {200, 150, 80, 20}, "Go"},
};
static_assert(isInCreationOrder(kFitting));

// The height the label's text takes at its width.
int linesHeight(const QLabel* l) {
    const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect room = l->contentsRect();
    return l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, l->text()).height() +
           (l->height() - room.height());
}

QString words(int n) {
    QStringList w;
    for (int i = 0; i < n; ++i) w << "word" + QString::number(i);
    return w.join(' ');
}

// What a fitted label draws of its text: the whole, every character of it
// within the label, or a part cut short with "…" and the whole in its
// tooltip. Never a part alone.
std::string drawnWhole(const QLabel* l, const QString& whole) {
    const QString text = l->text();
    const QString mark = QString(whole).replace(QChar(0x9C), QChar(0xFFFD));
    if (text.contains(QChar(0x9C)) || l->toolTip().contains(QChar(0x9C)))
        return "U+009C drawn as the separator of variants of which only one is drawn";
    if (!l->toolTip().isEmpty()) {
        if (!text.endsWith(QChar(0x2026))) return "cut short without an ellipsis";
        if (l->toolTip() != mark) return "its tooltip is not the whole text";
        return {};
    }
    if (text != mark) return "text changed";
    const int flags = int(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextLongestVariant;
    const QRect room = l->contentsRect();
    const QRect needed = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
    if (needed.width() > room.width() || needed.height() > room.height())
        return QString("needs %1 x %2, has %3 x %4")
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height())
            .toStdString();
    return {};
}

}  // namespace

// A text the window cannot hold whole, in each kind of fitted label: a
// caption that grows to its left, a value that grows the window, a notice
// inside a holder that keeps its width. U+009C (a character Qt takes as the
// separator of a text's length variants, drawing the first that fits) made
// each one take its first short variant as fitting and drop the rest.
TEST(ControlSet, FittedTextsAreDrawnWholeOrCutWithAnEllipsis) {
    const QChar st(0x9C);
    const QString runs = "abc" + QString(st) + QString(47, 'b') + st + QString(42, 'c') + st + QString(1680, 'd');
    const struct {
        FitId id;
        QString text;
    } cases[] = {
        {Caption2, runs},
        {Caption2, "A caption far far far too long for its reach"},
        {Value, runs},
        {Value, "3 Jan " + QString(47, 'b') + " " + QString(42, 'c') + st + QString(1680, 'd')},
        {Notice, runs},
        {Notice, "a notice with " + QString(300, 'W')},
        {Notice, words(8) + st + words(200)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(int(k.id)) + " " + k.text.left(50).toStdString());
        QWidget window;
        window.setFixedSize(300, 200);
        const ControlSet c = ControlSet::build(&window, kFitting);
        auto* l = c.get<QLabel>(k.id);
        l->setText(k.text);
        c.fitTexts();
        EXPECT_EQ(drawnWhole(l, k.text), "");
        EXPECT_LE(window.width(), window.screen()->availableGeometry().width());
        EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(c.at(Go)->geometry()));
        // Fitted again, the same.
        c.fitTexts();
        EXPECT_EQ(drawnWhole(l, k.text), "") << "fitted again";
    }
}

// Texts known only at run time: each fitted label grows to its text, what
// lies under it goes down by as much, its holder and the window grow, and
// fitting again after the texts changed starts over from the table.
TEST(ControlSet, FittedTextsGrowTheirRowsAndPushWhatLiesUnder) {
    QWidget window;
    window.setFixedSize(300, 200);
    const ControlSet c = ControlSet::build(&window, kFitting);
    auto* caption = c.get<QLabel>(Caption2);
    auto* value = c.get<QLabel>(Value);
    auto* notice = c.get<QLabel>(Notice);

    caption->setText("A caption far too long");
    value->setText(words(12));
    notice->setText(words(30));
    c.fitTexts();
    const int valueGrowth = value->height() - 20, noticeGrowth = notice->height() - 40;
    ASSERT_GT(valueGrowth, 0) << "twelve words wrap in 110 px";
    ASSERT_GT(noticeGrowth, 0) << "thirty words need more than two lines";
    EXPECT_EQ(value->height(), linesHeight(value));
    EXPECT_EQ(notice->height(), linesHeight(notice));
    EXPECT_EQ(caption->geometry().right(), 159) << "a right-aligned caption grows to its left";
    EXPECT_EQ(caption->x(), 70) << "as far as its reach";
    EXPECT_EQ(c.at(Pict)->geometry(), QRect(10, 10, 50, 120)) << "beside what grew: unmoved";
    EXPECT_EQ(c.at(Board)->geometry(), QRect(70, 60 + valueGrowth, 210, 50 + noticeGrowth));
    EXPECT_EQ(notice->pos(), QPoint(10, 5)) << "inside its holder, where it was";
    EXPECT_EQ(c.at(Go)->geometry(), QRect(200, 150 + valueGrowth + noticeGrowth, 80, 20));
    EXPECT_EQ(window.size(), QSize(300, 200 + valueGrowth + noticeGrowth));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "a fixed window stays fixed";

    // A run with no place to break: one line cut short, whole in its tooltip.
    const QString run(4000, QChar('W'));
    value->setText(run);
    notice->setText("short");
    caption->setText("Cap");
    c.fitTexts();
    EXPECT_FALSE(value->wordWrap());
    EXPECT_TRUE(value->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(value->toolTip(), run);
    EXPECT_LE(window.width(), window.screen()->availableGeometry().width());
    EXPECT_EQ(window.width(), value->geometry().right() + 1 + 20) << "its distance to the window's edge kept";
    EXPECT_EQ(window.height(), 200);
    const QString cut = value->text();
    c.fitTexts();
    EXPECT_EQ(value->toolTip(), run) << "fitted again, the text cut short is taken whole";
    EXPECT_EQ(value->text(), cut);

    // Fitted again with short texts: the table's places and the window's first size.
    value->setText("v");
    c.fitTexts();
    EXPECT_TRUE(value->wordWrap());
    EXPECT_TRUE(value->toolTip().isEmpty());
    for (const ControlRow& r : kFitting) {
        if (r.parent != kOnWindow) continue;
        EXPECT_EQ(c.at(r.id)->geometry(), QRect(r.place.left, r.place.top, r.place.width, r.place.height)) << r.name;
    }
    EXPECT_EQ(notice->geometry(), QRect(10, 5, 190, 40));
    EXPECT_EQ(window.size(), QSize(300, 200));
}

// A place as a person reads it, in a failure's message.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

// A table drawn for a font with a 12 px line, shown in a 20 px font.
enum LineId : int { Roomy, Field1, Above, Name, NameValue, Field2, Wide, Tight, TightNext };
constexpr ControlFont kLarge{.pixels = 20};
constexpr ControlRow kLines[] = {
    // Room under it: it grows down in place.
    {Roomy, Label, "Roomy", kOnWindow, {10, 10, 100, 12}, "Roomy", {}, kLarge, {}, Qt::AlignLeft | Qt::AlignTop},
    {Field1, TextField, "Field1", kOnWindow, {10, 60, 200, 22}},
    // A caption and its value between two controls: no room, so they push.
    {Above, PushButton, "Above", kOnWindow, {10, 88, 80, 12}, "Go", {}, {.pixels = 8}},
    {Name, Label, "Name", kOnWindow, {10, 100, 60, 12}, "Nm :", {}, kLarge, {}, Qt::AlignRight | Qt::AlignVCenter},
    {NameValue, Label, "NameValue", kOnWindow, {80, 100, 150, 12}, "", {}, kLarge},
    {Field2, TextField, "Field2", kOnWindow, {10, 112, 200, 22}},
    // Texts wider than their places: one with room on its left, one with
    // none on either side.
    {Wide, Label, "Wide", kOnWindow, {230, 10, 30, 30}, "Wide text", {}, kLarge, {}, Qt::AlignRight | Qt::AlignTop},
    {Tight, Label, "Tight", kOnWindow, {220, 60, 30, 30}, "Tight text", {}, kLarge, {}, Qt::AlignLeft | Qt::AlignTop},
    {TightNext, TextField, "TightNext", kOnWindow, {250, 60, 40, 22}},
};
static_assert(isInCreationOrder(kLines));

}  // namespace

// A desktop's font with a taller line than the table was drawn for: each
// label grows to it, into the room around it where there is some, else
// pushing what lies under it and the window; a caption and its value stay
// level; the window's own sizes are taken as the table's.
TEST(ControlSet, LabelsGrowToTheirFontsLine) {
    QWidget window;
    window.setFixedSize(300, 200);
    const ControlSet c = ControlSet::build(&window, kLines);
    QFont large = window.font();
    large.setPixelSize(20);
    const QFontMetrics fm(large);
    // As the label lays its text out, with its alignment.
    auto missingFor = [&fm](const char* text, Qt::Alignment align) {
        return std::max(fm.height(), fm.boundingRect(QRect(0, 0, 1000, 1000), int(align), text).height()) - 12;
    };
    const int missing = missingFor("Roomy", Qt::AlignLeft | Qt::AlignTop);
    ASSERT_GT(missing, 0);
    ASSERT_LT(missing, 38) << "the room under the first label";

    EXPECT_EQ(c.at(Roomy)->geometry(), QRect(10, 10, 100, 12 + missing));
    EXPECT_EQ(c.at(Field1)->geometry(), QRect(10, 60, 200, 22)) << "room enough: unmoved";
    const int pushed = missingFor("Nm :", Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(c.at(Above)->geometry(), QRect(10, 88, 80, 12));
    EXPECT_EQ(c.at(Name)->geometry(), QRect(10, 100, 60, 12 + pushed));
    EXPECT_EQ(c.at(NameValue)->geometry(), QRect(80, 100, 150, 12 + pushed)) << "level with its caption";
    EXPECT_EQ(c.at(Field2)->geometry(), QRect(10, 112 + pushed, 200, 22)) << "pushed down";
    EXPECT_EQ(window.size(), QSize(300, 200 + pushed));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "a fixed window stays fixed";

    const int wide = fm.boundingRect("Wide text").width();
    EXPECT_EQ(c.at(Wide)->geometry(), QRect(260 - wide, 10, wide, 30)) << "widened to its left";
    EXPECT_EQ(c.at(Tight)->geometry(), QRect(220, 60, 30, 30)) << "no room: as the table says";

    c.resizeWindow(QSize(320, 200));
    EXPECT_EQ(window.size(), QSize(320, 200 + pushed)) << "a size in the table's terms";
    EXPECT_EQ(c.at(Field2)->geometry(), QRect(10, 112 + pushed, 200, 22));
    c.fitTexts();
    EXPECT_EQ(window.size(), QSize(300, 200 + pushed)) << "fitting the texts keeps the lines' growth";
    EXPECT_EQ(c.at(Name)->geometry(), QRect(10, 100, 60, 12 + pushed));
    EXPECT_EQ(c.at(Field2)->geometry(), QRect(10, 112 + pushed, 200, 22));
}
