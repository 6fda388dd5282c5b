/*
 * Builds the preferences sheet from a fixed control table and fills it from
 * PrefsSheetValues::fromSettings on opening. It keeps each control's enablement in step with its
 * check box. Only the three colour swatches write into the settings while the sheet is shown.
 * Launcher rows carry their path as hidden item data and their name as shown text. Both exit
 * buttons only hide the sheet and set Validate, and the caller reads values() afterwards.
 */
#include "app/PrefsWindow.h"

#include "platform/qt/WindowDecorations.h"
#include "platform/qt/WindowFrames.h"

#include "app/LaunchEntry.h"
#include "app/PrefsCodec.h"
#include "platform/identity/ItemIdentity.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/Launcher.h"
#include "platform/qt/SpecialFolders.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

namespace app {

namespace {

// The sheet's controls in the order they are created: the tab panel and its
// four pages, each page's controls from top left to bottom right, the exit
// buttons last. Places are in the sheet's coordinates. They are the drawn
// layout's, except where a text of the system font needs more room than the
// old platform's smaller one: labels are 16 high from 4 higher up, pop-up
// menus and fields 22 high, and the check boxes, "Size (Kb) :" (kept ending
// where it did), the help text and the buttons are as wide and high as their
// texts need.
namespace sheet {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

// Each control's index into kControls and into the built ControlSet. The order must follow the
// table row by row, and the static_assert on isInCreationOrder checks that it does.
enum Id : int {
    MyPanel,
    DisplayPage,
    ScreenPage,
    UtilitiesPage,
    LauncherPage,
    StaticText1,
    FontMenu,
    StaticText2,
    SizeMenu,
    GroupBox1,
    SoundVolumeCB,
    UpdateVolumeCB,
    GroupBox2,
    DrawInfoCB,
    DrawHexaCB,
    LinkCB,
    SelLineCB,
    QuartzCB,
    StaticText9,
    ColorSel,
    ColorSelText,
    StaticText3,
    ColorOdd,
    StaticText7,
    NodeMenu,
    ColorEven,
    StaticText5,
    StaticText8,
    DbleClicMenu,
    StaticText20,
    HexaMenu,
    NoVisibleCB,
    LimitHexaCB,
    ModifCB,
    SizeEdit,
    SizeText,
    DelCB,
    UpdateCB,
    PathCB,
    FolderCB,
    PasswordCB,
    PwdEdit,
    StaticText10,
    StaticText11,
    StaticText12,
    StaticText13,
    StaticText14,
    StaticText16,
    StaticText17,
    StaticText18,
    StaticText19,
    TheLaunchList,
    StaticText15,
    AddBtn,
    DelBtn,
    ExitBtn0,
    ExitBtn1,
};

// The captions sized apart from the system's font.
constexpr platform::ControlFont k9{.points = 9};
// Used only by the "+" and "-" launcher buttons.
constexpr platform::ControlFont k10{.points = 10};

// The size menu's fixed rows. A stored size not among them is added as an extra row by
// selectOrAdd.
constexpr const char* kSizes[] = {"9", "10", "12", "14", "16", "18"};
constexpr const char* kNodes[] = {"Mac OS X", "Windows"};
constexpr const char* kDoubleClicks[] = {"Expand a folder", "Open a file", "Locate in File Manager"};
constexpr const char* kHexaSavings[] = {"Raw data", "Organized data", "Eco organized data"};

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {MyPanel, TabPanel, "MyPanel", kOnWindow, {25, 20, 454, 240}},
    // A page's corner: the panel's plus its frame and tab bar.
    {DisplayPage, TabPage, "", MyPanel, {27, 46}, "Display"},
    {ScreenPage, TabPage, "", MyPanel, {27, 46}, "Screen"},
    {UtilitiesPage, TabPage, "", MyPanel, {27, 46}, "Utilities"},
    {LauncherPage, TabPage, "", MyPanel, {27, 46}, "Launcher"},
    // Display
    {StaticText1, Label, "StaticText1", DisplayPage, {40, 65, 35, 16}, "Font", {}, k9},
    {FontMenu, PopupMenu, "FontMenu", DisplayPage, {40, 81, 181, 22}},
    {StaticText2, Label, "StaticText2", DisplayPage, {239, 65, 35, 16}, "Size", {}, k9},
    {SizeMenu, PopupMenu, "SizeMenu", DisplayPage, {237, 81, 75, 22}, nullptr, kSizes},
    {GroupBox1, GroupBox, "GroupBox1", DisplayPage, {40, 113, 247, 84}, "New volume"},
    {SoundVolumeCB, CheckBox, "SoundVolumeCB", GroupBox1, {52, 136, 162, 20}, "Sound alarm"},
    {UpdateVolumeCB, CheckBox, "UpdateVolumeCB", GroupBox1, {52, 162, 222, 20}, "Auto refreshment"},
    {GroupBox2, GroupBox, "GroupBox2", DisplayPage, {308, 113, 147, 84}, "Drawer"},
    {DrawInfoCB, CheckBox, "DrawInfoCB", GroupBox2, {324, 136, 123, 20}, "Infos window"},
    {DrawHexaCB, CheckBox, "DrawHexaCB", GroupBox2, {324, 162, 123, 20}, "Hexa window"},
    // Screen
    {LinkCB, CheckBox, "LinkCB", ScreenPage, {40, 78, 181, 20}, "Tree lines"},
    {SelLineCB, CheckBox, "SelLineCB", ScreenPage, {40, 101, 192, 20}, "Select whole line"},
    {QuartzCB, CheckBox, "QuartzCB", ScreenPage, {40, 125, 127, 20}, "Quartz selection"},
    {StaticText9, Label, "StaticText9", ScreenPage, {171, 125, 32, 20}, "or"},
    {ColorSel, Own, "ColorSel", ScreenPage, {210, 127, 16, 16}},
    {ColorSelText, Label, "ColorSelText", ScreenPage, {233, 125, 137, 20}, "Colour selection"},
    {StaticText3, Label, "StaticText3", ScreenPage, {42, 146, 68, 16}, "Folder icon", {}, k9},
    {ColorOdd, Own, "ColorOdd", ScreenPage, {210, 151, 16, 16}},
    {StaticText7, Label, "StaticText7", ScreenPage, {233, 150, 92, 20}, "Odd line"},
    {NodeMenu, PopupMenu, "NodeMenu", ScreenPage, {40, 162, 110, 22}, nullptr, kNodes},
    {ColorEven, Own, "ColorEven", ScreenPage, {210, 170, 16, 16}},
    {StaticText5, Label, "StaticText5", ScreenPage, {233, 168, 77, 20}, "Even line"},
    // Utilities
    {StaticText8, Label, "StaticText8", UtilitiesPage, {40, 66, 119, 16}, "Double clic", {}, k9},
    {DbleClicMenu, PopupMenu, "DbleClicMenu", UtilitiesPage, {40, 82, 196, 22}, nullptr, kDoubleClicks},
    {StaticText20, Label, "StaticText20", UtilitiesPage, {263, 66, 119, 16}, "Hexa saving", {}, k9},
    {HexaMenu, PopupMenu, "HexaMenu", UtilitiesPage, {263, 82, 192, 22}, nullptr, kHexaSavings},
    {NoVisibleCB, CheckBox, "NoVisibleCB", UtilitiesPage, {40, 114, 224, 20}, "Hidden items"},
    {LimitHexaCB, CheckBox, "LimitHexaCB", UtilitiesPage, {309, 114, 146, 20}, "Hexa restriction"},
    {ModifCB, CheckBox, "ModifCB", UtilitiesPage, {40, 136, 195, 20}, "Modifications allowed"},
    {SizeEdit, TextField, "SizeEdit", UtilitiesPage, {394, 135, 53, 22}, nullptr, {}, {}, Disabled},
    {SizeText, Label, "SizeText", UtilitiesPage, {318, 138, 72, 16}, "Size (Kb) :", {}, k9, Disabled},
    {DelCB, CheckBox, "DelCB", UtilitiesPage, {40, 159, 195, 20}, "Deletions allowed"},
    {UpdateCB, CheckBox, "UpdateCB", UtilitiesPage, {309, 171, 140, 20}, "Update auto"},
    {PathCB, CheckBox, "PathCB", UtilitiesPage, {40, 181, 230, 20}, "Drag'n drop with Shell path"},
    {FolderCB, CheckBox, "FolderCB", UtilitiesPage, {40, 203, 211, 20}, "Folder's size"},
    {PasswordCB, CheckBox, "PasswordCB", UtilitiesPage, {309, 203, 140, 20}, "Password :"},
    {PwdEdit, PasswordField, "PwdEdit", UtilitiesPage, {330, 225, 117, 22}, nullptr, {}, {}, Disabled},
    // Launcher
    {StaticText10, Label, "StaticText10", LauncherPage, {56, 63, 55, 16}, "Ctrl - 1"},
    {StaticText11, Label, "StaticText11", LauncherPage, {56, 77, 55, 16}, "Ctrl - 2"},
    {StaticText12, Label, "StaticText12", LauncherPage, {56, 91, 55, 16}, "Ctrl - 3"},
    {StaticText13, Label, "StaticText13", LauncherPage, {56, 106, 55, 16}, "Ctrl - 4"},
    {StaticText14, Label, "StaticText14", LauncherPage, {56, 121, 55, 16}, "Ctrl - 5"},
    {StaticText16, Label, "StaticText16", LauncherPage, {56, 137, 55, 16}, "Ctrl - 6"},
    {StaticText17, Label, "StaticText17", LauncherPage, {56, 152, 55, 16}, "Ctrl - 7"},
    {StaticText18, Label, "StaticText18", LauncherPage, {56, 166, 55, 16}, "Ctrl - 8"},
    {StaticText19, Label, "StaticText19", LauncherPage, {56, 180, 55, 16}, "Ctrl - 9"},
    {TheLaunchList, ListBox, "TheLaunchList", LauncherPage, {113, 63, 179, 140}},
    {StaticText15, Label, "StaticText15", LauncherPage, {297, 63, 169, 64},
     "Add applications you want to launch from Vantorel with a keyboard shortcut. Slide it to sort.", {}, k9, WordWrap,
     Qt::AlignTop | Qt::AlignLeft},
    {AddBtn, PushButton, "AddBtn", LauncherPage, {113, 207, 22, 20}, "+", {}, k10, NotAutoDefault},
    {DelBtn, PushButton, "DelBtn", LauncherPage, {137, 207, 22, 20}, "-", {}, k10, NotAutoDefault},
    // On the sheet itself
    {ExitBtn0, PushButton, "ExitBtn0", kOnWindow, {40, 272, 80, 24}, "Cancel", {}, {}, NotAutoDefault},
    {ExitBtn1, PushButton, "ExitBtn1", kOnWindow, {374, 272, 80, 24}, "Save", {}, {}, DefaultButton},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace sheet

// Selects the first row whose text is `text`, adding a row for it when none
// matches, so that saving without touching the menu keeps the setting.
void selectOrAdd(QComboBox* menu, const QString& text) {
    // The first matching row wins, so a duplicate text further down is never selected.
    for (int i = 0; i < menu->count(); ++i) {
        if (menu->itemText(i) == text) {
            menu->setCurrentIndex(i);
            return;
        }
    }
    // An empty text adds no row and leaves the menu's current row as it was.
    if (text.isEmpty()) return;
    menu->addItem(text);
    menu->setCurrentIndex(menu->count() - 1);
}

void selectIndex(QComboBox* menu, int index) {
    // An index outside the menu's rows selects nothing (-1). values() then reports -1, and
    // storeInto keeps that setting unchanged.
    menu->setCurrentIndex(index >= 0 && index < menu->count() ? index : -1);
}

// A beep and then the message box, used for every launcher refusal.
void refuse(const QString& why) {
    platform::Beep();
    platform::MsgBox(why);
}

}  // namespace

ColourSwatch::ColourSwatch(QWidget* parent) : QFrame(parent) {}

// Keeps only the low 24 bits, dropping any top byte, and schedules a repaint.
void ColourSwatch::setFill(std::uint32_t rgb) {
    fill_ = rgb & 0xFFFFFF;
    update();
}

void ColourSwatch::mousePressEvent(QMouseEvent* e) {
    // Only a left press opens anything, and only when a callback is set. The event is accepted so
    // it does not reach the parent page. The callback's bool is not used here.
    if (e->button() == Qt::LeftButton && mouseDown) mouseDown();
    e->accept();
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = QColor::fromRgb(QRgb(fill_));
    // A disabled swatch is drawn translucent with a gray border. Qt gives disabled widgets no
    // mouse presses, so it cannot open the picker either.
    if (!isEnabled()) c.setAlpha(110);
    p.fillRect(rect(), c);
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

PrefsWindow::PrefsWindow(QWidget* parent, AppSettings& settings)
    : QDialog(parent, platform::WindowDecorations::flags(platform::WindowDecorations::Kind::Sheet)),
      settings_(settings) {
    platform::WindowDecorations::apply(*this, platform::WindowDecorations::Kind::Sheet);
    setObjectName("PrefsWindow");
    setWindowTitle("Vantorel");
    // Every place in kControls is absolute, so the sheet cannot resize. The exit buttons end at y
    // 296 of 312.
    setFixedSize(499, 312);
    setWindowModality(Qt::WindowModal);
    // CreateControls must run first because Event_Open uses every pointer it sets.
    CreateControls();
    Event_Open();
}

void PrefsWindow::CreateControls() {
    // The factory is called for the table's Own rows, the three colour samples, and makes each one
    // a ColourSwatch placed in its holder.
    const platform::ControlSet c = platform::ControlSet::build(
        this, sheet::kControls, [](const platform::ControlRow&, QWidget* holder) { return new ColourSwatch(holder); });
    MyPanel = c.get<QTabWidget>(sheet::MyPanel);
    FontMenu = c.get<QComboBox>(sheet::FontMenu);
    SizeMenu = c.get<QComboBox>(sheet::SizeMenu);
    GroupBox1 = c.get<QGroupBox>(sheet::GroupBox1);
    SoundVolumeCB = c.get<QCheckBox>(sheet::SoundVolumeCB);
    UpdateVolumeCB = c.get<QCheckBox>(sheet::UpdateVolumeCB);
    GroupBox2 = c.get<QGroupBox>(sheet::GroupBox2);
    DrawInfoCB = c.get<QCheckBox>(sheet::DrawInfoCB);
    DrawHexaCB = c.get<QCheckBox>(sheet::DrawHexaCB);
    LinkCB = c.get<QCheckBox>(sheet::LinkCB);
    SelLineCB = c.get<QCheckBox>(sheet::SelLineCB);
    QuartzCB = c.get<QCheckBox>(sheet::QuartzCB);
    ColorSel = c.get<ColourSwatch>(sheet::ColorSel);
    ColorSelText = c.get<QLabel>(sheet::ColorSelText);
    ColorOdd = c.get<ColourSwatch>(sheet::ColorOdd);
    NodeMenu = c.get<QComboBox>(sheet::NodeMenu);
    ColorEven = c.get<ColourSwatch>(sheet::ColorEven);
    DbleClicMenu = c.get<QComboBox>(sheet::DbleClicMenu);
    HexaMenu = c.get<QComboBox>(sheet::HexaMenu);
    NoVisibleCB = c.get<QCheckBox>(sheet::NoVisibleCB);
    LimitHexaCB = c.get<QCheckBox>(sheet::LimitHexaCB);
    ModifCB = c.get<QCheckBox>(sheet::ModifCB);
    SizeEdit = c.get<QLineEdit>(sheet::SizeEdit);
    SizeText = c.get<QLabel>(sheet::SizeText);
    DelCB = c.get<QCheckBox>(sheet::DelCB);
    UpdateCB = c.get<QCheckBox>(sheet::UpdateCB);
    PathCB = c.get<QCheckBox>(sheet::PathCB);
    FolderCB = c.get<QCheckBox>(sheet::FolderCB);
    PasswordCB = c.get<QCheckBox>(sheet::PasswordCB);
    PwdEdit = c.get<QLineEdit>(sheet::PwdEdit);
    TheLaunchList = c.get<QListWidget>(sheet::TheLaunchList);
    AddBtn = c.get<QPushButton>(sheet::AddBtn);
    DelBtn = c.get<QPushButton>(sheet::DelBtn);
    ExitBtn[0] = c.get<QPushButton>(sheet::ExitBtn0);
    ExitBtn[1] = c.get<QPushButton>(sheet::ExitBtn1);

    // A neutral fill until Event_Open sets the stored colour.
    ColorSel->setFill(0x999999);
    // Digits only, at most four: the limit is stored in 16 bits.
    SizeEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), SizeEdit));
    // The validator allows digits only, and this length cap limits the field to 9999.
    SizeEdit->setMaxLength(4);
    TheLaunchList->setSelectionMode(QAbstractItemView::SingleSelection);
    TheLaunchList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TheLaunchList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows are dragged within the list to reorder the launcher; none leaves it.
    TheLaunchList->setDragDropMode(QAbstractItemView::InternalMove);
    // Together with InternalMove, a drag moves a row rather than copying it. values() reads rows
    // in list order, so the new order is saved.
    TheLaunchList->setDefaultDropAction(Qt::MoveAction);

    // clicked fires only on user clicks, not on setChecked. That is why Event_Open sets the
    // dependent enablement itself.
    connect(QuartzCB, &QCheckBox::clicked, this, &PrefsWindow::QuartzCB_Action);
    ColorSel->mouseDown = [this] { return ColorSel_MouseDown(); };
    ColorOdd->mouseDown = [this] { return ColorOdd_MouseDown(); };
    ColorEven->mouseDown = [this] { return ColorEven_MouseDown(); };
    connect(LimitHexaCB, &QCheckBox::clicked, this, &PrefsWindow::LimitHexaCB_Action);
    connect(PasswordCB, &QCheckBox::clicked, this, &PrefsWindow::PasswordCB_Action);
    connect(AddBtn, &QPushButton::clicked, this, &PrefsWindow::AddBtn_Action);
    connect(DelBtn, &QPushButton::clicked, this, &PrefsWindow::DelBtn_Action);
    // i is captured by value: 0 is Cancel and 1 is Save.
    for (int i = 0; i < 2; ++i) connect(ExitBtn[i], &QPushButton::clicked, this, [this, i] { ExitBtn_Action(i); });
}

void PrefsWindow::Event_Open() {
    const AppSettings& app = settings_;
    const PrefsSheetValues v = PrefsSheetValues::fromSettings(app);

    // "System" is row 0 and the separator takes row 1, so installed families start at row 2.
    FontMenu->addItem("System");
    FontMenu->insertSeparator(1);
    for (const QString& family : QFontDatabase::families()) {
        // A name that could not be stored whole is not offered.
        if (QFontDatabase::isPrivateFamily(family) || std::size_t(family.toUtf8().size()) > PrefsCodec::kMaxCountedText)
            continue;
        FontMenu->addItem(family);
    }
    // A stored font that is no longer installed is added as a row and selected, so Save keeps it.
    selectOrAdd(FontMenu, v.FontMenu);
    selectOrAdd(SizeMenu, v.SizeMenu);

    SoundVolumeCB->setChecked(v.SoundVolumeCB);
    UpdateVolumeCB->setChecked(v.UpdateVolumeCB);
    DrawInfoCB->setChecked(v.DrawInfoCB);
    DrawHexaCB->setChecked(v.DrawHexaCB);
    LinkCB->setChecked(v.LinkCB);
    SelLineCB->setChecked(v.SelLineCB);
    QuartzCB->setChecked(v.QuartzCB);
    selectIndex(NodeMenu, v.NodeMenu);

    ColorSel->setFill(app.DisplaySelectColor);
    // Quartz selection on means the custom selection colour does not apply, so its swatch and
    // caption are greyed out. QuartzCB_Action keeps them in step afterwards.
    ColorSel->setEnabled(!app.FlagQuartz);
    ColorSelText->setEnabled(!app.FlagQuartz);
    ColorOdd->setFill(app.DisplayOddLine);
    ColorEven->setFill(app.DisplayEvenLine);

    selectIndex(DbleClicMenu, v.DbleClicMenu);
    NoVisibleCB->setChecked(v.NoVisibleCB);
    ModifCB->setChecked(v.ModifCB);
    DelCB->setChecked(v.DelCB);
    PathCB->setChecked(v.PathCB);
    FolderCB->setChecked(v.FolderCB);
    selectIndex(HexaMenu, v.HexaMenu);

    LimitHexaCB->setChecked(v.LimitHexaCB);
    // The size caption and field follow the limit box, as LimitHexaCB_Action does on clicks.
    SizeText->setEnabled(v.LimitHexaCB);
    SizeEdit->setEnabled(v.LimitHexaCB);
    SizeEdit->setText(v.SizeEdit);

    UpdateCB->setChecked(v.UpdateCB);
    PasswordCB->setChecked(v.PasswordCB);
    // The stored password is a hash and is never put back into the field:
    // left empty, it stays as it is.
    PwdEdit->setEnabled(v.PasswordCB);
    // The field starts empty either way. With the box on, an untouched field keeps the stored
    // record in storeInto.
    PwdEdit->clear();

    for (const auto& row : v.TheLaunchList) appendLaunchRow(row.path, row.name);
    // Disables "+" when nine rows were loaded.
    updateAddBtn();
    // The sheet always opens on the Display tab.
    MyPanel->setCurrentIndex(0);
}

// A row that does not exist gives an empty string. Column 0 is the path bytes kept in UserRole by
// appendLaunchRow, and any other column gives the shown name.
std::string PrefsWindow::Cell(int row, int column) const {
    const QListWidgetItem* item = TheLaunchList->item(row);
    if (!item) return {};
    if (column == 0) return item->data(Qt::UserRole).toByteArray().toStdString();
    return item->text().toStdString();
}

PrefsSheetValues PrefsWindow::values() const {
    PrefsSheetValues v;
    // No selection gives an empty text, and storeInto keeps the stored font and size for an empty
    // text.
    v.FontMenu = FontMenu->currentIndex() >= 0 ? FontMenu->currentText() : QString();
    v.SizeMenu = SizeMenu->currentIndex() >= 0 ? SizeMenu->currentText() : QString();
    v.SoundVolumeCB = SoundVolumeCB->isChecked();
    v.UpdateVolumeCB = UpdateVolumeCB->isChecked();
    v.DrawInfoCB = DrawInfoCB->isChecked();
    v.DrawHexaCB = DrawHexaCB->isChecked();
    v.LinkCB = LinkCB->isChecked();
    v.SelLineCB = SelLineCB->isChecked();
    v.QuartzCB = QuartzCB->isChecked();
    // These may be -1 for no selection, which storeInto treats as "keep the setting".
    v.NodeMenu = NodeMenu->currentIndex();
    v.DbleClicMenu = DbleClicMenu->currentIndex();
    v.HexaMenu = HexaMenu->currentIndex();
    v.NoVisibleCB = NoVisibleCB->isChecked();
    v.ModifCB = ModifCB->isChecked();
    v.DelCB = DelCB->isChecked();
    v.PathCB = PathCB->isChecked();
    v.FolderCB = FolderCB->isChecked();
    v.LimitHexaCB = LimitHexaCB->isChecked();
    v.SizeEdit = SizeEdit->text();
    v.UpdateCB = UpdateCB->isChecked();
    v.PasswordCB = PasswordCB->isChecked();
    // Only what was typed in this session, since the field is never filled from the stored hash.
    v.PwdEdit = PwdEdit->text();
    for (int i = 0; i < TheLaunchList->count(); ++i) v.TheLaunchList.push_back({Cell(i, 0), Cell(i, 1)});
    return v;
}

void PrefsWindow::QuartzCB_Action() {
    const bool custom = !QuartzCB->isChecked();
    ColorSel->setEnabled(custom);
    ColorSelText->setEnabled(custom);
}

// Writes the picked colour into the settings at once and repaints the swatch, so Cancel does not
// undo it. Closing the picker without a colour changes nothing. It returns false in both cases.
bool PrefsWindow::pickColour(std::uint32_t& setting, ColourSwatch* swatch) {
    if (auto chosen = platform::dialogs().selectColor(this, setting, QString())) {
        setting = *chosen;
        swatch->setFill(*chosen);
    }
    return false;
}

// Each swatch is bound to its own colour setting.
bool PrefsWindow::ColorSel_MouseDown() { return pickColour(settings_.DisplaySelectColor, ColorSel); }
bool PrefsWindow::ColorEven_MouseDown() { return pickColour(settings_.DisplayEvenLine, ColorEven); }
bool PrefsWindow::ColorOdd_MouseDown() { return pickColour(settings_.DisplayOddLine, ColorOdd); }

void PrefsWindow::LimitHexaCB_Action() {
    const bool on = LimitHexaCB->isChecked();
    SizeText->setEnabled(on);
    if (on) {
        SizeEdit->setEnabled(true);
        SizeEdit->setFocus();
    } else {
        // Clearing the field means a later Save stores 0 as the size limit. Turning the box back
        // on leaves the field empty and gives it focus.
        SizeEdit->clear();
        SizeEdit->setEnabled(false);
    }
}

void PrefsWindow::PasswordCB_Action() {
    if (PasswordCB->isChecked()) {
        PwdEdit->setEnabled(true);
        PwdEdit->setFocus();
    } else {
        // The typed text is dropped. With the box off, storeInto removes the stored record
        // whatever the field held.
        PwdEdit->clear();
        PwdEdit->setEnabled(false);
    }
}

void PrefsWindow::appendLaunchRow(const std::string& path, const std::string& name) {
    // The row shows the display form of the name and keeps the raw path bytes as item data, which
    // Cell reads back as column 0. The tooltip shows the path.
    auto* item = new QListWidgetItem(platform::displayText(name));
    item->setData(Qt::UserRole, QByteArray::fromStdString(path));
    item->setToolTip(platform::plainToolTip(platform::displayText(path)));
    // Dropping onto a row would be meaningless in a flat list: rows move
    // only between rows.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    TheLaunchList->addItem(item);
}

// Nine rows at most, one per Ctrl-1 to Ctrl-9 label.
void PrefsWindow::updateAddBtn() { AddBtn->setEnabled(TheLaunchList->count() < kMaxLaunchEntries); }

void PrefsWindow::AddBtn_Action() {
    // The check is repeated here in case the action runs while the list is full.
    if (TheLaunchList->count() >= kMaxLaunchEntries) return;
    const auto entry = platform::dialogs().chooseApplication(
        this, "Add", "Select an application to add to the launcher…", platform::SpecialFolders::Applications());
    // Cancelling the chooser adds nothing and shows nothing.
    if (!entry) return;
    // The launcher keeps a path: it is kept only while it still leads to the
    // very entry the chooser listed.
    const std::string path = entry->path();
    // The identity found at the path now is compared with the one the chooser listed. If something
    // else has taken that path since, the entry is refused.
    if (!platform::ItemIdentity::ofPath(path.c_str()).sameItem(entry->shown)) {
        refuse("This application cannot be added to the launcher: it is no longer the one shown in its folder.");
        return;
    }
    const std::string* chosen = &path;
    // Whether the entry can be launched is judged through the chosen folder's descriptor and the
    // entry's name, not by the path.
    if (!platform::isLaunchable(entry->folder.fd(), entry->name)) {
        refuse("Only applications (desktop entries and executable files) can be added to the launcher.");
        return;
    }
    const std::string name = platform::applicationDisplayName(*chosen);
    // The entry is checked against what a stored launcher entry can hold. An Empty refusal returns
    // silently, without a beep or message.
    switch (launchEntry::check(*chosen, name)) {
    case launchEntry::Refusal::None: break;
    case launchEntry::Refusal::Separator:
        refuse("This application cannot be added to the launcher: its path or its name holds \";\".");
        return;
    case launchEntry::Refusal::TooLong:
        refuse("This application cannot be added to the launcher: its path and name are longer than 255 bytes.");
        return;
    case launchEntry::Refusal::Empty: return;
    }
    appendLaunchRow(*chosen, name);
    updateAddBtn();
}

void PrefsWindow::DelBtn_Action() {
    const auto selected = TheLaunchList->selectedItems();
    // With single selection there is at most one selected row. takeItem hands ownership back, so
    // the item is deleted here. Nothing happens when no row is selected.
    if (!selected.isEmpty()) delete TheLaunchList->takeItem(TheLaunchList->row(selected.constFirst()));
    updateAddBtn();
}

// The sheet is only hidden, so the caller can still read values(). Validate is true only for index
// 1, Save.
void PrefsWindow::ExitBtn_Action(int index) {
    hide();
    Validate = index == 1;
}

// Escape and the window manager's close are "Cancel".
void PrefsWindow::reject() { ExitBtn_Action(0); }

void PrefsWindow::closeEvent(QCloseEvent* e) {
    // The close is refused so the sheet survives for the caller, then it is handled exactly as
    // Cancel.
    e->ignore();
    ExitBtn_Action(0);
}

void PrefsWindow::showEvent(QShowEvent* e) {
    // Placed over the main window's top-level window before showing, as a sheet hangs from it.
    if (QWidget* main = parentWidget()) platform::WindowFrames::placeOver(this, main->window());
    QDialog::showEvent(e);
}

}  // namespace app
