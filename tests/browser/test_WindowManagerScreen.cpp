// What the screen shows of the main window under a real window manager, run
// under Xvfb with each of openbox, metacity, mutter, kwin_x11 and xfwm4 (one
// test program each, skipped where that window manager is not installed).
// A compositing window manager draws the screen from its own copy of each
// window, which it refreshes where the X server reports the window damaged:
// what the window paints reaches the screen only through that report. The
// screen's pixels are read back from the X server, as a screenshot reads
// them, and compared with the window's own image.
#include "app/App.h"
#include "browser/BrowserTreeView.h"
#include "browser/FolderTree.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "info/InfosContent.h"
#include "panels/PanelHost.h"
#include "panels/PanelWindow.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldFolder.h"
#include "platform/identity/HeldItem.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/ItemChooserDialog.h"
#include "support/EventWait.h"
#include "support/Fakes.h"
#include "support/ShowUntil.h"
#include "support/WindowManagerRun.h"
#include "support/XLookups.h"
#include "support/Xdotool.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// Why this run cannot take place here (its window manager is not
// installed, or no display of the range came free), or nothing.
std::string g_skip;

// Where the keys typed now go: the window the X server sends them to.
bool hasKeyboard(const QWidget& w) { return xFocus() == idOf(w) && QGuiApplication::focusWindow() == w.windowHandle(); }

// `widget` as the screen shows it: the root window's pixels where it lies,
// read from the X server, whatever draws them there.
QImage onScreen(const QWidget& widget) {
    const QWidget& top = *widget.window();
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), idOf(top), root(), 0, 0), nullptr);
    if (!t) return {};
    const QPoint at = QPoint(t->dst_x, t->dst_y) + widget.mapTo(&top, QPoint(0, 0));
    free(t);
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(connection(),
                            xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), int16_t(at.x()),
                                          int16_t(at.y()), uint16_t(widget.width()), uint16_t(widget.height()), ~0u),
                            nullptr);
    if (!r) return {};
    QImage image;
    // Xvfb's 24-bit screen: a pixel in 32 bits, blue first.
    if (r->depth == 24 && xcb_get_image_data_length(r) == widget.width() * widget.height() * 4)
        image = QImage(xcb_get_image_data(r), widget.width(), widget.height(), QImage::Format_RGB32).copy();
    free(r);
    return image;
}

// Pixels that differ between what the screen shows and what the widget
// draws now; -1 when the screen could not be read.
int stalePixels(QWidget& widget) {
    const QImage screen = onScreen(widget);
    const QImage own = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.isNull() || screen.size() != own.size()) return -1;
    int differ = 0;
    for (int y = 0; y < own.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(own.constScanLine(y));
        for (int x = 0; x < own.width(); ++x) differ += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
    }
    if (differ > 0) {
        // Kept for whoever looks into a failure.
        screen.save(QDir::temp().filePath("vantorel-screen.png"));
        own.save(QDir::temp().filePath("vantorel-own.png"));
    }
    return differ;
}

// The attempts after which the screen was not what a widget draws, once
// the window manager had its time. One slow under load (still fading a
// dialog's dimming away) catches up; a paint whose damage it dropped never
// shows by itself, so waiting longer hides nothing.
class StaleScreens {
public:
    // False when the screen could not be read.
    bool look(int attempt, QWidget& widget) {
        int differ = -1;
        QElapsedTimer clock;
        clock.start();
        do {
            settle(250);
            differ = stalePixels(widget);
            if (differ < 0) return false;
        } while (differ > 0 && clock.elapsed() < 5000);
        if (differ > 0) seen_.push_back(std::to_string(attempt) + " (" + std::to_string(differ) + " pixels)");
        return true;
    }
    bool none() const { return seen_.empty(); }
    // "after N of M <what>: ...", for the failure's message.
    std::string said(int attempts, const char* what) const {
        std::string s = "after " + std::to_string(seen_.size()) + " of " + std::to_string(attempts) + " " + what + ":";
        for (const std::string& one : seen_) s += " " + one;
        return s + "; last images in " + QDir::tempPath().toStdString();
    }

private:
    std::vector<std::string> seen_;
};

void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path; }
void makeFile(const std::string& path) { std::ofstream(path) << "some text\n"; }

// Drives the folder chooser the user opens next, from within its own loop:
// it goes to `folder` by its location field as a typed path, then chooses
// it with the default button, nothing highlighted. A chooser still open
// after `limitMs` is cancelled, so no run waits on it for good.
class ChooserDriver {
public:
    ChooserDriver(std::string folder, int limitMs) : folder_(std::move(folder)) {
        step_.setInterval(10);
        QObject::connect(&step_, &QTimer::timeout, [this] { act(); });
        step_.start();
        limit_.setSingleShot(true);
        QObject::connect(&limit_, &QTimer::timeout, [this] {
            step_.stop();
            if (QWidget* w = QApplication::activeModalWidget()) {
                timedOut_ = true;
                w->close();
            }
        });
        limit_.start(limitMs);
    }
    bool chose() const { return chose_; }
    bool timedOut() const { return timedOut_; }

private:
    void act() {
        auto* chooser = qobject_cast<platform::ItemChooserDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible() || chooser->reading()) return;
        QPushButton* choose = nullptr;
        for (QPushButton* b : chooser->findChildren<QPushButton*>())
            if (b->isDefault()) choose = b;
        auto* location = chooser->findChild<QLineEdit*>("location");
        auto* entries = chooser->findChild<QAbstractItemView*>();
        if (!choose || !location || !entries) return;
        if (chooser->folder().path() != folder_ && !typed_) {
            typed_ = true;
            location->setText(QString::fromStdString(folder_));
            choose->click();  // goes there
            return;
        }
        entries->clearSelection();
        step_.stop();
        limit_.stop();
        chose_ = true;
        choose->click();  // takes the folder shown
    }

    std::string folder_;
    QTimer step_, limit_;
    bool typed_ = false, chose_ = false, timedOut_ = false;
};

// The root chosen through the folder chooser, then expanded by the Right
// key: every row the listing brings shows on the screen, as the window
// draws it. Under mutter the screen kept the root drawn open without its
// rows after about one expansion in seven: the rows' paint came while mutter
// was between reading the window and clearing its damage. Repeated, as that
// depends on the moment the rows come.
TEST(WindowManagerScreen, AChosenFolderExpandedShowsItsRowsOnTheScreen) {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    TestDesktop desktop;
    platform::setDialogs(nullptr);  // the program's own chooser
    app::App app;
    browser::MainWindow::setVolumeSource([] { return sampleVolumes({}); });
    const std::string data = desktop.homePath() + "/data";
    makeFolder(data);
    int rows = 0;
    for (const char* name : {"alpha", "beta", "delta", "gamma"}) {
        makeFolder(data + "/" + name);
        makeFile(data + "/" + name + "/inside.txt");
        ++rows;
    }
    for (int i = 1; i <= 6; ++i, ++rows) makeFile(data + "/top" + std::to_string(i) + ".txt");

    browser::MainWindow* w = browser::MainWindow::instance();
    w->setGeometry(60, 60, 400, 560);
    ASSERT_TRUE(showUntil(
        *w, [&] { return w->isActiveWindow() && hasKeyboard(*w); }, 4000))
        << "the window never took the keys";
    // The pointer off the window: nothing under it changes the rows' look.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    movePointer(screen.bottomRight() - QPoint(2, 2));
    browser::BrowserTreeView* view = w->MyTreeList;
    browser::TreeModel* model = w->tree()->model();

    constexpr int kAttempts = 40;
    StaleScreens stale;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        ChooserDriver driver(data, 15000);
        QTimer::singleShot(0, w, [w] { w->FileOpenFolder_Action(); });
        ASSERT_TRUE(waitFor([&] { return driver.chose() && !QApplication::activeModalWidget(); }, 20000))
            << (driver.timedOut() ? "the chooser never took the folder" : "the chooser never came");
        ASSERT_TRUE(waitFor([&] { return model->rootCount() == 1 && model->root(0)->text == "data"; }, 5000))
            << "the chosen folder is not the root";
        ASSERT_TRUE(waitFor([&] { return hasKeyboard(*w); }, 5000)) << "the window never had the keys back";
        // A moment later, as a user's key: Right, the expander's key, once
        // more if the first only highlighted the root.
        const auto node = model->root(0);
        for (int press = 0; press < 3 && !view->isExpanded(model->indexOf(node.get())); ++press) {
            settle(300);
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
            waitFor([&] { return view->isExpanded(model->indexOf(node.get())); }, 300);
        }
        ASSERT_TRUE(waitFor(
            [&] {
                return view->isExpanded(model->indexOf(node.get())) && int(node->children.size()) == rows &&
                       !w->tree()->listings().listingsRunning();
            },
            5000))
            << "the root was not listed (expanded: " << view->isExpanded(model->indexOf(node.get()))
            << ", rows: " << node->children.size() << ", keys to: "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << ", current row: " << view->currentIndex().isValid() << ")";
        ASSERT_TRUE(stale.look(attempt, *view->viewport())) << "the screen could not be read";
    }
    EXPECT_TRUE(stale.none()) << "the screen is not what the tree draws " << stale.said(kAttempts, "expansions");
    delete browser::MainWindow::existing();
    browser::MainWindow::setVolumeSource(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The folder chooser walked from folder to folder: once a folder is read,
// the screen shows the chooser as it draws itself, its entries and its
// status line among them. Under mutter a chooser was once seen to stay on
// "Reading the folder…" over a folder long read.
TEST(WindowManagerScreen, AFolderReadInTheChooserShowsOnTheScreen) {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    TestDesktop desktop;
    const std::string home = desktop.homePath();
    std::vector<std::string> folders;
    for (const char* name : {"one", "two", "three"}) {
        folders.push_back(home + "/" + name);
        makeFolder(folders.back());
        for (int i = 1; i <= 3 + int(folders.size()); ++i) {
            makeFolder(folders.back() + "/sub" + std::to_string(i));
            makeFile(folders.back() + "/file" + std::to_string(i) + ".txt");
        }
    }
    QWidget owner;
    owner.setGeometry(60, 60, 500, 400);
    ASSERT_TRUE(showUntil(
        owner, [&] { return owner.isActiveWindow(); }, 4000))
        << "the window never came";
    platform::ItemChooserDialog chooser(&owner, platform::ItemChooserDialog::Kind::Folder, "Choose a folder", "Choose",
                                        platform::HeldFolder::open(home));
    chooser.open();
    ASSERT_TRUE(waitFor([&] { return chooser.isVisible() && !chooser.reading(); }, 5000)) << "the chooser never came";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    movePointer(screen.bottomRight() - QPoint(2, 2));

    constexpr int kAttempts = 30;
    StaleScreens stale;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::string& folder = folders[std::size_t(attempt) % folders.size()];
        chooser.openFolder(platform::HeldFolder::open(folder));
        ASSERT_TRUE(waitFor([&] { return !chooser.reading() && chooser.folder().path() == folder; }, 5000))
            << "the chooser never read " << folder;
        ASSERT_TRUE(stale.look(attempt, chooser)) << "the screen could not be read";
    }
    EXPECT_TRUE(stale.none()) << "the screen is not what the chooser draws " << stale.said(kAttempts, "folders");
    chooser.reject();
}

// The information panel going from folder to folder, their sizes summed: the
// size comes a moment after the panel is drawn for the folder, and the
// screen shows it as the panel draws it.
TEST(WindowManagerScreen, AFolderSizeSummedInTheInfosPanelShowsOnTheScreen) {
    if (!g_skip.empty()) GTEST_SKIP() << g_skip;
    TestDesktop desktop;
    app::App app;
    const std::string home = desktop.homePath();
    std::vector<std::string> folders;
    for (const char* name : {"one", "two", "three"}) {
        folders.push_back(home + "/" + name);
        makeFolder(folders.back());
        for (int i = 1; i <= 2 + int(folders.size()); ++i) makeFile(folders.back() + "/file" + std::to_string(i));
    }
    QMainWindow main;
    main.setGeometry(60, 60, 400, 300);
    ASSERT_TRUE(showUntil(
        main, [&] { return main.isActiveWindow(); }, 4000))
        << "the window never came";
    panels::PanelHost host;
    host.window = &main;
    host.folderSizes = [] { return true; };
    auto* content = new info::InfosContent(host, true);
    auto* panel = new panels::PanelWindow(host, content);
    QPointer<panels::PanelWindow> held(panel);
    panel->open();
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }, 5000)) << "the panel never came";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    movePointer(screen.bottomRight() - QPoint(2, 2));

    constexpr int kAttempts = 30;
    StaleScreens stale;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const std::string& folder = folders[std::size_t(attempt) % folders.size()];
        content->showItem(platform::HeldItem::byPath(platform::FolderItem(folder)));
        ASSERT_TRUE(waitFor([&] { return content->FileSize->text().contains("bytes"); }, 5000))
            << "the size of " << folder << " never came: " << content->FileSize->text().toStdString();
        ASSERT_TRUE(stale.look(attempt, *panel)) << "the screen could not be read";
    }
    EXPECT_TRUE(stale.none()) << "the screen is not what the panel draws " << stale.said(kAttempts, "folders");
    delete held.data();
}

}  // namespace

// Runs on its own X display: `--window-manager=<program>` names the window
// manager to start there.
int main(int argc, char** argv) { return testsupport::runUnderWindowManager(argc, argv, g_skip); }
