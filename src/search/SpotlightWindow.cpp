/*
 * Builds the search sheet from a table of control rows and keeps one shared instance of it.
 * instance() creates the sheet and clears the parenthesis flags through Event_Open. Ticking a
 * row's box enables that row and the next row's box, and each parenthesis click flips its flag and
 * its colour. OK refuses unless as many parentheses open as close, then hides with Validate set,
 * which ends ShowModal. The caller then reads criteria() and calls Close().
 */
#include "search/SpotlightWindow.h"

#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

#include "app/Pictures.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/ControlSet.h"
#include "search/ParenLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace search {

namespace {

// Becomes null when the sheet is deleted or closed, so instance() then builds a new one.
QPointer<SpotlightWindow> g_sheet;

// The sheet's controls in the order they are created: the title and the
// picture, the two groups, each row's controls from left to right (rows 0 to
// 2 of "Description", then the date row), the visibility choice, the case
// option and the exit buttons. Every row's controls sit on the sheet, over
// its group; pop-up menus and fields are 22 high, the height the system's
// font needs, and the parentheses start 4 above their row.
namespace sheet {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

// Each table row carries its id, and the table lists the rows in this order.
enum Id : int {
    StaticText1,
    MyPict,
    GroupBox1,
    GroupBox2,
    ActCB0,
    ParIn0,
    TypeMenu0,
    CondMenu0,
    LabelEdit0,
    ParOut0,
    ActCB1,
    LinkMenu1,
    ParIn1,
    TypeMenu1,
    CondMenu1,
    LabelEdit1,
    ParOut1,
    ActCB2,
    LinkMenu2,
    ParIn2,
    TypeMenu2,
    CondMenu2,
    LabelEdit2,
    ParOut2,
    ActCB3,
    LinkMenu3,
    ParIn3,
    TypeMenu3,
    CondMenu3,
    LabelDateEDit,
    ParOut3,
    InvisibleMenu,
    CaseCB,
    ExitBtn0,
    ExitBtn1,
};

constexpr const char* kLinks[] = {"And", "Or"};
// Same order as QueryBuilder's attribute table, since the menu index goes straight into the query.
constexpr const char* kAttributes[] = {"Name", "Size", "Content", "Type", "Creator"};
// Index i is the op that build() reads: 3 begins with, 4 ends with, 5 contains.
constexpr const char* kOperators[] = {"=", "<", ">", "[…", "…]", "[…]"};
constexpr const char* kDateAttributes[] = {"Creation", "Modification", "Last use"};
// Only the chosen item's text reaches the query, and GetCommandDate turns anything but > and <
// into >=.
constexpr const char* kDateOperators[] = {"=", ">", "<"};
// The same texts GetCommandDate recognises as keywords, in any case; anything else typed must
// parse as a date.
constexpr const char* kDateWords[] = {"Today", "Yesterday", "This week", "This month", "This year"};
// The item index is SearchCriteria::visibility: 0 visible, 1 invisible, 2 both.
constexpr const char* kVisibilities[] = {"Visible items", "Invisible items", "Visible and invisible items"};

constexpr platform::ControlFont kBold{.bold = true};
constexpr platform::ControlFont kGroupCaption{.points = 10};

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {StaticText1, Label, "StaticText1", kOnWindow, {20, 14, 110, 20}, "Searching for…", {}, kBold},
    {MyPict, Picture, "MyPict", kOnWindow, {574, 14, 64, 64}},
    {GroupBox1, GroupBox, "GroupBox1", kOnWindow, {20, 65, 542, 149}, "Description", {}, kGroupCaption},
    {GroupBox2, GroupBox, "GroupBox2", kOnWindow, {20, 226, 542, 86}, "Date", {}, kGroupCaption},
    // Row 0, top 101: no link; its closing parenthesis is never shown.
    {ActCB0, CheckBox, "ActCB0", kOnWindow, {35, 101, 22, 22}, nullptr, {}, {}, Checked},
    {ParIn0, Own, "ParIn0", kOnWindow, {156, 97, 25, 30}, "("},
    {TypeMenu0, PopupMenu, "TypeMenu0", kOnWindow, {185, 101, 96, 22}, nullptr, kAttributes},
    {CondMenu0, PopupMenu, "CondMenu0", kOnWindow, {292, 101, 60, 22}, nullptr, kOperators},
    {LabelEdit0, TextField, "LabelEdit0", kOnWindow, {370, 101, 150, 22}},
    {ParOut0, Own, "ParOut0", kOnWindow, {526, 97, 25, 30}, ")", {}, {}, Hidden},
    // Row 1, top 136: its box enabled, unticked.
    {ActCB1, CheckBox, "ActCB1", kOnWindow, {35, 136, 22, 22}},
    {LinkMenu1, PopupMenu, "LinkMenu1", kOnWindow, {69, 136, 69, 22}, nullptr, kLinks, {}, Disabled},
    {ParIn1, Own, "ParIn1", kOnWindow, {156, 132, 25, 30}, "(", {}, {}, Disabled},
    {TypeMenu1, PopupMenu, "TypeMenu1", kOnWindow, {185, 136, 96, 22}, nullptr, kAttributes, {}, Disabled},
    {CondMenu1, PopupMenu, "CondMenu1", kOnWindow, {292, 136, 60, 22}, nullptr, kOperators, {}, Disabled},
    {LabelEdit1, TextField, "LabelEdit1", kOnWindow, {370, 136, 150, 22}, nullptr, {}, {}, Disabled},
    {ParOut1, Own, "ParOut1", kOnWindow, {526, 132, 25, 30}, ")", {}, {}, Disabled},
    // Row 2, top 170: its box disabled until row 1 is ticked.
    {ActCB2, CheckBox, "ActCB2", kOnWindow, {35, 170, 22, 22}, nullptr, {}, {}, Disabled},
    {LinkMenu2, PopupMenu, "LinkMenu2", kOnWindow, {69, 170, 69, 22}, nullptr, kLinks, {}, Disabled},
    {ParIn2, Own, "ParIn2", kOnWindow, {156, 166, 25, 30}, "(", {}, {}, Disabled},
    {TypeMenu2, PopupMenu, "TypeMenu2", kOnWindow, {185, 170, 96, 22}, nullptr, kAttributes, {}, Disabled},
    {CondMenu2, PopupMenu, "CondMenu2", kOnWindow, {292, 170, 60, 22}, nullptr, kOperators, {}, Disabled},
    {LabelEdit2, TextField, "LabelEdit2", kOnWindow, {370, 170, 150, 22}, nullptr, {}, {}, Disabled},
    {ParOut2, Own, "ParOut2", kOnWindow, {526, 166, 25, 30}, ")", {}, {}, Disabled},
    // The date row, top 266: its opening parenthesis is never shown.
    {ActCB3, CheckBox, "ActCB3", kOnWindow, {35, 266, 22, 22}},
    {LinkMenu3, PopupMenu, "LinkMenu3", kOnWindow, {69, 266, 69, 22}, nullptr, kLinks, {}, Disabled},
    {ParIn3, Own, "ParIn3", kOnWindow, {156, 262, 25, 30}, "(", {}, {}, Disabled | Hidden},
    {TypeMenu3, PopupMenu, "TypeMenu3", kOnWindow, {185, 266, 96, 22}, nullptr, kDateAttributes, {}, Disabled},
    {CondMenu3, PopupMenu, "CondMenu3", kOnWindow, {292, 266, 60, 22}, nullptr, kDateOperators, {}, Disabled},
    {LabelDateEDit, ComboField, "LabelDateEDit", kOnWindow, {370, 266, 150, 22}, nullptr, kDateWords, {}, Disabled},
    {ParOut3, Own, "ParOut3", kOnWindow, {526, 262, 25, 30}, ")", {}, {}, Disabled},
    // Below the groups
    {InvisibleMenu, PopupMenu, "InvisibleMenu", kOnWindow, {20, 324, 217, 22}, nullptr, kVisibilities},
    {CaseCB, CheckBox, "CaseCB", kOnWindow, {418, 324, 133, 22}, "Case insensitive", {}, {}, Checked},
    {ExitBtn0, PushButton, "ExitBtn0", kOnWindow, {35, 387, 80, 20}, "Cancel", {}, {}, NotAutoDefault},
    {ExitBtn1, PushButton, "ExitBtn1", kOnWindow, {434, 387, 80, 20}, "OK", {}, {}, DefaultButton},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace sheet

}  // namespace

// Event_Open runs only when a new sheet is made, so a sheet reused without Close() keeps its
// parenthesis flags.
SpotlightWindow* SpotlightWindow::instance(QWidget* parent) {
    if (!g_sheet) {
        g_sheet = new SpotlightWindow(parent);
        g_sheet->Event_Open();
    }
    return g_sheet;
}

SpotlightWindow* SpotlightWindow::existing() { return g_sheet; }

SpotlightWindow::SpotlightWindow(QWidget* parent)
    : QDialog(parent, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Sheet)) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Sheet);
    setObjectName("SpotlightWindow");
    setWindowTitle("Vantorel");
    setFixedSize(658, 427);
    // Without a parent there is no window to be modal to, so the whole application is blocked
    // instead.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    buildControls();
}

void SpotlightWindow::buildControls() {
    using namespace sheet;
    const platform::ControlSet c =
        platform::ControlSet::build(this, kControls, [](const platform::ControlRow& row, QWidget* parent) {
            // Makes each parenthesis, the table's rows of kind Own, as a ParenLabel, the type the
            // loop below fetches them as.
            return new ParenLabel(QString::fromUtf8(row.text), parent);
        });
    StaticText1 = c.get<QLabel>(sheet::StaticText1);
    MyPict = c.get<QLabel>(sheet::MyPict);
    if (auto p = app::res::Spotlight()) MyPict->setPixmap(p->pixmap());
    // The groups are drawn under the rows' controls.
    c.at(GroupBox1)->lower();
    c.at(GroupBox2)->lower();

    // Each column's control of rows 0 to 3; row 0 has no link, the date row
    // a date field where the others have a text field.
    constexpr int actCB[4] = {ActCB0, ActCB1, ActCB2, ActCB3};
    // The -1 is never looked up: the loop skips the link for row 0, so LinkMenu[0] stays null,
    // which ActCB_Action and criteria() test.
    constexpr int linkMenu[4] = {-1, LinkMenu1, LinkMenu2, LinkMenu3};
    constexpr int parIn[4] = {ParIn0, ParIn1, ParIn2, ParIn3};
    constexpr int typeMenu[4] = {TypeMenu0, TypeMenu1, TypeMenu2, TypeMenu3};
    constexpr int condMenu[4] = {CondMenu0, CondMenu1, CondMenu2, CondMenu3};
    constexpr int labelEdit[3] = {LabelEdit0, LabelEdit1, LabelEdit2};
    constexpr int parOut[4] = {ParOut0, ParOut1, ParOut2, ParOut3};
    for (int i = 0; i < 4; ++i) {
        ActCB[i] = c.get<QCheckBox>(actCB[i]);
        if (i > 0) LinkMenu[i] = c.get<QComboBox>(linkMenu[i]);
        ParIn[i] = c.get<ParenLabel>(parIn[i]);
        TypeMenu[i] = c.get<QComboBox>(typeMenu[i]);
        CondMenu[i] = c.get<QComboBox>(condMenu[i]);
        if (i < 3) LabelEdit[i] = c.get<QLineEdit>(labelEdit[i]);
        ParOut[i] = c.get<ParenLabel>(parOut[i]);

        // Connected after the controls are built, so the table's Checked and Disabled flags must
        // already match what the handler would set: row 0 ticked, row 1's box enabled, row 2's box
        // disabled.
        connect(ActCB[i], &QCheckBox::toggled, this, [this, i] { ActCB_Action(i); });
        ParIn[i]->onMouseDown = [this, i](int x, int y) { return ParIn_MouseDown(i, x, y); };
        ParOut[i]->onMouseDown = [this, i](int x, int y) { return ParOut_MouseDown(i, x, y); };
    }
    LabelDateEDit = c.get<QComboBox>(sheet::LabelDateEDit);
    InvisibleMenu = c.get<QComboBox>(sheet::InvisibleMenu);
    CaseCB = c.get<QCheckBox>(sheet::CaseCB);
    ExitBtn[0] = c.get<QPushButton>(ExitBtn0);
    ExitBtn[1] = c.get<QPushButton>(ExitBtn1);
    for (int i = 0; i < 2; ++i) connect(ExitBtn[i], &QPushButton::clicked, this, [this, i] { ExitBtn_Action(i); });
    LabelEdit[0]->setFocus();
}

void SpotlightWindow::Event_Open() {
    ArrayParIn.fill(false);
    ArrayParOut.fill(false);
}

void SpotlightWindow::ActCB_Action(int i) {
    const bool v = ActCB[i]->isChecked();
    // Rows 0 and 1 gate the next row's box, while the date row's box is enabled from the start.
    // Unticking disables the next box but leaves its tick as it was.
    if (i == 0 || i == 1) ActCB[i + 1]->setEnabled(v);
    if (LinkMenu[i]) LinkMenu[i]->setEnabled(v);
    TypeMenu[i]->setEnabled(v);
    CondMenu[i]->setEnabled(v);
    if (i < 3) LabelEdit[i]->setEnabled(v);
    else
        LabelDateEDit->setEnabled(v);
    // A disabled label gets no presses, so a row's parentheses toggle only while its box is
    // ticked; flags already set stay set when the row is unticked.
    ParIn[i]->setEnabled(v);
    ParOut[i]->setEnabled(v);
}

// The position is unused, and ParenLabel does not read the false result.
bool SpotlightWindow::ParIn_MouseDown(int i, int, int) {
    ArrayParIn[i] = !ArrayParIn[i];
    ParIn[i]->setOn(ArrayParIn[i]);
    return false;
}

bool SpotlightWindow::ParOut_MouseDown(int i, int, int) {
    ArrayParOut[i] = !ArrayParOut[i];
    ParOut[i]->setOn(ArrayParOut[i]);
    return false;
}

// Only the counts are compared, not their order or rows: "(" on row 0 with ")" on the date row
// passes, a lone "(" on row 1 does not. ParOut0 and ParIn3 are hidden, so their flags stay false.
void SpotlightWindow::ExitBtn_Action(int index) {
    if (index == 1) {
        int opened = 0, closed = 0;
        for (int k = 0; k < 4; ++k) {
            opened += ArrayParIn[k];
            closed += ArrayParOut[k];
        }
        if (opened != closed) {
            platform::Beep();
            platform::MsgBox("Parentheses error !");
            return;
        }
        Validate = true;
        // Hiding ends the exec() that ShowModal started, and Validate tells the caller which
        // button closed the sheet.
        hide();
        return;
    }
    Validate = false;
    hide();
}

void SpotlightWindow::ShowModal() { exec(); }

void SpotlightWindow::Close() {
    // Cleared here, before the deferred delete, so existing() returns null and instance() builds
    // anew right away.
    if (g_sheet == this) g_sheet = nullptr;
    hide();
    deleteLater();
}

// Reads the controls directly, so it works only until Close(). Flags are read whether or not their
// row is ticked, and build() decides what counts.
SearchCriteria SpotlightWindow::criteria() const {
    SearchCriteria c;
    for (int r = 0; r < 3; ++r) {
        auto& row = c.rows[std::size_t(r)];
        row.value = LabelEdit[r]->text();
        row.attribute = TypeMenu[r]->currentIndex();
        row.op = CondMenu[r]->currentIndex();
        row.ticked = ActCB[r]->isChecked();
        // Row 0 has no link menu and gets 0, which build never uses for it.
        row.link = LinkMenu[r] ? LinkMenu[r]->currentIndex() : 0;
        row.parIn = ArrayParIn[r];
        // Row 0's closing parenthesis is hidden and never enters the query.
        row.parOut = r > 0 && ArrayParOut[r];
    }
    c.caseInsensitive = CaseCB->isChecked();
    c.dateTicked = ActCB[3]->isChecked();
    c.dateLink = LinkMenu[3]->currentIndex();
    c.dateAttribute = TypeMenu[3]->currentIndex();
    // The text, not the index, so the order of kDateOperators does not matter.
    c.dateOp = CondMenu[3]->currentText();
    c.dateValue = LabelDateEDit->currentText();
    c.dateParOut = ArrayParOut[3];
    c.visibility = InvisibleMenu->currentIndex();
    return c;
}

void SpotlightWindow::showEvent(QShowEvent* e) {
    // window() gives the top-level window that holds the parent, so a sheet built over a child
    // widget still hangs from the main window.
    if (QWidget* main = parentWidget()) platform::WindowFrames::placeOver(this, main->window());
    QDialog::showEvent(e);
}

}  // namespace search
