#include "app/PrefsWindow.h"

#include "app/App.h"
#include "app/LaunchEntry.h"
#include "app/PrefsCodec.h"
#include "platform/qt/Alerts.h"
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

// Positions are given in the sheet's coordinates; a control is placed inside
// a container whose own top-left corner lies at `origin` in the same
// coordinates.
void place(QWidget* w, QPoint origin, int left, int top, int width, int height) {
    w->setGeometry(left - origin.x(), top - origin.y(), width, height);
}

// Where a tab page's top-left corner lies in the sheet: the panel's corner
// plus its frame and tab bar.
constexpr QPoint kPanel(25, 20);
constexpr QPoint kPage(27, 46);


// Selects the first row whose text is `text`, adding a row for it when none
// matches, so that saving without touching the menu keeps the setting.
void selectOrAdd(QComboBox* menu, const QString& text) {
    for (int i = 0; i < menu->count(); ++i) {
        if (menu->itemText(i) == text) {
            menu->setCurrentIndex(i);
            return;
        }
    }
    if (text.isEmpty()) return;
    menu->addItem(text);
    menu->setCurrentIndex(menu->count() - 1);
}

void selectIndex(QComboBox* menu, int index) {
    menu->setCurrentIndex(index >= 0 && index < menu->count() ? index : -1);
}

void refuse(const QString& why) {
    platform::Beep();
    platform::MsgBox(why);
}

} // namespace

ColourSwatch::ColourSwatch(QWidget* parent) : QFrame(parent) {}

void ColourSwatch::setFill(std::uint32_t rgb) {
    fill_ = rgb & 0xFFFFFF;
    update();
}

void ColourSwatch::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && MouseDown) MouseDown();
    e->accept();
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = QColor::fromRgb(QRgb(fill_));
    if (!isEnabled()) c.setAlpha(110);
    p.fillRect(rect(), c);
    p.setPen(isEnabled() ? Qt::black : Qt::gray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

PrefsWindow::PrefsWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("PrefsWindow");
    setWindowTitle("Untitled");
    setFixedSize(499, 312);
    setWindowModality(Qt::WindowModal);
    CreateControls();
    Event_Open();
}

void PrefsWindow::CreateControls() {
    CreateControls0();
    CreateControls1();
}

void PrefsWindow::CreateControls0() {
    MyPanel = new QTabWidget(this);
    MyPanel->setObjectName("MyPanel");
    place(MyPanel, {0, 0}, kPanel.x(), kPanel.y(), 454, 240);
    auto page = [this](const char* title) {
        auto* w = new QWidget;
        MyPanel->addTab(w, title);
        return w;
    };
    QWidget* display = page("Display");
    QWidget* screen = page("Screen");
    QWidget* utilities = page("Utilities");
    QWidget* launcher = page("Launcher");

    auto label = [](QWidget* parent, const char* name, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(name);
        return l;
    };
    auto check = [](QWidget* parent, const char* name, const QString& text) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(name);
        return c;
    };
    auto popup = [](QWidget* parent, const char* name, const QStringList& rows) {
        auto* m = new QComboBox(parent);
        m->setObjectName(name);
        m->addItems(rows);
        return m;
    };

    // Display
    place(label(display, "StaticText1", "Font"), kPage, 40, 66, 35, 16);
    FontMenu = popup(display, "FontMenu", {});
    place(FontMenu, kPage, 40, 81, 181, 22);
    place(label(display, "StaticText2", "Size"), kPage, 239, 66, 35, 16);
    SizeMenu = popup(display, "SizeMenu", {"9", "10", "12", "14", "16", "18"});
    place(SizeMenu, kPage, 237, 81, 75, 22);
    GroupBox1 = new QGroupBox("New volume", display);
    GroupBox1->setObjectName("GroupBox1");
    place(GroupBox1, kPage, 40, 113, 247, 84);
    const QPoint g1(40, 113);
    SoundVolumeCB = check(GroupBox1, "SoundVolumeCB", "Sound alarm");
    place(SoundVolumeCB, g1, 52, 136, 162, 20);
    UpdateVolumeCB = check(GroupBox1, "UpdateVolumeCB", "Auto refreshment");
    place(UpdateVolumeCB, g1, 52, 162, 222, 20);
    GroupBox2 = new QGroupBox("Drawer", display);
    GroupBox2->setObjectName("GroupBox2");
    place(GroupBox2, kPage, 308, 113, 147, 84);
    const QPoint g2(308, 113);
    DrawInfoCB = check(GroupBox2, "DrawInfoCB", "Infos window");
    place(DrawInfoCB, g2, 324, 136, 123, 20);
    DrawHexaCB = check(GroupBox2, "DrawHexaCB", "Hexa window");
    place(DrawHexaCB, g2, 324, 162, 123, 20);

    // Screen
    LinkCB = check(screen, "LinkCB", "Tree lines");
    place(LinkCB, kPage, 40, 78, 181, 20);
    SelLineCB = check(screen, "SelLineCB", "Select whole line");
    place(SelLineCB, kPage, 40, 101, 192, 20);
    QuartzCB = check(screen, "QuartzCB", "Quartz selection");
    place(QuartzCB, kPage, 40, 125, 127, 20);
    connect(QuartzCB, &QCheckBox::clicked, this, &PrefsWindow::QuartzCB_Action);
    place(label(screen, "StaticText9", "or"), kPage, 171, 125, 32, 20);
    ColorSel = new ColourSwatch(screen);
    ColorSel->setObjectName("ColorSel");
    ColorSel->setFill(0x999999);
    place(ColorSel, kPage, 210, 127, 16, 16);
    ColorSel->MouseDown = [this] { return ColorSel_MouseDown(); };
    ColorSelText = label(screen, "ColorSelText", "Colour selection");
    place(ColorSelText, kPage, 233, 125, 137, 20);
    place(label(screen, "StaticText3", "Folder icon"), kPage, 42, 146, 68, 16);
    ColorOdd = new ColourSwatch(screen);
    ColorOdd->setObjectName("ColorOdd");
    place(ColorOdd, kPage, 210, 151, 16, 16);
    ColorOdd->MouseDown = [this] { return ColorOdd_MouseDown(); };
    place(label(screen, "StaticText7", "Odd line"), kPage, 233, 150, 92, 20);
    NodeMenu = popup(screen, "NodeMenu", {"Mac OS X", "Windows"});
    place(NodeMenu, kPage, 40, 162, 110, 22);
    ColorEven = new ColourSwatch(screen);
    ColorEven->setObjectName("ColorEven");
    place(ColorEven, kPage, 210, 170, 16, 16);
    ColorEven->MouseDown = [this] { return ColorEven_MouseDown(); };
    place(label(screen, "StaticText5", "Even line"), kPage, 233, 168, 77, 20);

    // Utilities
    place(label(utilities, "StaticText8", "Double clic"), kPage, 40, 66, 119, 16);
    DbleClicMenu = popup(utilities, "DbleClicMenu", {"Expand a folder", "Open a file", "Locate in File Manager"});
    place(DbleClicMenu, kPage, 40, 82, 196, 22);
    place(label(utilities, "StaticText20", "Hexa saving"), kPage, 263, 66, 119, 16);
    HexaMenu = popup(utilities, "HexaMenu", {"Raw data", "Organized data", "Eco organized data"});
    place(HexaMenu, kPage, 263, 82, 192, 22);
    NoVisibleCB = check(utilities, "NoVisibleCB", "Hidden items");
    place(NoVisibleCB, kPage, 40, 114, 224, 20);
    LimitHexaCB = check(utilities, "LimitHexaCB", "Hexa restriction");
    place(LimitHexaCB, kPage, 309, 114, 146, 20);
    connect(LimitHexaCB, &QCheckBox::clicked, this, &PrefsWindow::LimitHexaCB_Action);
    ModifCB = check(utilities, "ModifCB", "Modifications allowed");
    place(ModifCB, kPage, 40, 136, 195, 20);
    SizeEdit = new QLineEdit(utilities);
    SizeEdit->setObjectName("SizeEdit");
    place(SizeEdit, kPage, 394, 135, 53, 22);
    // Digits only, at most four: the limit is stored in 16 bits.
    SizeEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,4}"), SizeEdit));
    SizeEdit->setMaxLength(4);
    SizeEdit->setEnabled(false);
    SizeText = label(utilities, "SizeText", "Size (Kb) :");
    place(SizeText, kPage, 318, 138, 72, 16);
    SizeText->setEnabled(false);
    DelCB = check(utilities, "DelCB", "Deletions allowed");
    place(DelCB, kPage, 40, 159, 195, 20);
    UpdateCB = check(utilities, "UpdateCB", "Update auto");
    place(UpdateCB, kPage, 309, 171, 140, 20);
    PathCB = check(utilities, "PathCB", "Drag'n drop with Shell path");
    place(PathCB, kPage, 40, 181, 230, 20);
    FolderCB = check(utilities, "FolderCB", "Folder's size");
    place(FolderCB, kPage, 40, 203, 211, 20);
    PasswordCB = check(utilities, "PasswordCB", "Password :");
    place(PasswordCB, kPage, 309, 203, 140, 20);
    connect(PasswordCB, &QCheckBox::clicked, this, &PrefsWindow::PasswordCB_Action);
    PwdEdit = new QLineEdit(utilities);
    PwdEdit->setObjectName("PwdEdit");
    place(PwdEdit, kPage, 330, 225, 117, 22);
    PwdEdit->setEchoMode(QLineEdit::Password);
    PwdEdit->setEnabled(false);

    // Launcher
    const int tops[] = {63, 77, 91, 106, 121, 137, 152, 166, 180};
    for (int i = 0; i < kMaxLaunchEntries; ++i) {
        const QByteArray name = "StaticText" + QByteArray::number(i < 5 ? 10 + i : 11 + i);
        place(label(launcher, name.constData(), QString("Ctrl - %1").arg(i + 1)), kPage, 56, tops[i], 55, 16);
    }
    TheLaunchList = new QListWidget(launcher);
    TheLaunchList->setObjectName("TheLaunchList");
    place(TheLaunchList, kPage, 113, 63, 179, 140);
    TheLaunchList->setSelectionMode(QAbstractItemView::SingleSelection);
    TheLaunchList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TheLaunchList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Rows are dragged within the list to reorder the launcher; none leaves it.
    TheLaunchList->setDragDropMode(QAbstractItemView::InternalMove);
    TheLaunchList->setDefaultDropAction(Qt::MoveAction);
    auto* help = label(launcher, "StaticText15",
                       "Add applications you want to launch from Vantorel with a keyboard shortcut. Slide it to sort.");
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    place(help, kPage, 297, 63, 169, 64);
    AddBtn = new QPushButton("+", launcher);
    AddBtn->setObjectName("AddBtn");
    AddBtn->setAutoDefault(false);
    place(AddBtn, kPage, 113, 207, 22, 20);
    connect(AddBtn, &QPushButton::clicked, this, &PrefsWindow::AddBtn_Action);
    DelBtn = new QPushButton("-", launcher);
    DelBtn->setObjectName("DelBtn");
    DelBtn->setAutoDefault(false);
    place(DelBtn, kPage, 137, 207, 22, 20);
    connect(DelBtn, &QPushButton::clicked, this, &PrefsWindow::DelBtn_Action);
}

void PrefsWindow::CreateControls1() {
    ExitBtn[0] = new QPushButton("Cancel", this);
    place(ExitBtn[0], {0, 0}, 40, 272, 80, 24);
    ExitBtn[0]->setAutoDefault(false);
    ExitBtn[1] = new QPushButton("Save", this);
    place(ExitBtn[1], {0, 0}, 374, 272, 80, 24);
    ExitBtn[1]->setDefault(true);
    for (int i = 0; i < 2; ++i) {
        ExitBtn[i]->setObjectName(QString("ExitBtn%1").arg(i));
        connect(ExitBtn[i], &QPushButton::clicked, this, [this, i] { ExitBtn_Action(i); });
    }
}

void PrefsWindow::Event_Open() {
    const App& app = theApp();
    const PrefsSheetValues v = PrefsSheetValues::fromSettings(app);

    FontMenu->addItem("System");
    FontMenu->insertSeparator(1);
    for (const QString& family : QFontDatabase::families()) {
        // A name that could not be stored whole is not offered.
        if (QFontDatabase::isPrivateFamily(family) ||
            std::size_t(family.toUtf8().size()) > PrefsCodec::kMaxCountedText)
            continue;
        FontMenu->addItem(family);
    }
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
    SizeText->setEnabled(v.LimitHexaCB);
    SizeEdit->setEnabled(v.LimitHexaCB);
    SizeEdit->setText(v.SizeEdit);

    UpdateCB->setChecked(v.UpdateCB);
    PasswordCB->setChecked(v.PasswordCB);
    // The stored password is a hash and is never put back into the field:
    // left empty, it stays as it is.
    PwdEdit->setEnabled(v.PasswordCB);
    PwdEdit->clear();

    for (const auto& row : v.TheLaunchList) appendLaunchRow(row.path, row.name);
    updateAddBtn();
    MyPanel->setCurrentIndex(0);
}

std::string PrefsWindow::Cell(int row, int column) const {
    const QListWidgetItem* item = TheLaunchList->item(row);
    if (!item) return {};
    if (column == 0) return item->data(Qt::UserRole).toByteArray().toStdString();
    return item->text().toStdString();
}

PrefsSheetValues PrefsWindow::values() const {
    PrefsSheetValues v;
    v.FontMenu = FontMenu->currentIndex() >= 0 ? FontMenu->currentText() : QString();
    v.SizeMenu = SizeMenu->currentIndex() >= 0 ? SizeMenu->currentText() : QString();
    v.SoundVolumeCB = SoundVolumeCB->isChecked();
    v.UpdateVolumeCB = UpdateVolumeCB->isChecked();
    v.DrawInfoCB = DrawInfoCB->isChecked();
    v.DrawHexaCB = DrawHexaCB->isChecked();
    v.LinkCB = LinkCB->isChecked();
    v.SelLineCB = SelLineCB->isChecked();
    v.QuartzCB = QuartzCB->isChecked();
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
    v.PwdEdit = PwdEdit->text();
    for (int i = 0; i < TheLaunchList->count(); ++i) v.TheLaunchList.push_back({Cell(i, 0), Cell(i, 1)});
    return v;
}

void PrefsWindow::QuartzCB_Action() {
    const bool custom = !QuartzCB->isChecked();
    ColorSel->setEnabled(custom);
    ColorSelText->setEnabled(custom);
}

bool PrefsWindow::pickColour(std::uint32_t& setting, ColourSwatch* swatch) {
    if (auto chosen = platform::dialogs().selectColor(this, setting, QString())) {
        setting = *chosen;
        swatch->setFill(*chosen);
    }
    return false;
}

bool PrefsWindow::ColorSel_MouseDown() { return pickColour(theApp().DisplaySelectColor, ColorSel); }
bool PrefsWindow::ColorEven_MouseDown() { return pickColour(theApp().DisplayEvenLine, ColorEven); }
bool PrefsWindow::ColorOdd_MouseDown() { return pickColour(theApp().DisplayOddLine, ColorOdd); }

void PrefsWindow::LimitHexaCB_Action() {
    const bool on = LimitHexaCB->isChecked();
    SizeText->setEnabled(on);
    if (on) {
        SizeEdit->setEnabled(true);
        SizeEdit->setFocus();
    } else {
        SizeEdit->clear();
        SizeEdit->setEnabled(false);
    }
}

void PrefsWindow::PasswordCB_Action() {
    if (PasswordCB->isChecked()) {
        PwdEdit->setEnabled(true);
        PwdEdit->setFocus();
    } else {
        PwdEdit->clear();
        PwdEdit->setEnabled(false);
    }
}

void PrefsWindow::appendLaunchRow(const std::string& path, const std::string& name) {
    auto* item = new QListWidgetItem(platform::displayText(name));
    item->setData(Qt::UserRole, QByteArray::fromStdString(path));
    item->setToolTip(platform::displayText(path));
    // Dropping onto a row would be meaningless in a flat list: rows move
    // only between rows.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
    TheLaunchList->addItem(item);
}

void PrefsWindow::updateAddBtn() { AddBtn->setEnabled(TheLaunchList->count() < kMaxLaunchEntries); }

void PrefsWindow::AddBtn_Action() {
    if (TheLaunchList->count() >= kMaxLaunchEntries) return;
    auto chosen = platform::dialogs().chooseApplication(this, "Add", "Select an application to add to the launcher…",
                                                        platform::SpecialFolders::Applications());
    if (!chosen) return;
    if (!platform::isLaunchable(*chosen)) {
        refuse("Only applications (desktop entries and executable files) can be added to the launcher.");
        return;
    }
    const std::string name = platform::applicationDisplayName(*chosen);
    switch (LaunchEntry::check(*chosen, name)) {
    case LaunchEntry::Refusal::None: break;
    case LaunchEntry::Refusal::Separator:
        refuse("This application cannot be added to the launcher: its path or its name holds \";\".");
        return;
    case LaunchEntry::Refusal::TooLong:
        refuse("This application cannot be added to the launcher: its path and name are longer than 255 bytes.");
        return;
    case LaunchEntry::Refusal::Empty: return;
    }
    appendLaunchRow(*chosen, name);
    updateAddBtn();
}

void PrefsWindow::DelBtn_Action() {
    const auto selected = TheLaunchList->selectedItems();
    if (!selected.isEmpty()) delete TheLaunchList->takeItem(TheLaunchList->row(selected.constFirst()));
    updateAddBtn();
}

void PrefsWindow::ExitBtn_Action(int index) {
    hide();
    Validate = index == 1;
}

// Escape and the window manager's close are "Cancel".
void PrefsWindow::reject() { ExitBtn_Action(0); }

void PrefsWindow::closeEvent(QCloseEvent* e) {
    e->ignore();
    ExitBtn_Action(0);
}

}  // namespace app
