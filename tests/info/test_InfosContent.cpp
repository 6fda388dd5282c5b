// The information panel driven through its controls, with a stand-in main
// window and stand-in answers from the system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/syscall.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>

#include <fstream>
#include <sstream>

#include "app/App.h"
#include "app/MyMenu.h"
#include "info/InfosContent.h"
#include "info/InfosSources.h"
#include "info/MoreWindow.h"
#include "info/PermissionBoxes.h"
#include "panels/PanelDrawer.h"
#include "panels/PanelWindow.h"
#include "platform/identity/ShownItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/VolumeEjector.h"
#include "support/CoreTestSupport.h"
#include "support/Fakes.h"
#include "support/NameSwapper.h"
#include "support/PermissionsBind.h"

// Every fsync the program makes goes through here (the libraries are linked
// into this test), so a test can tell which thread waited for the disk.
namespace {
thread_local int syncsOnThisThread = 0;
std::atomic<int> syncsEverywhere{0};
}  // namespace

extern "C" int fsync(int fd) {
    ++syncsOnThisThread;
    ++syncsEverywhere;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    ++syncsOnThisThread;
    ++syncsEverywhere;
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

using app::App;

using namespace info;
using coretest::readFile;
using coretest::writeFile;
using platform::FolderItem;

namespace {

struct FakeSources : InfosSources {
    std::string lock = "false", extension = "txt", ejectable = "false", startDisk = "false";
    std::string permissions = "root;disk;rdwr,;read,;none,";
    std::uint64_t total = 1024000, used = 512000;
    std::string fsLine = "File System: ext4\r";
    std::string users = "alice\rroot\r_svc\r", groups = "disk\rstaff\r";
    std::string GetLock(const platform::HeldItem&) override { return lock; }
    std::string GetExtensionOfFile(const platform::HeldItem&) override { return extension; }
    std::string GetEjectableDisk(const platform::HeldItem&) override { return ejectable; }
    std::string GetStartDisk(const platform::HeldItem&) override { return startDisk; }
    std::string GetPermissionsOfDisk(const platform::HeldItem&) override { return permissions; }
    bool volumeSpace(const platform::HeldItem&, std::uint64_t& t, std::uint64_t& u) override {
        t = total;
        u = used;
        return true;
    }
    std::string fileSystemLine(const platform::Volume&) override { return fsLine; }
    std::string usersListing() override { return users; }
    std::string groupsListing() override { return groups; }
};

struct FakeHost {
    std::optional<FolderItem> item;
    bool selected = true;
    // The settings the panel obeys.
    bool modify = false;
    bool sizeFolder = false;
    QMainWindow window;
    std::shared_ptr<const platform::VolumeList> list;
    // The names, after the change, of the items the panel said it changed.
    std::vector<std::string> changed;
    // The main window as the panel sees it: read at each of its actions.
    panels::PanelHost panelHost() {
        panels::PanelHost h;
        h.window = &window;
        h.currentItem = [this] { return item ? platform::HeldItem::byPath(*item) : platform::HeldItem(); };
        h.nodeSelected = [this] { return selected; };
        h.volumes = [this] { return list; };
        h.modificationsAllowed = [this] { return modify; };
        h.folderSizes = [this] { return sizeFolder; };
        h.itemChanged = [this](const platform::HeldItem& i) { changed.push_back(i.item().path()); };
        return h;
    }
};

struct RecordingEjector : platform::VolumeEjector {
    std::vector<std::string> ejected;
    platform::EjectResult answer{true, {}};

protected:
    platform::EjectResult run(const platform::EjectTarget& target) override {
        ejected.push_back(target.mountPoint);
        return answer;
    }
};

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        InfosContent::setSources(&sources);
        platform::setVolumeEjector(&ejector);
        host.list = sampleVolumes({"/media/nobody/USB STICK"});
        host.window.setGeometry(600, 100, 400, 495);
    }
    void TearDown() override {
        // The panels the test built and left open are its to destroy.
        delete drawer;
        delete floating;
        InfosContent::setSources(nullptr);
        platform::setVolumeEjector(nullptr);
    }
    InfosContent* openDrawer() {
        drawer = new panels::PanelDrawer(host.panelHost(), new InfosContent(host.panelHost(), false));
        drawer->open();
        return drawer->content<InfosContent>();
    }
    InfosContent* openFloating() {
        floating = new panels::PanelWindow(host.panelHost(), new InfosContent(host.panelHost(), true));
        floating->open();
        return floating->content<InfosContent>();
    }
    // Saves the "Main" group as a click does, and waits for the save, made
    // off the window's thread, to be reported.
    static void saveMainGroup(InfosContent* p) {
        QTest::mouseClick(p->SaveGenBtn, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([p] { return !p->saving(); }, 60000)) << "the save was never reported";
        QApplication::processEvents();
    }
    // Waits for the folder size to arrive.
    static bool waitForSize(InfosContent* p) {
        return QTest::qWaitFor([p] { return p->FileSize->text() != QStringLiteral("Calculating…"); }, 10000);
    }

    TestDesktop desktop;
    App app;
    FakeSources sources;
    FakeHost host;
    RecordingEjector ejector;
    testsupport::ScratchFolder tmp;
    QPointer<panels::PanelDrawer> drawer;
    QPointer<panels::PanelWindow> floating;
};

TEST_F(Panel, OpensEmptyWithoutASelectionAndFillsTheMenus) {
    host.selected = false;
    host.item = FolderItem(tmp.path());
    InfosContent* p = openDrawer();
    EXPECT_TRUE(p->FileNameEdit->text().isEmpty());
    EXPECT_TRUE(p->TypeInfos->text().isEmpty());
    ASSERT_EQ(p->OwnerMenu->count(), 2);  // "_svc" is left out
    EXPECT_EQ(p->OwnerMenu->itemText(0), "alice");
    EXPECT_EQ(p->GroupMenu->count(), 2);
    EXPECT_EQ(p->OwnerMenu->currentIndex(), -1);
    EXPECT_EQ(p->ExtensionCB->text(), "hidden extension");
    EXPECT_EQ(host.window.width(), 400 + InfosContent::kWidth);
}

TEST_F(Panel, ShowsAFileAndClearsIt) {
    ASSERT_TRUE(writeFile(tmp / "notes.txt", std::string(4096, 'n'), 0640));
    host.item = FolderItem(tmp / "notes.txt");
    host.modify = true;
    InfosContent* p = openDrawer();
    EXPECT_EQ(p->TypeInfos->text(), "Document");
    EXPECT_EQ(p->FileNameEdit->text(), "notes.txt");
    EXPECT_EQ(p->FileSize->text(), "6.0 Kb (4,096 bytes)");
    EXPECT_EQ(p->PathName->text(), QString::fromStdString(tmp.path()));
    EXPECT_TRUE(p->ExtensionCB->isEnabled());
    EXPECT_FALSE(p->EjectBtn->isEnabled());
    // 0640: owner read and write, group read.
    const bool expected[12] = {false, false, false, false, true, true, false, false, true, false, false, false};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p->PermCB[static_cast<size_t>(i)]->isChecked(), expected[i]) << i;
    EXPECT_TRUE(p->SaveGenBtn->isEnabled());
    EXPECT_FALSE(p->CreationDate->text().isEmpty() && p->ModifDate->text().isEmpty());

    p->ClearDisplay();
    EXPECT_TRUE(p->FileNameEdit->text().isEmpty());
    EXPECT_TRUE(p->FileSize->text().isEmpty());
    EXPECT_FALSE(p->PermCB[4]->isChecked());
    EXPECT_FALSE(p->SaveGenBtn->isEnabled());
    EXPECT_FALSE(p->SaveAuthBtn->isEnabled());
    EXPECT_TRUE(p->MoreBtn->isEnabled());
}

TEST_F(Panel, FolderSizeArrivesFromItsOwnThreadAndIsDroppedWhenTheItemChanged) {
    ::mkdir((tmp / "app.app").c_str(), 0755);
    ASSERT_TRUE(writeFile(tmp / "app.app/a", std::string(5000, 'a')));
    ASSERT_TRUE(writeFile(tmp / "other", "x"));
    host.sizeFolder = true;
    host.item = FolderItem(tmp / "app.app");
    InfosContent* p = openDrawer();
    EXPECT_EQ(p->TypeInfos->text(), "Application");
    EXPECT_FALSE(p->ExtensionCB->isEnabled());
    ASSERT_TRUE(waitForSize(p));
    EXPECT_EQ(p->FileSize->text(), "6.9 Kb (5,000 bytes)");

    // A size asked for and then left: whatever comes back is not shown.
    p->DisplayInfos(platform::HeldItem::byPath(FolderItem(tmp.path())));
    p->DisplayInfos(platform::HeldItem::byPath(FolderItem(tmp / "other")));
    QTest::qWait(200);
    EXPECT_EQ(p->FileSize->text(), "4 Kb (1 bytes)");

    host.sizeFolder = false;
    p->DisplayInfos(platform::HeldItem::byPath(FolderItem(tmp.path())));
    EXPECT_EQ(p->FileSize->text(), "Not available…");
}

TEST_F(Panel, ShowsAVolumeWithItsPrivileges) {
    host.item = FolderItem("/media/nobody/USB STICK");
    sources.ejectable = "true";
    InfosContent* p = openDrawer();
    sources.startDisk = "true";
    p->DisplayInfos(platform::HeldItem::byPath(FolderItem("/")));
    for (auto* c : p->PermCB) EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(p->OwnerMenu->isEnabled());
    EXPECT_EQ(p->TypeInfos->text(), "Volume (ext4)");
    EXPECT_EQ(p->FileSize->text(), "502.0 Kb (512,000 bytes) used on 1002.0 Kb (1,024,000 bytes)");
    EXPECT_TRUE(p->PathName->text().isEmpty());

    sources.startDisk = "false";
    p->DisplayInfos(platform::HeldItem::byPath(FolderItem("/")));
    // rdwr, read, none: 4 5 on, 7 off 8 on, 10 11 off; execute on; special off.
    const bool on[12] = {false, false, false, true, true, true, true, false, true, true, false, false};
    const bool enabled[12] = {false, false, false, false, true, true, false, true, true, false, true, true};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p->PermCB[static_cast<size_t>(i)]->isChecked(), on[i]) << i;
        EXPECT_EQ(p->PermCB[static_cast<size_t>(i)]->isEnabled(), enabled[i]) << i;
    }
    EXPECT_EQ(p->OwnerMenu->currentIndex(), p->OwnerMenu->findText("root"));
    EXPECT_EQ(p->GroupMenu->currentIndex(), p->GroupMenu->findText("disk"));
    EXPECT_TRUE(p->EjectBtn->isEnabled());
}

TEST_F(Panel, AVolumesSizeLineShowsWholeInBothPresentations) {
    // A two-terabyte disk, half full: the longest line the panel shows.
    sources.total = 2000398934016ull;
    sources.used = 1000204886016ull;
    host.item = FolderItem("/");
    for (bool inFloat : {false, true}) {
        SCOPED_TRACE(inFloat ? "floating" : "drawer");
        InfosContent* p = inFloat ? openFloating() : openDrawer();
        p->DisplayInfos(platform::HeldItem::byPath(FolderItem("/")));
        const QString text = p->FileSize->text();
        ASSERT_TRUE(text.contains(" used on ")) << text.toStdString();
        const QRect need = p->FileSize->fontMetrics().boundingRect(
            QRect(0, 0, p->FileSize->width(), 10000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        EXPECT_LE(need.width(), p->FileSize->width()) << text.toStdString();
        EXPECT_LE(need.height(), p->FileSize->height()) << text.toStdString();
        // Nothing of the group stands over it, and every control shows whole.
        const QRect size = p->FileSize->geometry();
        for (QWidget* c : p->GeneralGroup->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (c == p->FileSize || c->objectName() == "StaticText4") continue;
            EXPECT_FALSE(c->geometry().intersects(size)) << c->objectName().toStdString();
            EXPECT_TRUE(p->GeneralGroup->rect().contains(c->geometry())) << c->objectName().toStdString();
        }
        EXPECT_FALSE(p->ExtensionCB->geometry().intersects(p->SaveGenBtn->geometry()));
        EXPECT_LE(p->ExtensionCB->sizeHint().width(), p->ExtensionCB->width());
        if (inFloat) floating->closePanel();
        else
            drawer->closePanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The volume is found by the mount of the item the row holds, never by a
// path: an item the host no longer finds is not ejected.
TEST_F(Panel, EjectsTheListedVolumeAndReportsAFailure) {
    host.list = platform::VolumeList::mounted();
    host.item = FolderItem("/");
    InfosContent* p = openDrawer();
    p->EjectBtn->setEnabled(true);
    QTest::mouseClick(p->EjectBtn, Qt::LeftButton);
    EXPECT_EQ(ejector.ejected, std::vector<std::string>{"/"});
    EXPECT_FALSE(p->EjectBtn->isEnabled());

    ejector.answer = {false, "Device is busy"};
    p->EjectBtn->setEnabled(true);
    QTest::mouseClick(p->EjectBtn, Qt::LeftButton);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(desktop.alerts.messages[0], "The volume could not be ejected.\nDevice is busy");
    EXPECT_EQ(desktop.alerts.beeps, 1);

    host.item = FolderItem("/media/nobody/Gone");
    QTest::mouseClick(p->EjectBtn, Qt::LeftButton);
    EXPECT_EQ(ejector.ejected.size(), 2u);
}

// The volume ejected is the one the panel holds and shows, found by its
// mount rather than by its path.
TEST_F(Panel, EjectsTheVolumeItHolds) {
    host.list = platform::VolumeList::mounted();
    host.item = FolderItem("/");
    InfosContent* p = openDrawer();
    EXPECT_EQ(p->TypeInfos->text().left(6), "Volume");
    p->EjectBtn->setEnabled(true);
    QTest::mouseClick(p->EjectBtn, Qt::LeftButton);
    EXPECT_EQ(ejector.ejected, std::vector<std::string>{"/"});
}

// The volume list was read while the volume was mounted at x/usb; since,
// x/usb was made to lead to another volume (here a link to /proc). The
// ejecting program, which looks the mount point up by itself, is never
// handed a path that leads elsewhere than the volume the panel holds.
TEST_F(Panel, EjectNeverHandsOverAMountPointThatLeadsToAnotherVolume) {
    std::string rootLine;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, within, at;
        fields >> id >> parent >> numbers >> within >> at;
        if (at == "/") rootLine = line;
    }
    ASSERT_FALSE(rootLine.empty());
    const std::string usb = tmp.path() + "/x/usb";
    ASSERT_EQ(::mkdir((tmp.path() + "/x").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/proc", usb.c_str()), 0);
    // The root's line, as if "/" were mounted at x/usb: the same mount.
    const std::size_t at = rootLine.find(" / ", rootLine.find(' ', rootLine.find(' ', rootLine.find(' ') + 1) + 1) + 1);
    ASSERT_NE(at, std::string::npos);
    const std::string moved = rootLine.substr(0, at) + " " + usb + " " + rootLine.substr(at + 3);
    host.list =
        std::make_shared<const platform::VolumeList>(platform::VolumeList::fromMountInfo(moved, tmp.path(), {}));
    ASSERT_NE(host.list->findByMountPoint(usb), nullptr) << moved;
    host.item = FolderItem("/");
    InfosContent* p = openDrawer();
    p->EjectBtn->setEnabled(true);
    QTest::mouseClick(p->EjectBtn, Qt::LeftButton);
    EXPECT_TRUE(ejector.ejected.empty()) << "handed " << ejector.ejected.front();
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(desktop.alerts.messages[0],
              "The volume could not be ejected.\nIts mount point no longer leads to the volume shown.");
}

// An item that is no longer the one its row showed is said so in our words,
// never in those of a kernel error that happens to share its number.
TEST_F(Panel, AnItemNoLongerTheOneShownIsSaidSoInOurWords) {
    ASSERT_TRUE(writeFile(tmp / "shown", "shown", 0644));
    host.item = FolderItem(tmp / "shown");
    InfosContent* p = openDrawer();
    platform::ShownItem::Place place;
    place.rootPath = tmp.path();
    place.rootIdentity = platform::ItemIdentity::ofPath(tmp.path().c_str());
    place.below = {"shown"};
    place.identity = platform::ItemIdentity::ofPath((tmp / "shown").c_str());
    ASSERT_EQ(::unlink((tmp / "shown").c_str()), 0);
    ASSERT_EQ(::mkdir((tmp / "shown").c_str(), 0755), 0);
    desktop.alerts.messages.clear();
    p->DisplayInfos(platform::HeldItem(platform::ShownItem::resolve(place)));
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(desktop.alerts.messages[0], "This item cannot be shown: the item is no longer the one shown.");
}

// The main window's current item moved on (by keyboard, say) without the
// panel showing it: a save touches neither file.
TEST_F(Panel, SaveAfterTheCurrentItemMovedTouchesNoOtherFile) {
    ASSERT_TRUE(writeFile(tmp / "shown", "shown", 0644));
    ASSERT_TRUE(writeFile(tmp / "next", "next", 0644));
    host.modify = true;
    host.item = FolderItem(tmp / "shown");
    InfosContent* p = openDrawer();
    host.item = FolderItem(tmp / "next");
    p->FileNameEdit->setText("renamed");
    p->PermCB[9]->setChecked(true);
    saveMainGroup(p);
    QTest::mouseClick(p->SaveAuthBtn, Qt::LeftButton);
    EXPECT_EQ(readFile(tmp / "shown"), "shown");
    EXPECT_EQ(readFile(tmp / "next"), "next");
    EXPECT_FALSE(FolderItem(tmp / "renamed").exists());
    struct stat st {};
    ::stat((tmp / "next").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(desktop.alerts.messages.size(), 2u);
}

// Root shows a file in a folder another user can write, while that user
// swaps the names of their own set-user-ID program and of root's: a save of
// the group alone changes the group of the file shown and nothing else, so
// the user's program never becomes root's, and the file not shown is left.
TEST_F(Panel, ASaveOfTheGroupAloneChangesNothingElseWhileNamesAreSwapped) {
    sources.users = "root\rnobody\r";
    sources.groups = "root\rnogroup\r";
    ASSERT_TRUE(writeFile(tmp / "a", "the user's own program", 04755));
    ASSERT_TRUE(writeFile(tmp / "b", "root's program", 04755));
    platform::UniqueFd users(::open((tmp / "a").c_str(), O_RDONLY | O_CLOEXEC));
    platform::UniqueFd roots(::open((tmp / "b").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(users && roots);
    // By their descriptors: the names are anybody's while they are swapped.
    auto reset = [&] {
        ::fchown(users.get(), 65534, 65534);
        ::fchmod(users.get(), 04755);
        ::fchown(roots.get(), 0, 0);
        ::fchmod(roots.get(), 04755);
    };
    reset();
    host.modify = true;
    host.item = FolderItem(tmp / "a");
    InfosContent* p = openDrawer();
    platform::UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int wrong = 0, saved = 0;
    {
        testsupport::NameSwapper swapper(dir.get(), "a", "b");
        for (int i = 0; i < 400; ++i) {
            p->DisplayInfos(platform::HeldItem::byPath(FolderItem(tmp / "a")));
            // Which of the two the panel shows, by the owner it shows.
            const bool showsRoots = p->OwnerMenu->currentText() == "root";
            const int shownGroup = p->GroupMenu->currentIndex();
            const bool shownSuid = p->PermCB[1]->isChecked();
            // The other group than the one shown, and nothing else.
            p->GroupMenu->setCurrentIndex(shownGroup == 1 ? 0 : 1);
            p->SaveAuthBtn_Action();
            struct stat u {
            }, r{};
            ::fstat(users.get(), &u);
            ::fstat(roots.get(), &r);
            const struct stat& shown = showsRoots ? r : u;
            const struct stat& other = showsRoots ? u : r;
            if (u.st_uid != 65534 || r.st_uid != 0) ++wrong;
            if (!shownSuid) ++wrong;  // what was shown was not the file held
            if ((other.st_mode & 07777) != 04755 || other.st_gid != (showsRoots ? 65534u : 0u)) ++wrong;
            // Giving a file another group drops its set-user-ID bit, as chgrp does.
            if ((shown.st_mode & 0777) != 0755) ++wrong;
            if (shown.st_gid != (showsRoots ? 0u : 65534u)) ++saved;
            reset();
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(saved, 0);
}

// The user changes a box, saves, changes their mind and saves again, with
// the panel left open on the item: the second save is a change from what
// the first one left, and is made.
TEST_F(Panel, ASecondSaveUndoesTheFirst) {
    ASSERT_TRUE(writeFile(tmp / "notes.txt", "n", 0640));
    host.modify = true;
    host.item = FolderItem(tmp / "notes.txt");
    InfosContent* p = openDrawer();
    auto listed = [&] { return readFile(tmp / ".hidden").find("notes.txt") != std::string::npos; };
    auto mode = [&] {
        struct stat st {};
        ::stat((tmp / "notes.txt").c_str(), &st);
        return st.st_mode & 07777;
    };

    p->MaskedCB->setChecked(true);
    saveMainGroup(p);
    ASSERT_TRUE(listed());
    p->MaskedCB->setChecked(false);
    saveMainGroup(p);
    EXPECT_FALSE(listed());

    const size_t othersRead = static_cast<size_t>(PermissionBoxes::readBox(2));
    p->PermCB[othersRead]->setChecked(true);
    QTest::mouseClick(p->SaveAuthBtn, Qt::LeftButton);
    ASSERT_EQ(mode(), 0644u);
    p->PermCB[othersRead]->setChecked(false);
    QTest::mouseClick(p->SaveAuthBtn, Qt::LeftButton);
    EXPECT_EQ(mode(), 0640u);
    EXPECT_TRUE(desktop.alerts.messages.empty());
}

// What the boxes show of the set-user-ID and set-group-ID bits after a save.
bool boxChecked(const InfosContent* p, int box) { return p->PermCB[static_cast<size_t>(box)]->isChecked(); }

// Root gives a user's set-user-ID and set-group-ID program another owner or
// group: the system clears both bits, and the boxes say so. A next save made
// without touching them, or touching another box, never writes them back.
TEST_F(Panel, AfterAChangeOfOwnerOrGroupTheBoxesShowTheBitsTheSystemCleared) {
    sources.users = "root\rnobody\r";
    sources.groups = "root\rnogroup\r";
    host.modify = true;
    struct Case {
        const char* what;
        bool owner;  // else the group
        int untick;  // a box unticked before the second save, or -1
        uid_t uid;   // what the item is after the saves
        gid_t gid;
        mode_t mode;
    };
    const size_t othersRead = static_cast<size_t>(PermissionBoxes::readBox(2));
    const Case cases[] = {
        {"group root, then Save untouched", false, -1, 65534, 0, 0755},
        {"owner root, then Others read unticked", true, static_cast<int>(othersRead), 0, 65534, 0751},
    };
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.what);
            const std::string file = tmp / "program";
            ASSERT_TRUE(writeFile(file, "the user's program", 06755));
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::chmod(file.c_str(), 06755), 0);
            host.item = FolderItem(file);
            InfosContent* p = drawer ? drawer->content<InfosContent>() : openDrawer();
            p->DisplayInfos(platform::HeldItem::byPath(*host.item));
            ASSERT_TRUE(boxChecked(p, 1) && boxChecked(p, 2));
            QComboBox* menu = k.owner ? p->OwnerMenu : p->GroupMenu;
            menu->setCurrentIndex(menu->findText("root"));
            QTest::mouseClick(p->SaveAuthBtn, Qt::LeftButton);
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            ASSERT_EQ(st.st_mode & 07777, 0755u) << "the system clears both bits";
            EXPECT_FALSE(boxChecked(p, 1)) << "Uid still ticked";
            EXPECT_FALSE(boxChecked(p, 2)) << "Gid still ticked";
            if (k.untick >= 0) p->PermCB[static_cast<size_t>(k.untick)]->setChecked(false);
            QTest::mouseClick(p->SaveAuthBtn, Qt::LeftButton);
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, k.uid);
            EXPECT_EQ(st.st_gid, k.gid);
            EXPECT_EQ(st.st_mode & 07777, k.mode);
            EXPECT_EQ(desktop.alerts.messages, std::vector<QString>{});
            ::unlink(file.c_str());
        }();
    }
}

// A save that changes what another control shows (a rename out of a name
// beginning with ".") leaves every control showing the item as it is now: a
// later save of the extension flag alone does not hide the item.
TEST_F(Panel, AfterARenameTheHiddenBoxShowsWhatTheNewNameIs) {
    ASSERT_TRUE(writeFile(tmp / ".x.txt", "x"));
    host.modify = true;
    host.item = FolderItem(tmp / ".x.txt");
    InfosContent* p = openDrawer();
    ASSERT_TRUE(p->MaskedCB->isChecked());
    p->FileNameEdit->setText("x.txt");
    saveMainGroup(p);
    ASSERT_EQ(readFile(tmp / "x.txt"), "x");
    EXPECT_FALSE(p->MaskedCB->isChecked()) << "a name without a dot is not hidden";
    host.item = FolderItem(tmp / "x.txt");
    p->ExtensionCB->setChecked(!p->ExtensionCB->isChecked());
    saveMainGroup(p);
    EXPECT_FALSE(FolderItem(tmp / ".hidden").exists()) << readFile(tmp / ".hidden");
    EXPECT_TRUE(FolderItem(tmp / "x.txt").visible());
    EXPECT_EQ(desktop.alerts.messages, std::vector<QString>{});
}

// A save refused in part shows the item as it is, not what was asked: the
// refused name is not left in the field to be taken for the item's.
TEST_F(Panel, AfterARefusalEveryControlShowsTheItemAsItIs) {
    ASSERT_TRUE(writeFile(tmp / "old", "o", 0600));
    ASSERT_TRUE(writeFile(tmp / "taken", "t"));
    host.modify = true;
    host.item = FolderItem(tmp / "old");
    InfosContent* p = openDrawer();
    p->FileNameEdit->setText("taken");
    p->MaskedCB->setChecked(true);
    saveMainGroup(p);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_EQ(p->FileNameEdit->text(), "old");
    EXPECT_TRUE(p->MaskedCB->isChecked()) << "the visibility was saved";
    // A mode the system refuses: the set-user-ID bit of another user's file,
    // asked without the privilege to change it.
    ASSERT_TRUE(writeFile(tmp / "roots", "r", 0644));
    ASSERT_EQ(::chown((tmp / "roots").c_str(), 65534, 65534), 0);
    host.item = FolderItem(tmp / "roots");
    p->DisplayInfos(platform::HeldItem::byPath(*host.item));
    ::chmod((tmp / "roots").c_str(), 0640);  // changed by another program since it was shown
    p->PermCB[1]->setChecked(true);
    {
        PermissionsBind bind({CAP_FOWNER});
        ASSERT_TRUE(bind.active());
        QTest::mouseClick(p->SaveAuthBtn, Qt::LeftButton);
    }
    EXPECT_EQ(desktop.alerts.messages.size(), 2u);
    EXPECT_FALSE(boxChecked(p, 1));
    EXPECT_FALSE(boxChecked(p, static_cast<int>(PermissionBoxes::readBox(2)))) << "the mode as it is now: 0640";
}

// A name that is not UTF-8 can only be shown altered: a save that leaves the
// name field as it was keeps the item's own bytes, and the list of hidden
// items names it by them.
TEST_F(Panel, ANameThatIsNotUtf8KeepsItsBytesThroughASave) {
    const std::string name = "caf\xe9 \xff.txt";
    ASSERT_TRUE(writeFile(tmp / name, "x"));
    host.modify = true;
    host.item = FolderItem(tmp / name);
    InfosContent* p = openDrawer();
    p->MaskedCB->setChecked(true);
    saveMainGroup(p);
    EXPECT_TRUE(desktop.alerts.messages.empty());
    EXPECT_EQ(readFile(tmp / name), "x");
    EXPECT_EQ(readFile(tmp / ".hidden"), name + "\n");
    p->MaskedCB->setChecked(false);
    saveMainGroup(p);
    EXPECT_EQ(readFile(tmp / ".hidden"), "");
    EXPECT_EQ(readFile(tmp / name), "x");
}

// The location as the panel shows it: its lines joined, or the whole of it
// from its tooltip when the panel shows it cut.
QString locationOf(const InfosContent* p) {
    if (!p->PathName->toolTip().isEmpty()) return p->PathName->toolTip();
    return QString(p->PathName->text()).remove('\n');
}

// Every character of a name shows in the panel: a line feed, BEL, a tab,
// U+009C and a byte that is no UTF-8, each as its escape, as the tree shows
// them, in the name field as in the location.
TEST_F(Panel, ANameWithControlCharactersShowsEveryCharacterInTheFields) {
    const std::string folder = "in\tfolder\a";
    const std::string name = "-nl\nbel\a tab\t c1\xc2\x9c byte\xff end";
    ASSERT_EQ(::mkdir((tmp / folder).c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / (folder + "/" + name), "x"));
    host.item = FolderItem(tmp / (folder + "/" + name));
    for (bool inFloat : {false, true}) {
        SCOPED_TRACE(inFloat ? "floating" : "drawer");
        InfosContent* p = inFloat ? openFloating() : openDrawer();
        EXPECT_EQ(p->FileNameEdit->text(), "-nl\\nbel\\a tab\\t c1\\xC2\\x9C byte\\xFF end");
        EXPECT_EQ(locationOf(p), QString::fromStdString(tmp.path()) + "/in\\tfolder\\a");
    }
}

// The name field holds the name as it shows it, and what it holds reads
// back to one name, the very bytes: a name left as it is stays the item's
// own through a save of another change, a part edited keeps every other
// byte, escapes typed are the characters they show, and a backslash that
// starts no escape renames nothing and saves nothing.
TEST_F(Panel, WhatTheNameFieldHoldsReadsBackToOneName) {
    const std::string odd = "-nl\nbel\a tab\t c1\xc2\x9c byte\xff.txt";
    const QString oddShown = "-nl\\nbel\\a tab\\t c1\\xC2\\x9C byte\\xFF.txt";
    const char* const kNoEscape =
        "Nothing was changed: the name holds a backslash that starts no escape. Type \\\\ for a backslash, \\n for "
        "a line feed, \\t for a tab, or \\x and two hexadecimal digits for any byte.";
    const struct {
        const char* what;
        std::string name;     // the item's name
        QString shown;        // what the field shows of it
        QString typed;        // what the field holds at the save
        std::string after;    // the item's name after the save
        QString shownAfter;   // what the field shows then
        const char* message;  // the start of what the save says, if anything
    } cases[] = {
        {"left as it is", odd, oddShown, oddShown, odd, oddShown, nullptr},
        {"a part edited", odd, oddShown, "-nl\\nbel\\a tab\\t c1\\xC2\\x9C byte\\xFF.md",
         "-nl\nbel\a tab\t c1\xc2\x9c byte\xff.md", "-nl\\nbel\\a tab\\t c1\\xC2\\x9C byte\\xFF.md", nullptr},
        {"typed with escapes", "plain", "plain", "new\\nline\\ttab\\abel\\xC2\\x9C\\xFE",
         "new\nline\ttab\abel\xc2\x9c\xfe", "new\\nline\\ttab\\abel\\xC2\\x9C\\xFE", nullptr},
        {"a backslash left as it is", "C:\\dir", "C:\\\\dir", "C:\\\\dir", "C:\\dir", "C:\\\\dir", nullptr},
        {"a backslash typed", "plain", "plain", "C:\\\\dir2", "C:\\dir2", "C:\\\\dir2", nullptr},
        {"escapes in lower case", "plain", "plain", "\\xc3\\xa9t\\xc3\\xa9", "\xc3\xa9t\xc3\xa9",
         QString::fromUtf8("\xc3\xa9t\xc3\xa9"), nullptr},
        // The field keeps what was typed, for the user to mend.
        {"a backslash that starts no escape", "plain", "plain", "a\\qb", "plain", "a\\qb", kNoEscape},
        {"a slash typed as a byte", "plain", "plain", "a\\x2Fb", "plain", "plain", "The name was not changed"},
    };
    host.modify = true;
    InfosContent* p = nullptr;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& k = cases[i];
        SCOPED_TRACE(k.what);
        const std::string folder = tmp / std::to_string(i);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_TRUE(writeFile(folder + "/" + k.name, "x"));
        host.item = FolderItem(folder + "/" + k.name);
        if (!p) p = openDrawer();
        else
            p->DisplayInfos(platform::HeldItem::byPath(*host.item));
        EXPECT_EQ(p->FileNameEdit->text(), k.shown);
        desktop.alerts.messages.clear();
        p->FileNameEdit->setText(k.typed);
        // Another change saved with the name (not the visibility, which a
        // name with a line break cannot have): made, unless nothing is.
        ASSERT_FALSE(p->ExtensionCB->isChecked());
        p->ExtensionCB->setChecked(true);
        saveMainGroup(p);
        EXPECT_EQ(readFile(folder + "/" + k.after), "x");
        if (k.after != k.name) {
            EXPECT_NE(::access((folder + "/" + k.name).c_str(), F_OK), 0) << "the old name stays";
        }
        if (k.message) {
            ASSERT_EQ(desktop.alerts.messages.size(), 1u);
            EXPECT_TRUE(desktop.alerts.messages[0].startsWith(k.message)) << desktop.alerts.messages[0].toStdString();
        } else {
            EXPECT_TRUE(desktop.alerts.messages.empty()) << desktop.alerts.messages[0].toStdString();
        }
        const bool nothingSaved = k.message == kNoEscape;
        const auto held = platform::HeldItem::byPath(FolderItem(folder + "/" + k.after));
        EXPECT_EQ(ItemChanger::current(held).extensionHidden, !nothingSaved);
        EXPECT_EQ(p->FileNameEdit->text(), k.shownAfter);
    }
}

TEST_F(Panel, SavesTheNameAndTellsTheMainWindow) {
    ASSERT_TRUE(writeFile(tmp / "old", "o"));
    ASSERT_TRUE(writeFile(tmp / "taken", "t"));
    host.modify = true;
    host.item = FolderItem(tmp / "old");
    InfosContent* p = openDrawer();
    p->FileNameEdit->setText("taken");
    saveMainGroup(p);
    EXPECT_EQ(readFile(tmp / "old"), "o");
    EXPECT_EQ(readFile(tmp / "taken"), "t");
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].startsWith("The name was not changed"));
    p->FileNameEdit->setText("new");
    saveMainGroup(p);
    EXPECT_EQ(readFile(tmp / "new"), "o");
    // The refused save changed nothing, but the folder is shown as it is anyway.
    EXPECT_EQ(host.changed, (std::vector<std::string>{tmp / "old", tmp / "new"}));
}

// The name field is read when "Save" is pressed, and only then: Return
// typed in it saves nothing, in either presentation.
TEST_F(Panel, ReturnInTheNameFieldSavesNothingUntilSaveIsPressed) {
    ASSERT_TRUE(writeFile(tmp / "old", "o"));
    host.modify = true;
    host.item = FolderItem(tmp / "old");
    for (bool drawerShown : {true, false}) {
        SCOPED_TRACE(drawerShown ? "drawer" : "floating");
        InfosContent* p = drawerShown ? openDrawer() : openFloating();
        p->FileNameEdit->setFocus();
        p->FileNameEdit->setText("new");
        QTest::keyClick(p->FileNameEdit, Qt::Key_Return);
        QTest::keyClick(p->FileNameEdit, Qt::Key_Enter);
        EXPECT_FALSE(p->saving());
        QApplication::processEvents();
        EXPECT_EQ(readFile(tmp / "old"), "o");
        EXPECT_TRUE(host.changed.empty());
        EXPECT_EQ(p->FileNameEdit->text(), "new") << "what was typed stays, to be saved";
        if (drawerShown) drawer->closePanel();
        else
            floating->closePanel();
    }
    InfosContent* p = openDrawer();
    p->FileNameEdit->setText("new");
    saveMainGroup(p);
    EXPECT_EQ(readFile(tmp / "new"), "o");
}

TEST_F(Panel, FloatingPanelStandsLeftOfTheMainWindowAndClosesByItsBox) {
    host.item = FolderItem(tmp.path());
    host.window.move(20, 50);
    openFloating();
    panels::PanelWindow* f = floating;
    int closed = 0;
    f->whenClosed([&closed] { ++closed; });
    EXPECT_EQ(f->windowTitle(), "Display Infos");
    // Too near the edge to stand on its left: on its right, over none of it.
    EXPECT_GT(f->geometry().left(), host.window.geometry().right());
    EXPECT_TRUE(f->screen()->availableGeometry().contains(f->frameGeometry()));
    EXPECT_EQ(f->frameGeometry().top(), host.window.frameGeometry().top()) << "level with the main window";
    // A title and a close box only, at a size the window manager cannot change.
    const Qt::WindowFlags flags = f->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint) && flags.testFlag(Qt::WindowCloseButtonHint));
    for (Qt::WindowType no : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(flags.testFlag(no)) << no;
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    EXPECT_EQ(f->content<InfosContent>()->ExtensionCB->text(), "Hidden extension");
    f->close();
    EXPECT_EQ(closed, 1) << "what the main window hears, and its menu item follows";
    EXPECT_FALSE(f->isOpen());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(floating.isNull()) << "a closed panel is destroyed";
}

TEST_F(Panel, UnixDetailsOfTheCurrentItem) {
    ASSERT_TRUE(writeFile(tmp / "script.sh", "#!/bin/sh\necho hi\n", 0755));
    host.item = FolderItem(tmp / "script.sh");
    whenModal("MoreWindow", [](QWidget* w) {
        auto* more = static_cast<MoreWindow*>(w);
        EXPECT_EQ(more->windowTitle(), "Infos");
        // Resizable, with neither a close box nor a minimise or zoom control.
        const Qt::WindowFlags flags = more->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        for (Qt::WindowType no :
             {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
            EXPECT_FALSE(flags.testFlag(no)) << no;
        EXPECT_NE(more->minimumSize(), more->maximumSize());
        EXPECT_FALSE(more->InfoEdit->toPlainText().isEmpty());
        EXPECT_FALSE(more->InfoEdit->toPlainText().contains(", "));
        QTest::mouseClick(more->ExitBtn, Qt::LeftButton);
    });
    InfosContent* p = openDrawer();
    QTest::mouseClick(p->MoreBtn, Qt::LeftButton);
    EXPECT_EQ(p->findChild<MoreWindow*>(), nullptr) << "closed, it is gone";
}

}  // namespace

// A save of the visibility waits for the disk (a new list is synced before
// it takes the name: an fsync took 307 ms while another program wrote to the
// same disk), and never on the window's thread: the save is handed off, the
// panel shows the item as the save left it once it is made, and the list
// reached the disk.
TEST_F(Panel, AVisibilitySaveNeverWaitsForTheDiskOnTheWindowsThread) {
    struct Case {
        const char* what;
        const char* listBefore;  // null: the folder has none
        bool hide;
        const char* listAfter;
    } const cases[] = {
        {"hiding, the list made", nullptr, true, "item\n"},
        {"hiding, a line appended", "first\n", true, "first\nitem\n"},
        {"showing again, the list replaced", "first\nitem\n", false, "first\n"},
    };
    host.modify = true;
    for (const Case& k : cases) {
        [&] {
            SCOPED_TRACE(k.what);
            ::unlink((tmp / ".hidden").c_str());
            ASSERT_TRUE(writeFile(tmp / "item", "x"));
            if (k.listBefore) {
                ASSERT_TRUE(writeFile(tmp / ".hidden", k.listBefore, 0644));
            }
            host.item = FolderItem(tmp / "item");
            InfosContent* p = openDrawer();
            ASSERT_EQ(p->MaskedCB->isChecked(), !k.hide);
            p->MaskedCB->setChecked(k.hide);
            const int before = syncsOnThisThread, everywhere = syncsEverywhere;
            QTest::mouseClick(p->SaveGenBtn, Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([p] { return !p->saving(); }, 60000)) << "the save was never reported";
            QApplication::processEvents();
            EXPECT_EQ(syncsOnThisThread - before, 0) << "the window's thread waited for the disk";
            EXPECT_GT(syncsEverywhere - everywhere, 0) << "the list never reached the disk";
            EXPECT_EQ(readFile(tmp / ".hidden"), k.listAfter);
            EXPECT_EQ(p->MaskedCB->isChecked(), k.hide) << "the panel shows the item as the save left it";
            EXPECT_TRUE(p->SaveGenBtn->isEnabled());
            EXPECT_TRUE(desktop.alerts.messages.empty());
            delete drawer;
        }();
    }
}

// The panel is closed while its save runs: the save is still made, and what
// it refused is still said.
TEST_F(Panel, APanelClosedWhileItsSaveRunsStillHasItMadeAndItsRefusalsSaid) {
    ASSERT_TRUE(writeFile(tmp / "notes.txt", "n", 0644));
    ASSERT_TRUE(writeFile(tmp / "taken", "t", 0644));
    host.modify = true;
    host.item = FolderItem(tmp / "notes.txt");
    InfosContent* p = openDrawer();
    p->FileNameEdit->setText("taken");
    p->MaskedCB->setChecked(true);
    QTest::mouseClick(p->SaveGenBtn, Qt::LeftButton);
    delete drawer;
    EXPECT_TRUE(QTest::qWaitFor([] { return !InfosContent::saving(); }, 60000)) << "the save was never reported";
    QApplication::processEvents();
    EXPECT_EQ(readFile(tmp / ".hidden"), "notes.txt\n") << "the save was not made";
    EXPECT_EQ(readFile(tmp / "taken"), "t");
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].contains("another item already has this name"))
        << desktop.alerts.messages[0].toStdString();
}
