#include "info/InfosContent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/Pictures.h"
#include "info/AccountLists.h"
#include "info/FolderSizeTask.h"
#include "info/InfosSources.h"
#include "info/MoreWindow.h"
#include "info/SizeText.h"
#include "platform/identity/VisibleName.h"
#include "platform/identity/VolumeList.h"
#include "platform/media/Picture.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/ControlSet.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/LateRedraw.h"
#include "platform/qt/VolumeEjector.h"
#include "platform/qt/WrappedText.h"
#include "platform/walking/FolderSizeWalker.h"

namespace info {

namespace {

InfosSources* g_sources = nullptr;

// The panels' saves, one after another. They outlive the panel that asked:
// a panel closed while its save runs still has the save made, and what was
// refused said. Never destroyed, as its thread may still be saving as the
// program ends; posted to the application, which outlives every window.
MainSaving& panelSaves() {
    static MainSaving* saves = new MainSaving([](std::function<void()> fn) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
    });
    return *saves;
}

// Says what a save refused.
void tellRefusals(const ChangeReport& r) {
    if (r.ok()) return;
    platform::Beep();
    platform::MsgBox(QString::fromStdString(r.message()));
}

InfosSources& sources() {
    static SystemInfosSources system;
    return g_sources ? *g_sources : system;
}

QString shown(const std::string& utf8) { return QString::fromStdString(utf8); }

// The panel's controls in the order they are created: the "Main" group
// from top to bottom, each label right-aligned in front of its value; then
// the "Authorizations" group: the Owner, Group and Others boxes side by side,
// Special below Owner, each with its permission boxes from top to bottom,
// and right of Special the owner and group menus. Places are in the panel's
// coordinates. Texts are 10 points; the small boxes' captions, the menus and
// their labels 9.
namespace panel {

using enum platform::ControlKind;
using enum platform::ControlFlag;
using platform::kOnWindow;

enum Id : int {
    GeneralGroup,
    StaticText1,
    TypeInfos,
    MoreBtn,
    TextEdit6,
    FileNameEdit,
    TextEdit61,
    PathName,
    StaticText2,
    CreationDate,
    StaticText3,
    ModifDate,
    StaticText4,
    FileSize,
    StaticText5,
    LockCB,
    MaskedCB,
    ExtensionCB,
    EjectBtn,
    SaveGenBtn,
    PermGroup,
    OwnerGroup,
    PermCB3,
    PermCB4,
    PermCB5,
    GroupGroup,
    PermCB6,
    PermCB7,
    PermCB8,
    OtherGroup,
    PermCB9,
    PermCB10,
    PermCB11,
    SpecialGroup,
    PermCB0,
    PermCB1,
    PermCB2,
    StaticText6,
    OwnerMenu,
    StaticText7,
    GroupMenu,
    SaveAuthBtn,
};

constexpr platform::ControlFont kText{.points = 10};
constexpr platform::ControlFont kSmall{.points = 9};
constexpr Qt::Alignment kLabel = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kLines = Qt::AlignLeft | Qt::AlignTop;
// The lines of the location, whatever the font: the panel keeps its size as
// it shows one item after another, and a longer location is cut in its middle.
constexpr int kLocationLines = 2;

// clang-format off
constexpr platform::ControlRow kControls[] = {
    {GeneralGroup, GroupBox, "GeneralGroup", kOnWindow, {12, 14, 287, 241}, "Main", {}, kText},
    {StaticText1, Label, "StaticText1", GeneralGroup, {16, 34, 76, 16}, "Type :", {}, kText, {}, kLabel},
    {TypeInfos, Label, "TypeInfos", GeneralGroup, {96, 34, 172, 16}, "", {}, kText, Selectable},
    {MoreBtn, ToolButton, "MoreBtn", GeneralGroup, {273, 33, 18, 18}, "+"},
    {TextEdit6, Label, "TextEdit6", GeneralGroup, {16, 56, 76, 20}, "Name :", {}, kText, {}, kLabel},
    {FileNameEdit, TextField, "FileNameEdit", GeneralGroup, {96, 56, 194, 20}, "", {}, kText},
    {TextEdit61, Label, "TextEdit61", GeneralGroup, {16, 82, 76, 16}, "Location :", {}, kText, {}, kLabel},
    {PathName, Label, "PathName", GeneralGroup, {96, 82, 194, 30}, "", {}, kText, Selectable | WordWrap | PlainText, kLines,
     -1, 0, kLocationLines},
    {StaticText2, Label, "StaticText2", GeneralGroup, {16, 112, 76, 16}, "Created :", {}, kText, {}, kLabel},
    {CreationDate, Label, "CreationDate", GeneralGroup, {96, 112, 194, 16}, "", {}, kText, Selectable},
    {StaticText3, Label, "StaticText3", GeneralGroup, {16, 128, 76, 16}, "Modified :", {}, kText, {}, kLabel},
    {ModifDate, Label, "ModifDate", GeneralGroup, {96, 128, 194, 16}, "", {}, kText, Selectable},
    {StaticText4, Label, "StaticText4", GeneralGroup, {16, 144, 76, 16}, "Size :", {}, kText, {}, kLabel},
    // Up to three lines: a volume's used and total space, each with its
    // count of bytes, do not fit on one.
    {FileSize, Label, "FileSize", GeneralGroup, {96, 145, 194, 48}, "", {}, kText, Selectable | WordWrap, kLines},
    {StaticText5, Label, "StaticText5", GeneralGroup, {16, 194, 76, 16}, "Properties :", {}, kText, {}, kLabel},
    {LockCB, CheckBox, "LockCB", GeneralGroup, {96, 194, 90, 18}, "Locked", {}, kText},
    {MaskedCB, CheckBox, "MaskedCB", GeneralGroup, {192, 194, 90, 18}, "Hidden", {}, kText},
    // The drawer's caption; the floating panel's is "Hidden extension".
    {ExtensionCB, CheckBox, "ExtensionCB", GeneralGroup, {96, 212, 190, 18}, "hidden extension", {}, kText},
    {EjectBtn, ToolButton, "EjectBtn", GeneralGroup, {24, 233, 16, 16}, "", {}, {}, Disabled},
    // Below the properties, which the size's extra lines pushed down.
    {SaveGenBtn, PushButton, "SaveGenBtn", GeneralGroup, {219, 230, 70, 22}, "Save"},

    {PermGroup, GroupBox, "PermGroup", kOnWindow, {12, 267, 287, 208}, "Authorizations", {}, kText},
    {OwnerGroup, GroupBox, "OwnerGroup", PermGroup, {20, 287, 86, 80}, "Owner", {}, kSmall},
    {PermCB3, CheckBox, "PermCB", OwnerGroup, {26, 305, 78, 18}, "Execute", {}, kText, {}, {}, 3},
    {PermCB4, CheckBox, "PermCB", OwnerGroup, {26, 324, 78, 18}, "Write", {}, kText, {}, {}, 4},
    {PermCB5, CheckBox, "PermCB", OwnerGroup, {26, 343, 78, 18}, "Read", {}, kText, {}, {}, 5},
    {GroupGroup, GroupBox, "GroupGroup", PermGroup, {112, 287, 86, 80}, "Group", {}, kSmall},
    {PermCB6, CheckBox, "PermCB", GroupGroup, {118, 305, 78, 18}, "Execute", {}, kText, {}, {}, 6},
    {PermCB7, CheckBox, "PermCB", GroupGroup, {118, 324, 78, 18}, "Write", {}, kText, {}, {}, 7},
    {PermCB8, CheckBox, "PermCB", GroupGroup, {118, 343, 78, 18}, "Read", {}, kText, {}, {}, 8},
    {OtherGroup, GroupBox, "OtherGroup", PermGroup, {204, 287, 86, 80}, "Others", {}, kSmall},
    {PermCB9, CheckBox, "PermCB", OtherGroup, {210, 305, 78, 18}, "Execute", {}, kText, {}, {}, 9},
    {PermCB10, CheckBox, "PermCB", OtherGroup, {210, 324, 78, 18}, "Write", {}, kText, {}, {}, 10},
    {PermCB11, CheckBox, "PermCB", OtherGroup, {210, 343, 78, 18}, "Read", {}, kText, {}, {}, 11},
    {SpecialGroup, GroupBox, "SpecialGroup", PermGroup, {20, 371, 86, 80}, "Special", {}, kSmall},
    {PermCB0, CheckBox, "PermCB", SpecialGroup, {26, 389, 78, 18}, "Sticky", {}, kText, {}, {}, 0},
    {PermCB1, CheckBox, "PermCB", SpecialGroup, {26, 408, 78, 18}, "Uid", {}, kText, {}, {}, 1},
    {PermCB2, CheckBox, "PermCB", SpecialGroup, {26, 427, 78, 18}, "Gid", {}, kText, {}, {}, 2},
    {StaticText6, Label, "StaticText6", PermGroup, {116, 373, 170, 14}, "Owner", {}, kSmall},
    {OwnerMenu, PopupMenu, "OwnerMenu", PermGroup, {116, 389, 174, 22}, nullptr, {}, kSmall},
    {StaticText7, Label, "StaticText7", PermGroup, {116, 413, 170, 14}, "Group", {}, kSmall},
    {GroupMenu, PopupMenu, "GroupMenu", PermGroup, {116, 429, 174, 22}, nullptr, {}, kSmall},
    {SaveAuthBtn, PushButton, "SaveAuthBtn", PermGroup, {219, 453, 70, 20}, "Save"},
};
// clang-format on
static_assert(platform::isInCreationOrder(kControls));

}  // namespace panel

}  // namespace

void InfosContent::setSources(InfosSources* s) { g_sources = s; }

namespace {
const panels::PanelLook kLook{QStringLiteral("Infos"), QStringLiteral("Display Infos"),
                              platform::WindowPlacement::Side::Left};
}  // namespace

InfosContent::InfosContent(panels::PanelHost host, bool floating, QWidget* parent)
    : PanelContent(kLook, parent), host_(std::move(host)) {
    setObjectName("InfosContent");
    setFixedSize(kWidth, kHeight);

    using namespace panel;
    const platform::ControlSet c = platform::ControlSet::build(this, kControls);
    GeneralGroup = c.get<QGroupBox>(panel::GeneralGroup);
    TypeInfos = c.get<QLabel>(panel::TypeInfos);
    MoreBtn = c.get<QToolButton>(panel::MoreBtn);
    FileNameEdit = c.get<QLineEdit>(panel::FileNameEdit);
    PathName = c.get<QLabel>(panel::PathName);
    CreationDate = c.get<QLabel>(panel::CreationDate);
    ModifDate = c.get<QLabel>(panel::ModifDate);
    FileSize = c.get<QLabel>(panel::FileSize);
    LockCB = c.get<QCheckBox>(panel::LockCB);
    MaskedCB = c.get<QCheckBox>(panel::MaskedCB);
    ExtensionCB = c.get<QCheckBox>(panel::ExtensionCB);
    if (floating) ExtensionCB->setText("Hidden extension");
    EjectBtn = c.get<QToolButton>(panel::EjectBtn);
    EjectBtn->setToolTip("Eject");
    if (auto pic = app::res::EjectIcn()) EjectBtn->setIcon(pic->Icon());
    SaveGenBtn = c.get<QPushButton>(panel::SaveGenBtn);
    PermGroup = c.get<QGroupBox>(panel::PermGroup);
    // The boxes by their index in the permission bits' order.
    constexpr int permCB[12] = {PermCB0, PermCB1, PermCB2, PermCB3, PermCB4,  PermCB5,
                                PermCB6, PermCB7, PermCB8, PermCB9, PermCB10, PermCB11};
    for (std::size_t i = 0; i < PermCB.size(); ++i) PermCB[i] = c.get<QCheckBox>(permCB[i]);
    OwnerMenu = c.get<QComboBox>(panel::OwnerMenu);
    GroupMenu = c.get<QComboBox>(panel::GroupMenu);
    SaveAuthBtn = c.get<QPushButton>(panel::SaveAuthBtn);

    connect(SaveGenBtn, &QPushButton::clicked, this, &InfosContent::SaveGenBtn_Action);
    connect(SaveAuthBtn, &QPushButton::clicked, this, &InfosContent::SaveAuthBtn_Action);
    connect(EjectBtn, &QToolButton::clicked, this, &InfosContent::EjectBtn_Action);
    connect(MoreBtn, &QToolButton::clicked, this, &InfosContent::MoreBtn_Action);

    sizeTask_ = new FolderSizeTask(this);
    connect(sizeTask_, &FolderSizeTask::finished, this, &InfosContent::sizeFinished);
    // An item fills every control at once, and a small folder's size comes a
    // moment later: the panel is drawn once more, whole, when its paints
    // settle, so that a window manager that dropped the damage of one of
    // them shows it. Its controls draw over it, so any of them wakes it.
    new platform::LateRedraw(this);
}

InfosContent::~InfosContent() { sizeTask_->cancel(); }

void InfosContent::InitMenusOfUsers() {
    owners_ = AccountLists::parse(sources().usersListing());
    groups_ = AccountLists::parse(sources().groupsListing());
    for (const auto& n : owners_) OwnerMenu->addItem(platform::displayText(n));
    for (const auto& n : groups_) GroupMenu->addItem(platform::displayText(n));
    OwnerMenu->setCurrentIndex(-1);
    GroupMenu->setCurrentIndex(-1);
}

std::vector<std::string> InfosContent::rows(QComboBox* menu) const { return menu == OwnerMenu ? owners_ : groups_; }

void InfosContent::DisplayInfos(const platform::HeldItem& item) {
    if (item.item().isNull()) return;
    // Whatever was being summed belongs to the item shown before.
    ++ticket_;
    sizeTask_->cancel();
    // The item the row was found to show, held before it is read and read
    // only through the hold, so what is shown is one item and the one a save
    // changes.
    held_ = item.duplicate();
    InfosPresenter::Settings settings{host_.sumsFolderSizes(), host_.mayModify()};
    InfosState s;
    if (held_.valid()) s = InfosPresenter::compute(held_, settings, sources(), owners_, groups_);
    const platform::SystemError unreadable = held_.valid() ? s.unreadable : held_.error();
    if (unreadable) {
        // Nothing of another item, nor of this one half read, stays shown.
        ClearDisplay();
        platform::Beep();
        platform::MsgBox(unreadable == EACCES || unreadable == EPERM
                             ? "You have not authorizations to read this item."
                             : "This item cannot be shown: " + QString::fromLocal8Bit(unreadable.text().c_str()) + ".");
        return;
    }
    shown_ = held_.item();
    shownState_ = s;
    applyState(s);
    if (s.sizePending) sizeTask_->start(held_, ticket_);
}

// The name, the one field the user types in.
QWidget* InfosContent::firstField() const { return FileNameEdit; }

void InfosContent::applyState(const InfosState& s) {
    TypeInfos->setText(shown(s.TypeInfos));
    FileNameEdit->setText(shown(s.fileName));
    ExtensionCB->setChecked(s.ExtensionCB);
    CreationDate->setText(shown(s.CreationDate));
    ModifDate->setText(shown(s.ModifDate));
    FileSize->setText(shown(s.FileSize));
    showLocation(shown(s.PathName));
    LockCB->setEnabled(s.lockEnabled);
    ExtensionCB->setEnabled(s.extensionEnabled);
    MaskedCB->setEnabled(s.maskedEnabled);
    EjectBtn->setEnabled(s.ejectEnabled);
    MaskedCB->setChecked(s.MaskedCB);
    LockCB->setChecked(s.LockCB);
    for (size_t i = 0; i < PermCB.size(); ++i) {
        PermCB[i]->setChecked(s.PermCB[i]);
        PermCB[i]->setEnabled(s.permEnabled[i]);
    }
    OwnerMenu->setEnabled(s.menusEnabled);
    GroupMenu->setEnabled(s.menusEnabled);
    OwnerMenu->setCurrentIndex(s.ownerRow);
    GroupMenu->setCurrentIndex(s.groupRow);
    SaveGenBtn->setEnabled(s.saveEnabled);
    SaveAuthBtn->setEnabled(s.saveEnabled);
}

void InfosContent::showLocation(const QString& location) {
    // Whole on the label's lines where it fits, else its start and its end,
    // the parts that tell a search's rows apart; the whole in the tooltip.
    const platform::WrappedText w =
        platform::wrapWithin(location, PathName->font(), PathName->contentsRect().width(), panel::kLocationLines);
    PathName->setText(w.shown);
    PathName->setToolTip(w.whole ? QString() : platform::plainToolTip(location));
}

void InfosContent::sizeFinished(quint64 ticket, int outcome, qint64 bytes) {
    // An answer for an item the user has left is dropped.
    if (ticket != ticket_) return;
    using Outcome = platform::FolderSizeWalker::Outcome;
    switch (static_cast<Outcome>(outcome)) {
    case Outcome::Complete: FileSize->setText(shown(SizeText::ConvertSize(static_cast<std::uint64_t>(bytes)))); break;
    case Outcome::Cancelled: break;
    case Outcome::Incomplete:
    case Outcome::Unreadable:
        // Part of the folder could not be read: a sum would be too small, so
        // none is shown; the rest of the panel stays as displayed.
        FileSize->setText(InfosPresenter::kNotAvailable);
        platform::Beep();
        platform::MsgBox("You have not authorizations to read this item.");
        break;
    }
}

void InfosContent::forgetShown() {
    ++ticket_;
    sizeTask_->cancel();
    shown_.reset();
    shownState_ = {};
    held_ = {};
}

void InfosContent::ClearDisplay() {
    forgetShown();
    FileNameEdit->clear();
    for (QCheckBox* c : {LockCB, MaskedCB, ExtensionCB}) c->setChecked(false);
    for (QCheckBox* c : PermCB) c->setChecked(false);
    for (QLabel* l : {TypeInfos, CreationDate, ModifDate, FileSize, PathName}) l->clear();
    PathName->setToolTip(QString());
    SaveGenBtn->setEnabled(false);
    SaveAuthBtn->setEnabled(false);
    EjectBtn->setEnabled(false);
    OwnerMenu->setCurrentIndex(-1);
    GroupMenu->setCurrentIndex(-1);
}

bool InfosContent::itemToChange() {
    const platform::HeldItem current = host_.current();
    if (!current.valid()) return false;
    // The same item under the same name: a save acts on the item shown, and
    // only while it is the one the tree's current row shows.
    if (!shown_ || !held_.sameItem(current) || !(*shown_ == current.item())) {
        // What the user set is dropped with the refusal: the controls show the
        // item held, as it is.
        if (shown_) showAsItIsNow();
        platform::Beep();
        platform::MsgBox("Nothing was changed: the panel does not show the current item.");
        return false;
    }
    return true;
}

void InfosContent::report(const ChangeReport& r) { tellRefusals(r); }

void InfosContent::SaveGenBtn_Action() {
    if (!itemToChange()) return;
    const InfosState& was = shownState_;
    const MainChanges shown{was.LockCB, was.name, was.ExtensionCB, was.MaskedCB};
    // The field holds the name in its visible form, which reads back to the
    // very bytes: a name left as it was is the item's own, whatever they are.
    const std::optional<std::string> typed = platform::nameFromVisible(FileNameEdit->text().toStdString());
    if (!typed) {
        platform::Beep();
        platform::MsgBox(QString("Nothing was changed: ") + platform::kNoEscapeThere);
        return;
    }
    MainChanges c;
    c.locked = LockCB->isChecked();
    c.name = *typed;
    c.extensionHidden = ExtensionCB->isChecked();
    c.hidden = MaskedCB->isChecked();
    const bool volume = was.kind == InfosState::Kind::Volume;
    // Off the window's thread: a save may wait for the disk. Until it is
    // reported the panel takes no other save of its item.
    SaveGenBtn->setEnabled(false);
    SaveAuthBtn->setEnabled(false);
    // A panel closed meanwhile still has the tree show what its save did,
    // while the window is there to show it.
    panelSaves().save(held_.duplicate(), shown, c, volume,
                      [panel = QPointer<InfosContent>(this), window = QPointer<QMainWindow>(host_.window),
                       host = host_](MainSaving::Saved s) {
                          if (panel) return panel->mainSaved(std::move(s));
                          tellRefusals(s.report);
                          if (window && !s.volume && s.held.valid()) host.changed(s.held);
                      });
}

bool InfosContent::saving() { return panelSaves().busy(); }

void InfosContent::mainSaved(MainSaving::Saved s) {
    const bool stillShown = shown_ && held_.sameItem(s.held);
    if (stillShown) {
        // The save's hold has the name the save left.
        held_ = std::move(s.held);
        showAsItIsNow();
    }
    report(s.report);
    // The tree shows the change whatever row the user pressed meanwhile;
    // the volumes list again only for the volume still shown.
    if (!s.volume) {
        if (s.held.valid()) host_.changed(s.held);
        else if (stillShown)
            host_.changed(held_);
    } else if (stillShown) {
        emit volumeSaved();
    }
    emit mainSaveReported();
}

void InfosContent::SaveAuthBtn_Action() {
    if (!itemToChange()) return;
    const InfosState& was = shownState_;
    PermissionBoxes::Boxes boxes{};
    std::uint32_t keep = 0;
    for (size_t i = 0; i < PermCB.size(); ++i) {
        boxes[i] = PermCB[i]->isChecked();
        // A box the user did not change, or could not, keeps the item's own
        // bit: only what was changed from what was shown is written.
        if (!PermCB[i]->isEnabled() || boxes[i] == was.PermCB[i]) keep |= PermissionBoxes::kBits[i];
    }
    AuthorizationChanges c;
    c.mode = PermissionBoxes::modeFromBoxes(boxes);
    c.keepMask = keep;
    const int owner = OwnerMenu->currentIndex(), group = GroupMenu->currentIndex();
    if (owner > -1 && owner != was.ownerRow && OwnerMenu->isEnabled()) c.owner = owners_.at(static_cast<size_t>(owner));
    if (group > -1 && group != was.groupRow && GroupMenu->isEnabled()) c.group = groups_.at(static_cast<size_t>(group));
    const ChangeReport r = ItemChanger::saveAuthorizations(held_, c, was.startupVolume);
    showAsItIsNow();
    report(r);
    // A new mode can change the row's picture (an application or not).
    if (was.kind != InfosState::Kind::Volume) host_.changed(held_);
}

void InfosContent::showAsItIsNow() {
    InfosPresenter::Settings settings{host_.sumsFolderSizes(), host_.mayModify()};
    // Read through the hold, as the display was: the same item, as the save
    // left it, whatever its name is now.
    InfosState now = InfosPresenter::compute(held_, settings, sources(), owners_, groups_);
    if (now.unreadable) {
        // Nothing is left on screen that a save could take for the item's.
        ClearDisplay();
        return;
    }
    if (now.sizePending) {
        // A save changes no folder's size: the sum shown, or still being
        // made, stands.
        now.FileSize = FileSize->text().toStdString();
        now.sizePending = false;
    }
    shown_ = held_.item();
    shownState_ = now;
    applyState(now);
}

void InfosContent::EjectBtn_Action() {
    platform::HeldItem current = host_.current();
    if (!current.valid()) return;
    // The volume comes from the list of mounted volumes: the one the
    // current row's item lies on, by the mount of its hold, the panel's own
    // when it shows that item.
    auto list = host_.volumeList();
    const bool showsCurrent = shown_ && held_.sameItem(current);
    const platform::Volume* v =
        !list ? nullptr : list->findMountedAt(showsCurrent ? held_.descriptor() : current.descriptor());
    if (!v) {
        platform::Beep();
        platform::MsgBox("The volume could not be ejected: it is no longer mounted.");
        return;
    }
    // A held descriptor on the volume would keep it busy: the panel hands
    // its hold to the ejector, which checks what it hands over against it
    // and lets go of it first; the panel takes it again only when the eject
    // failed and the very same folder is still there.
    struct stat before {};
    const bool wasHeld = held_.status(before);
    platform::HeldItem volume = showsCurrent ? std::move(held_) : std::move(current);
    held_ = {};
    current = {};
    platform::EjectResult r = platform::volumeEjector().eject(*v, std::move(volume));
    if (!r.ok) {
        // Found again as its row shows it, never by the path alone.
        platform::HeldItem again = host_.current();
        struct stat now {};
        if (wasHeld && again.status(now) && now.st_dev == before.st_dev && now.st_ino == before.st_ino)
            held_ = std::move(again);
        platform::Beep();
        platform::MsgBox("The volume could not be ejected." + (r.message.isEmpty() ? QString() : "\n" + r.message));
        return;
    }
    EjectBtn->setEnabled(false);
}

void InfosContent::MoreBtn_Action() {
    // Modal, and destroyed as it closes: each press builds it anew.
    auto* w = new MoreWindow(host_, &held_, this);
    w->exec();
}

}  // namespace info
