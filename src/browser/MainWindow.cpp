#include "browser/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/MyFileTypes.h"
#include "app/MyMenu.h"
#include "app/Pictures.h"
#include "app/Sounds.h"
#include "app/TheToolBar.h"
#include "browser/BackgroundWork.h"
#include "browser/BrowserTreeView.h"
#include "browser/TreeAppearance.h"
#include "browser/TreeModel.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/Quit.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/system/DebugLog.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace browser {

namespace {

// The packaged picture of each kind of row.
QIcon pictureIcon(NodePicture p) {
    std::shared_ptr<platform::Picture> pic;
    switch (p) {
    case NodePicture::HardDisk: pic = app::res::HardDisk(); break;
    case NodePicture::Folder: pic = app::res::Folder(); break;
    case NodePicture::Prog: pic = app::res::Prog(); break;
    case NodePicture::Document: pic = app::res::Document(); break;
    case NodePicture::None: break;
    }
    return pic ? pic->Icon() : QIcon();
}

MainWindow* g_main = nullptr;

MainWindow::VolumeSource& volumeSource() {
    static MainWindow::VolumeSource source = [] { return platform::VolumeList::mounted(); };
    return source;
}
}  // namespace

MainWindow* MainWindow::instance() {
    if (!g_main) {
        g_main = new MainWindow;
        g_main->MyToolBar_Open();
        g_main->MyTreeList_Open();
        g_main->Event_Open();
        g_main->Event_EnableMenuItems();
    }
    return g_main;
}

MainWindow* MainWindow::openShown() {
    MainWindow* w = instance();
    w->show();
    return w;
}

MainWindow* MainWindow::existing() { return g_main; }

void MainWindow::setVolumeSource(VolumeSource source) {
    volumeSource() = source ? std::move(source) : [] { return platform::VolumeList::mounted(); };
}

MainWindow::MainWindow() : tree_(new FolderTree(this)), MyFolderItem(tree_->selection().currentItem()) {
    setObjectName("MainWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Vantorel");
    // Resizable, with close and minimize buttons but no maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    app::MyMenu::instance().installOn(menuBar());

    MyToolBar = new app::TheToolBar(this);
    addToolBar(Qt::TopToolBarArea, MyToolBar);
    connect(MyToolBar, &app::TheToolBar::Action, this, &MainWindow::MyToolBar_Action);
    connect(MyToolBar, &app::TheToolBar::dropDownMenuAction, this, &MainWindow::MyToolBar_DropDownMenuAction);

    MyTimer = new QTimer(this);
    MyTimer->setObjectName("MyTimer");
    MyTimer->setInterval(1000);
    connect(MyTimer, &QTimer::timeout, this, &MainWindow::MyTimer_Action);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // Margins of the stored layout: 20 left, right and bottom, 14 on top.
    layout->setContentsMargins(20, 14, 20, 20);
    MyTreeList = tree_->view();
    tree_->setPictures(pictureIcon);
    tellTreeTheSettings();
    layout->addWidget(MyTreeList);
    setCentralWidget(central);

    // The stored sizes are those of the window's content, below the menu bar
    // and the toolbar that the classic desktop drew outside it.
    const int bars = menuBar()->sizeHint().height() + MyToolBar->sizeHint().height();
    resize(400, 495 + bars);
    setMinimumSize(300, 490 + bars);

    connectMenus();
    connect(app::OptionInfos(), &QAction::triggered, this, &MainWindow::OptionInfos_Action);
    connectTreeEvents();
    connectCommands();
    MyTimer->start();
}

MainWindow::~MainWindow() {
    // No worker may post to a window that is going: the running work and
    // the listings are stopped and let go of, without waiting for them.
    delete work_;
    work_ = nullptr;
    tree_->listings().letGoOfListings();
    // Both panels close with the window, not as its children later: their
    // closing runs while the switches and the window are whole, and the
    // menu bar, which outlives the window, says they are closed.
    infos_.close();
    hexa_.close();
    if (g_main == this) g_main = nullptr;
}

void MainWindow::connectMenus() {
    const app::MyMenu& m = app::MyMenu::instance();
    connect(m.item("FileOpenRoot"), &QAction::triggered, this, &MainWindow::FileOpenRoot_Action);
    connect(m.item("FileOpenFolder"), &QAction::triggered, this, &MainWindow::FileOpenFolder_Action);
    connect(m.item("AppleAbout"), &QAction::triggered, this, &MainWindow::AppleAbout_Action);
    connect(m.item("ApplePrefs"), &QAction::triggered, this, &MainWindow::ApplePrefs_Action);
    connect(m.item("OptionHexa"), &QAction::triggered, this, &MainWindow::OptionHexa_Action);
    // The quit command closes the main window, which ends the program.
    connect(m.item("FileQuit"), &QAction::triggered, this, &QWidget::close);
}

std::shared_ptr<const platform::VolumeList> MainWindow::volumes() const { return volumeSource()(); }

int MainWindow::VolumeCount() const {
    auto v = volumes();
    return v ? v->count() : 0;
}

void MainWindow::Event_Open() {
    MountedVolumes = VolumeCount();
    availability_.windowOpened();
    startupCheckPending_ = app::theApp().FlagUpdate;
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Shown is not yet on screen: the check runs from the event loop.
    if (startupCheckPending_) QTimer::singleShot(0, this, &MainWindow::startupCheckOnceExposed);
}

void MainWindow::startupCheckOnceExposed() {
    if (!startupCheckPending_) return;
    // A window manager maps the window a moment after it is shown; the check
    // does not wait for one that never does.
    if (windowHandle() && !windowHandle()->isExposed() && ++exposeWaits_ < 100) {
        QTimer::singleShot(20, this, &MainWindow::startupCheckOnceExposed);
        return;
    }
    startupCheckPending_ = false;
    startupUpdateCheck();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    e->accept();
    Event_Close();
}

void MainWindow::Event_Close() {
    endInfosSaves();
    infos_.close();
    const std::string cache = platform::SpecialFolders::Preferences() + "/.VNTVersions.txt";
    ::unlink(cache.c_str());
    platform::Quit(0);
}

void MainWindow::MyTimer_Action() {
    // While a deletion, copy or dump runs, its result is still to reach the
    // tree as it is: the volumes are looked at again once it has.
    if (work_ && work_->running()) return;
    const int n = VolumeCount();
    if (n == MountedVolumes) return;
    if (app::theApp().FlagSoundVolume) {
        if (auto s = app::res::Submarine()) s->Play();
    }
    if (app::theApp().FlagUpdateVolume) ReadVolumes();
    MountedVolumes = VolumeCount();
}

void MainWindow::MyTreeList_Open() {
    // Any file or folder may be dropped (Special/Any + Special/Folder).
    MyTreeList->setAcceptDrops(true);
    MyTreeList->applyAppearance(TreeAppearance::fromSettings(app::theApp()));
    tellTreeTheSettings();
    ReadVolumes();
}

void MainWindow::tellTreeTheSettings() {
    const app::AppSettings& s = app::theApp();
    tree_->listings().setShowInvisible(s.FlagInvisible);
    tree_->selection().setShellPathDrags(s.FlagShellPath);
}

void MainWindow::resetAfterNewRoots(bool closeHexa) {
    infos_.clear();
    if (closeHexa) hexa_.close();
    applyButtons(availability_.newRoots());
    Event_EnableMenuItems();
}

void MainWindow::applyButtons(const ButtonChanges& changes, bool whileShown) {
    if (whileShown && !MyToolBar->isVisible()) return;
    auto apply = [](QAction* tool, ButtonChange change) {
        if (change != ButtonChange::Keep) tool->setEnabled(change == ButtonChange::Enable);
    };
    apply(MyToolBar->ToolDel, changes.ToolDel);
    apply(MyToolBar->ToolHexa, changes.ToolHexa);
    apply(MyToolBar->ToolInfos, changes.ToolInfos);
}

void MainWindow::ReadVolumes() {
    tree_->showVolumes(volumes().get());
    resetAfterNewRoots(true);
}

void MainWindow::ReadFolder() {
    auto chosen = platform::dialogs().selectFolder(this, "Select", "Select a root folder…");
    if (!chosen) return;
    const platform::SystemError error = tree_->showFolder(*chosen);
    if (!error) return resetAfterNewRoots(false);
    platform::debugLog("MainWindow::ReadFolder", chosen->path() + ": " + error.text());
    platform::Beep();
    // Rights are the cause only where they are; a folder gone since it was
    // chosen is said as such.
    if (error == EACCES || error == EPERM)
        platform::MsgBox(
            "You have not authorizations.\nTo read this item, you must modify authorizations with "
            "your administrator password.",
            this);
    else
        platform::MsgBox(QString::fromUtf8("\u201c%1\u201d cannot be opened: %2.")
                             .arg(platform::displayText(chosen->path()), QString::fromLocal8Bit(error.text().c_str())),
                         this);
}

void MainWindow::FileOpenRoot_Action() { ReadVolumes(); }

void MainWindow::FileOpenFolder_Action() { ReadFolder(); }

void MainWindow::AppleAbout_Action() {
    app::AboutWindow* w = app::AboutWindow::instance();
    w->MyTimer->stop();
    w->exec();
}

}  // namespace browser
