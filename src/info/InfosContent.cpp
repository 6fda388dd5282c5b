#include "info/InfosContent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/App.h"
#include "app/Pictures.h"
#include "info/AccountLists.h"
#include "info/FolderSizeTask.h"
#include "info/InfosSources.h"
#include "info/MoreWindow.h"
#include "info/SizeText.h"
#include "platform/media/Picture.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/VolumeEjector.h"
#include "platform/system/FolderSizeWalker.h"
#include "platform/system/VolumeList.h"

namespace info {

namespace {

InfosSources* g_sources = nullptr;

InfosSources& sources() {
    static SystemInfosSources system;
    return g_sources ? *g_sources : system;
}

QString shown(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont sized(int points) {
    QFont f;
    f.setPointSize(points);
    return f;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect where, bool right = true) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(where);
    l->setFont(sized(10));
    if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLabel* value(QWidget* parent, const char* name, QRect where) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setGeometry(where);
    l->setFont(sized(10));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QCheckBox* box(QWidget* parent, const char* name, const QString& caption, QRect where, int points = 10) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setGeometry(where);
    c->setFont(sized(points));
    return c;
}

}  // namespace

void InfosContent::setSources(InfosSources* s) { g_sources = s; }

InfosContent::InfosContent(panels::PanelHost host, bool floating, QWidget* parent)
    : QWidget(parent), host_(std::move(host)) {
    setObjectName("InfosContent");
    setFixedSize(kWidth, kHeight);

    GeneralGroup = new QGroupBox("Main", this);
    GeneralGroup->setObjectName("GeneralGroup");
    GeneralGroup->setGeometry(12, 14, 287, 241);
    GeneralGroup->setFont(sized(10));
    QWidget* g = GeneralGroup;
    label(g, "StaticText1", "Type :", {4, 20, 76, 16});
    TypeInfos = value(g, "TypeInfos", {84, 20, 172, 16});
    MoreBtn = new QToolButton(g);
    MoreBtn->setObjectName("MoreBtn");
    MoreBtn->setText("+");
    MoreBtn->setGeometry(262, 20, 16, 16);
    label(g, "TextEdit6", "Name :", {4, 42, 76, 20});
    FileNameEdit = new QLineEdit(g);
    FileNameEdit->setObjectName("FileNameEdit");
    FileNameEdit->setGeometry(84, 42, 194, 20);
    FileNameEdit->setFont(sized(10));
    label(g, "TextEdit61", "Location :", {4, 68, 76, 16});
    PathName = value(g, "PathName", {84, 68, 194, 30});
    PathName->setWordWrap(true);
    PathName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label(g, "StaticText2", "Created :", {4, 98, 76, 16});
    CreationDate = value(g, "CreationDate", {84, 98, 194, 16});
    label(g, "StaticText3", "Modified :", {4, 114, 76, 16});
    ModifDate = value(g, "ModifDate", {84, 114, 194, 16});
    label(g, "StaticText4", "Size :", {4, 130, 76, 16});
    // Up to three lines: a volume's used and total space, each with its
    // count of bytes, do not fit on one.
    FileSize = value(g, "FileSize", {84, 131, 194, 48});
    FileSize->setWordWrap(true);
    FileSize->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label(g, "StaticText5", "Properties :", {4, 180, 76, 16});
    LockCB = box(g, "LockCB", "Locked", {84, 180, 90, 18});
    MaskedCB = box(g, "MaskedCB", "Hidden", {180, 180, 90, 18});
    ExtensionCB = box(g, "ExtensionCB", floating ? "Hidden extension" : "hidden extension", {84, 198, 190, 18});
    EjectBtn = new QToolButton(g);
    EjectBtn->setObjectName("EjectBtn");
    EjectBtn->setGeometry(12, 219, 16, 16);
    EjectBtn->setEnabled(false);
    EjectBtn->setToolTip("Eject");
    if (auto pic = app::res::EjectIcn()) EjectBtn->setIcon(pic->Icon());
    SaveGenBtn = new QPushButton("Save", g);
    SaveGenBtn->setObjectName("SaveGenBtn");
    // Below the properties, which the size's extra lines pushed down.
    SaveGenBtn->setGeometry(207, 216, 70, 22);

    PermGroup = new QGroupBox("Authorizations", this);
    PermGroup->setObjectName("PermGroup");
    PermGroup->setGeometry(12, 267, 287, 208);
    PermGroup->setFont(sized(10));
    struct Small {
        const char* name;
        const char* caption;
        QRect where;
        int firstBox;
    };
    // Owner, Group, Others side by side; Special below Owner.
    const Small smalls[] = {
        {"OwnerGroup", "Owner", {8, 20, 86, 80}, 3},
        {"GroupGroup", "Group", {100, 20, 86, 80}, 6},
        {"OtherGroup", "Others", {192, 20, 86, 80}, 9},
        {"SpecialGroup", "Special", {8, 104, 86, 80}, 0},
    };
    for (const auto& sm : smalls) {
        auto* gb = new QGroupBox(sm.caption, PermGroup);
        gb->setObjectName(sm.name);
        gb->setGeometry(sm.where);
        gb->setFont(sized(9));
        const bool special = sm.firstBox == 0;
        // Execute, Write, Read from top to bottom; Sticky, Uid, Gid.
        const char* captions[3] = {special ? "Sticky" : "Execute", special ? "Uid" : "Write", special ? "Gid" : "Read"};
        for (int k = 0; k < 3; ++k) {
            const int index = sm.firstBox + k;
            auto* c = box(gb, "PermCB", captions[k], {6, 18 + 19 * k, 78, 18});
            c->setProperty("index", index);
            PermCB[static_cast<size_t>(index)] = c;
        }
    }
    label(PermGroup, "StaticText6", "Owner", {104, 106, 170, 14}, false)->setFont(sized(9));
    OwnerMenu = new QComboBox(PermGroup);
    OwnerMenu->setObjectName("OwnerMenu");
    OwnerMenu->setGeometry(104, 122, 174, 22);
    OwnerMenu->setFont(sized(9));
    label(PermGroup, "StaticText7", "Group", {104, 146, 170, 14}, false)->setFont(sized(9));
    GroupMenu = new QComboBox(PermGroup);
    GroupMenu->setObjectName("GroupMenu");
    GroupMenu->setGeometry(104, 162, 174, 22);
    GroupMenu->setFont(sized(9));
    SaveAuthBtn = new QPushButton("Save", PermGroup);
    SaveAuthBtn->setObjectName("SaveAuthBtn");
    SaveAuthBtn->setGeometry(207, 186, 70, 20);

    connect(SaveGenBtn, &QPushButton::clicked, this, &InfosContent::SaveGenBtn_Action);
    connect(SaveAuthBtn, &QPushButton::clicked, this, &InfosContent::SaveAuthBtn_Action);
    connect(EjectBtn, &QToolButton::clicked, this, &InfosContent::EjectBtn_Action);
    connect(MoreBtn, &QToolButton::clicked, this, &InfosContent::MoreBtn_Action);

    sizeTask_ = new FolderSizeTask(this);
    connect(sizeTask_, &FolderSizeTask::finished, this, &InfosContent::sizeFinished);
}

InfosContent::~InfosContent() { sizeTask_->cancel(); }

void InfosContent::Open() {
    InitMenusOfUsers();
    if (auto item = host_.itemToShow()) DisplayInfos(*item);
}

void InfosContent::InitMenusOfUsers() {
    owners_ = AccountLists::parse(sources().usersListing());
    groups_ = AccountLists::parse(sources().groupsListing());
    for (const auto& n : owners_) OwnerMenu->addItem(platform::displayText(n));
    for (const auto& n : groups_) GroupMenu->addItem(platform::displayText(n));
    OwnerMenu->setCurrentIndex(-1);
    GroupMenu->setCurrentIndex(-1);
}

std::vector<std::string> InfosContent::rows(QComboBox* menu) const { return menu == OwnerMenu ? owners_ : groups_; }

void InfosContent::DisplayInfos(const platform::FolderItem& item) {
    if (item.isNull()) return;
    // Whatever was being summed belongs to the item shown before.
    ++ticket_;
    sizeTask_->cancel();
    // Held before it is read, and read only through the hold, so what is
    // shown is one item and the one a save changes.
    held_ = platform::HeldItem(item);
    InfosPresenter::Settings settings{app::theApp().FlagSizeFolder, app::theApp().FlagModify};
    InfosState s;
    if (held_.valid()) s = InfosPresenter::compute(held_, settings, sources(), owners_, groups_);
    const int unreadable = held_.valid() ? s.unreadable : (held_.error() ? held_.error() : ENOENT);
    if (unreadable) {
        // Nothing of another item, nor of this one half read, stays shown.
        ClearDisplay();
        platform::Beep();
        platform::MsgBox(unreadable == EACCES || unreadable == EPERM
                             ? "You have not authorizations to read this item."
                             : "This item cannot be shown: " + QString::fromLocal8Bit(std::strerror(unreadable)) + ".");
        return;
    }
    shown_ = item;
    shownState_ = s;
    applyState(s);
    if (s.sizePending) sizeTask_->start(held_, ticket_);
}

void InfosContent::applyState(const InfosState& s) {
    TypeInfos->setText(shown(s.TypeInfos));
    shownName_ = shown(s.FileName);
    FileNameEdit->setText(shownName_);
    ExtensionCB->setChecked(s.ExtensionCB);
    CreationDate->setText(shown(s.CreationDate));
    ModifDate->setText(shown(s.ModifDate));
    FileSize->setText(shown(s.FileSize));
    PathName->setText(shown(s.PathName));
    LockCB->setEnabled(s.LockEnabled);
    ExtensionCB->setEnabled(s.ExtensionEnabled);
    MaskedCB->setEnabled(s.MaskedEnabled);
    EjectBtn->setEnabled(s.EjectEnabled);
    MaskedCB->setChecked(s.MaskedCB);
    LockCB->setChecked(s.LockCB);
    for (size_t i = 0; i < PermCB.size(); ++i) {
        PermCB[i]->setChecked(s.PermCB[i]);
        PermCB[i]->setEnabled(s.PermEnabled[i]);
    }
    OwnerMenu->setEnabled(s.MenusEnabled);
    GroupMenu->setEnabled(s.MenusEnabled);
    OwnerMenu->setCurrentIndex(s.OwnerRow);
    GroupMenu->setCurrentIndex(s.GroupRow);
    SaveGenBtn->setEnabled(s.SaveEnabled);
    SaveAuthBtn->setEnabled(s.SaveEnabled);
}

void InfosContent::sizeFinished(quint64 ticket, int outcome, qint64 bytes) {
    // An answer for an item the user has left is dropped.
    if (ticket != ticket_) return;
    using Outcome = platform::FolderSizeWalker::Outcome;
    switch (static_cast<Outcome>(outcome)) {
    case Outcome::Complete:
        FileSize->setText(shown(SizeText::ConvertSize(static_cast<std::uint64_t>(bytes))));
        break;
    case Outcome::Cancelled:
        break;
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
    shownName_.clear();
    FileNameEdit->clear();
    for (QCheckBox* c : {LockCB, MaskedCB, ExtensionCB}) c->setChecked(false);
    for (QCheckBox* c : PermCB) c->setChecked(false);
    for (QLabel* l : {TypeInfos, CreationDate, ModifDate, FileSize, PathName}) l->clear();
    SaveGenBtn->setEnabled(false);
    SaveAuthBtn->setEnabled(false);
    EjectBtn->setEnabled(false);
    OwnerMenu->setCurrentIndex(-1);
    GroupMenu->setCurrentIndex(-1);
}

std::optional<platform::FolderItem> InfosContent::itemToChange() {
    std::optional<platform::FolderItem> current = host_.current();
    if (!current || current->isNull()) return std::nullopt;
    if (!shown_ || !(*shown_ == *current)) {
        platform::Beep();
        platform::MsgBox("Nothing was changed: the panel does not show the current item.");
        return std::nullopt;
    }
    return current;
}

void InfosContent::report(const ChangeReport& r) {
    if (r.ok()) return;
    platform::Beep();
    platform::MsgBox(QString::fromStdString(r.message()));
}

void InfosContent::SaveGenBtn_Action() {
    auto item = itemToChange();
    if (!item) return;
    const InfosState& was = shownState_;
    const MainChanges shown{was.LockCB, was.name, was.ExtensionCB, was.MaskedCB};
    MainChanges c;
    c.locked = LockCB->isChecked();
    // A name the field shows as it was displayed stays the item's own bytes,
    // even when they are not UTF-8 and the field could only show them altered.
    c.name = FileNameEdit->text() == shownName_ ? was.name : QFile::encodeName(FileNameEdit->text()).toStdString();
    c.extensionHidden = ExtensionCB->isChecked();
    c.hidden = MaskedCB->isChecked();
    ChangeReport r = ItemChanger::saveMain(held_, shown, c, was.kind == InfosState::Kind::Volume);
    if (!(r.item == *item)) {
        // Renamed: the panel goes on showing the same file under its new name.
        shown_ = r.item;
        shownState_.name = held_.name();
        shownName_ = QString::fromStdString(r.item.displayName());
    }
    rememberSaved();
    report(r);
    if (was.kind == InfosState::Kind::Volume) emit volumeSaved();
    else emit itemSaved();
}

void InfosContent::SaveAuthBtn_Action() {
    auto item = itemToChange();
    if (!item) return;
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
    if (owner > -1 && owner != was.OwnerRow && OwnerMenu->isEnabled()) c.owner = owners_.at(static_cast<size_t>(owner));
    if (group > -1 && group != was.GroupRow && GroupMenu->isEnabled()) c.group = groups_.at(static_cast<size_t>(group));
    const ChangeReport r = ItemChanger::saveAuthorizations(held_, c, was.startupVolume);
    rememberSaved();
    report(r);
}

void InfosContent::rememberSaved() {
    InfosPresenter::Settings settings{app::theApp().FlagSizeFolder, app::theApp().FlagModify};
    // Read through the hold, as the display was: the same item, as the save left it.
    const InfosState now = InfosPresenter::compute(held_, settings, sources(), owners_, groups_);
    if (now.unreadable) return;
    shownState_.LockCB = now.LockCB;
    shownState_.name = now.name;
    shownState_.ExtensionCB = now.ExtensionCB;
    shownState_.MaskedCB = now.MaskedCB;
    shownState_.PermCB = now.PermCB;
    shownState_.OwnerRow = now.OwnerRow;
    shownState_.GroupRow = now.GroupRow;
}

void InfosContent::EjectBtn_Action() {
    std::optional<platform::FolderItem> current = host_.current();
    if (!current || current->isNull()) return;
    // The volume comes from the list of mounted volumes: the one the panel
    // holds and shows, by its mount, when it shows the current item; else
    // the one mounted at the current item's path.
    auto list = host_.volumeList();
    const bool showsCurrent = shown_ && *shown_ == *current && held_.valid();
    const platform::Volume* v = !list ? nullptr
                                : showsCurrent ? list->findMountedAt(held_.descriptor())
                                               : list->findByMountPoint(current->path());
    if (!v) {
        platform::Beep();
        platform::MsgBox("The volume could not be ejected: it is no longer mounted.");
        return;
    }
    // A held descriptor on the volume would keep it busy: the panel lets go
    // of it first, and takes it again only when the eject failed and the
    // very same folder is still there.
    struct stat before {};
    const bool wasHeld = held_.status(before);
    held_ = {};
    platform::EjectResult r = platform::volumeEjector().eject(*v);
    if (!r.ok) {
        platform::HeldItem again(*current);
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
