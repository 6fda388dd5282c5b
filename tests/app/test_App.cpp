/*
 * Drives the program's start from the outside. App::Event_Open reads or creates the preferences
 * file. startSecondStage then runs the password gate when one is set, shows the splash and opens
 * the main window. The tests check the result against the file on disk, the fake desktop's alerts
 * and sounds, and the menu. Modal windows are answered by handlers set up with whenModal, so each
 * test queues its answers before the call that shows the window. The AppStart fixture builds the
 * menu and one sample volume before each test, and takes down the main window, password window and
 * menu afterwards.
 */
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/MyMenu.h"
#include "app/PasswordRecord.h"
#include "app/PaswdWindow.h"
#include "app/PrefsCodec.h"
#include "app/Sounds.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/Quit.h"
#include "support/Fakes.h"
#include "support/OnDisk.h"
#include "support/PermissionsBind.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <functional>

using app::AboutWindow;
using app::App;
using app::AppSettings;
using app::MyMenu;
using app::OptionLaunch;
using app::PasswordRecord;
using app::PaswdWindow;
using app::PrefsCodec;
namespace res = app::res;
using browser::MainWindow;

namespace {

using testsupport::readAll;

// Writes a preferences file with exact bytes, creating only its immediate folder first; mkdir's
// result is not checked, so a folder that already exists is fine.
void put(const std::string& p, const std::string& bytes) {
    ::mkdir(p.substr(0, p.rfind('/')).c_str(), 0700);
    std::ofstream(p, std::ios::binary) << bytes;
}

class AppStart : public ::testing::Test {
protected:
    // Opening the main window goes through openShown, and the volume list holds one volume, so the
    // tree's roots are known. The menu is made before any window, as at a real start.
    void SetUp() override {
        App::OpenMainWindow = &MainWindow::openShown;
        MainWindow::setVolumeSource([] { return sampleVolumes({"/media/nobody/USB STICK"}); });
        MyMenu::instance();
    }
    // Undoes SetUp, clearing the static main window, password window, volume source and menu so
    // the next test starts with none of them.
    void TearDown() override {
        delete MainWindow::existing();
        PaswdWindow::destroy();
        MainWindow::setVolumeSource(nullptr);
        MyMenu::destroy();
    }
    // Closes the splash as soon as it shows, noting whether the main window
    // already existed at that moment.
    void closeSplashWithAKey() {
        // The flag is read while the splash is still up, so a main window seen here would have
        // been opened too early.
        whenModal("AboutWindow", [this](QWidget* w) {
            sawSplash = true;
            mainBeforeSplashClosed = MainWindow::existing() != nullptr;
            QTest::keyClick(w, Qt::Key_Space);
        });
    }
    std::vector<QString> rootNames() {
        std::vector<QString> out;
        // Collects the roots' texts in tree order; with SetUp's volume they are "/" and then the
        // volume's last path part.
        for (const auto& n : MainWindow::existing()->tree()->model()->roots()) out.push_back(n->text);
        return out;
    }

    // The fake desktop under test: it gives the preferences path and records the alerts, sounds
    // and launches.
    TestDesktop desktop;
    // Set by the splash handler; the password tests use it to show that the splash came only after
    // the gate.
    bool sawSplash = false;
    bool mainBeforeSplashClosed = false;
};

// With no preferences file, the defaults are written with this build's stamp "135". The file is 42
// bytes and mode 0600, and the splash is closed before the main window exists.
TEST_F(AppStart, FirstStartWritesDefaultsThenShowsSplashThenMainWindow) {
    App app;
    app.Event_Open();
    closeSplashWithAKey();
    MainWindow* w = app.startSecondStage();

    const std::string file = readAll(desktop.prefsFile());
    ASSERT_EQ(file.size(), 42u);
    EXPECT_EQ(file, *PrefsCodec::encode(AppSettings{}, "135"));
    struct stat st {};
    ASSERT_EQ(::stat(desktop.prefsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(sawSplash);
    EXPECT_FALSE(mainBeforeSplashClosed);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Vantorel");
    EXPECT_EQ(rootNames(), (std::vector<QString>{"/", "USB STICK"}));
    EXPECT_TRUE(OptionLaunch()->actions().isEmpty());
}

// Each launcher entry's second field becomes an item's text, and a third field is ignored. "&" is
// doubled so Qt shows it rather than taking it as a mnemonic, and Ctrl+1 and Ctrl+2 follow the
// entries' order.
TEST_F(AppStart, StartWithLauncherEntriesFillsTheSubmenu) {
    AppSettings s;
    s.ArrayLaunch = {"/usr/bin/gimp;Gimp & Co", "/usr/bin/x;X;extra"};
    put(desktop.prefsFile(), *PrefsCodec::encode(s, "135"));
    App app;
    app.Event_Open();
    closeSplashWithAKey();
    app.startSecondStage();
    const auto items = OptionLaunch()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), "Gimp && Co");
    EXPECT_EQ(items[0]->shortcut(), QKeySequence("Ctrl+1"));
    EXPECT_EQ(items[1]->text(), "X");
    EXPECT_EQ(items[1]->shortcut(), QKeySequence("Ctrl+2"));
}

// An older layout is built from the current one: the last six bytes are cut, four zero bytes are
// added, and the first three bytes are set to "120". Event_Open alone must rewrite it to the exact
// current bytes.
TEST_F(AppStart, OldFileIsPatchedBeforeItIsRead) {
    auto current = *PrefsCodec::encode(AppSettings{}, "135");
    std::string old = current.substr(0, current.size() - 6) + std::string(4, '\0');
    old.replace(0, 3, "120");
    put(desktop.prefsFile(), old);
    App app;
    app.Event_Open();
    EXPECT_EQ(readAll(desktop.prefsFile()), current);
}

// The same older layout, made read-only, must still be read with the current fields: the font is
// kept and the other values are as checked below. The file itself is left byte for byte as it was.
TEST_F(AppStart, ReadOnlyOldFileIsStillReadInTheCurrentLayout) {
    AppSettings s;
    s.DisplayFontName = "Serif";
    auto current = *PrefsCodec::encode(s, "135");
    std::string old = current.substr(0, current.size() - 6) + std::string(4, '\0');
    old.replace(0, 3, "101");
    put(desktop.prefsFile(), old);
    ASSERT_EQ(::chmod(desktop.prefsFile().c_str(), 0400), 0);
    // PermissionsBind drops the power to write past file modes, as root has; where that cannot be
    // done, the read-only case cannot be shown and the test is skipped.
    PermissionsBind bind;
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to write past permissions";
    App app;
    app.Event_Open();
    app.loadOrCreatePreferences();
    EXPECT_EQ(app.DisplayFontName, "Serif");
    EXPECT_TRUE(app.FlagLimitHexa);
    EXPECT_EQ(app.SizeMaxHexa, 1000);
    EXPECT_TRUE(app.FlagUpdate);
    EXPECT_FALSE(app.FlagPassword);
    EXPECT_EQ(readAll(desktop.prefsFile()), old) << "a read-only file is not written";
}

// Three bytes that form no preferences file: the start still reaches the main window, with the
// password off and the default font.
TEST_F(AppStart, DamagedFileNeverStopsTheStart) {
    put(desktop.prefsFile(), std::string("\xFF\x00\x07", 3));
    App app;
    app.Event_Open();
    closeSplashWithAKey();
    ASSERT_TRUE(app.startSecondStage());
    EXPECT_FALSE(app.FlagPassword);
    EXPECT_EQ(app.DisplayFontName, "System");
}

// The gate refuses a wrong text, the empty text and the right text in other case. Each refusal
// clears the field and plays a sound, and the gate opens only for the exact password, with the
// splash after it.
TEST_F(AppStart, PasswordGateRetriesThenAccepts) {
    AppSettings s;
    s.FlagPassword = true;
    s.UserPwd = PasswordRecord::make("open sesame", "0123456789abcdef", 10);
    put(desktop.prefsFile(), *PrefsCodec::encode(s, "135"));
    App app;
    app.Event_Open();
    int refused = 0;
    std::vector<QString> fieldAfterRefusal;
    whenModal("PaswdWindow", [&](QWidget* w) {
        auto* pw = static_cast<PaswdWindow*>(w);
        for (const char* attempt : {"wrong", "", "OPEN SESAME"}) {
            QTest::keyClicks(pw->PswdEdit, attempt);
            QTest::keyClick(pw->PswdEdit, Qt::Key_Return);
            EXPECT_TRUE(pw->isVisible());
            fieldAfterRefusal.push_back(pw->PswdEdit->text());
            ++refused;
        }
        // The splash handler is queued too, yet no splash has shown while the password window is
        // still up.
        EXPECT_FALSE(sawSplash);
        QTest::keyClicks(pw->PswdEdit, "open sesame");
        QTest::keyClick(pw->PswdEdit, Qt::Key_Return);
    });
    closeSplashWithAKey();
    ASSERT_TRUE(app.startSecondStage());
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(fieldAfterRefusal, (std::vector<QString>(3, QString())));
    // Three refusals give three sounds; the first is res::Basso.
    ASSERT_EQ(desktop.sounds->played.size(), 3u);
    EXPECT_EQ(desktop.sounds->played[0], res::Basso().get());
    EXPECT_TRUE(PaswdWindow::instance()->Validate);
    EXPECT_TRUE(sawSplash);
}

// Quit in the password window ends the start with QuitRequested, code 0, before any splash or main
// window; whatever was typed does not matter.
TEST_F(AppStart, QuitAtThePasswordEndsBeforeTheSplash) {
    AppSettings s;
    s.FlagPassword = true;
    s.UserPwd = PasswordRecord::make("pw", "0123456789abcdef", 10);
    put(desktop.prefsFile(), *PrefsCodec::encode(s, "135"));
    App app;
    app.Event_Open();
    whenModal("PaswdWindow", [](QWidget* w) {
        auto* pw = static_cast<PaswdWindow*>(w);
        QTest::keyClicks(pw->PswdEdit, "pw");  // whatever the field holds
        pw->ExitBtn[0]->click();
    });
    closeSplashWithAKey();
    try {
        app.startSecondStage();
        FAIL() << "the start went on";
    } catch (const platform::QuitRequested& q) {
        EXPECT_EQ(q.code, 0);
    }
    EXPECT_FALSE(sawSplash);
    EXPECT_EQ(MainWindow::existing(), nullptr);
    EXPECT_FALSE(PaswdWindow::instance()->Validate);
}

// A password stored the old way, each byte XORed with the app's KeyEncrypt (read after
// Event_Open), is held after loading only as a PasswordRecord that still verifies "legacy".
TEST_F(AppStart, OldScrambledPasswordIsAcceptedAndKeptOnlyAsARecord) {
    App app;
    app.Event_Open();
    AppSettings s;
    s.FlagPassword = true;
    for (char c : std::string("legacy")) s.UserPwd += char(c ^ app.KeyEncrypt);
    put(desktop.prefsFile(), *PrefsCodec::encode(s, "135"));
    app.loadOrCreatePreferences();
    EXPECT_TRUE(PasswordRecord::isRecord(app.UserPwd));
    EXPECT_TRUE(PasswordRecord::verify(app.UserPwd, "legacy"));
}

// A preferences file that exists but cannot be read as one is left exactly as
// it is: the run uses the defaults, says so once, and never writes over it.
struct UnreadableCase {
    // Shown as the test's name.
    const char* name;
    // Makes the unreadable thing at the preferences path.
    std::function<void(const std::string& path)> make;
    // Set where only dropped permissions make it unreadable, since root can read a write-only
    // file.
    bool needsPermissions;
};

// Names the case in gtest output instead of printing its bytes.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableSettingsFile : public AppStart, public ::testing::WithParamInterface<UnreadableCase> {};

// The path is examined with lstat before the run and after. The same inode, mode and size show the
// file was neither replaced nor rewritten, and savePreferences must also return false for the
// session.
TEST_P(UnreadableSettingsFile, IsKeptWholeAndTheRunUsesDefaults) {
    const UnreadableCase& c = GetParam();
    ::mkdir(desktop.prefsFolder().c_str(), 0700);
    c.make(desktop.prefsFile());
    PermissionsBind bind;
    if (c.needsPermissions && !bind.active()) GTEST_SKIP() << "cannot give up the right to read past permissions";
    struct stat before {};
    ASSERT_EQ(::lstat(desktop.prefsFile().c_str(), &before), 0);

    App app;
    app.Event_Open();
    app.loadOrCreatePreferences();
    EXPECT_TRUE(app.prefsFileProtected);
    EXPECT_EQ(app.DisplayFontName, "System");
    EXPECT_TRUE(app.ArrayLaunch.empty());
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].contains("Vantorel Prefs"));
    EXPECT_FALSE(app.savePreferences()) << "nothing is written over it this session";

    struct stat after {};
    ASSERT_EQ(::lstat(desktop.prefsFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableSettingsFile,
    ::testing::Values(
        UnreadableCase{"WriteOnly",
                       [](const std::string& p) {
                           // The write-only file holds a launcher entry, so an empty ArrayLaunch
                           // proves it was not read.
                           AppSettings s;
                           s.ArrayLaunch = {"/usr/bin/xterm;Terminal"};
                           put(p, *PrefsCodec::encode(s, "135"));
                           ::chmod(p.c_str(), 0200);
                       },
                       true},
        // Opening a FIFO for reading would wait for a writer for ever.
        UnreadableCase{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        UnreadableCase{"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the preferences path a symbolic link, the target is read, and a save writes through to the
// target while the link itself stays in place.
TEST_F(AppStart, LinkedSettingsFileIsReadAndSurvivesASave) {
    const std::string target = desktop.homePath() + "/dotfiles-prefs";
    AppSettings s;
    s.DisplayFontName = "Serif";
    put(target, *PrefsCodec::encode(s, "135"));
    ::mkdir(desktop.prefsFolder().c_str(), 0700);
    ASSERT_EQ(::symlink(target.c_str(), desktop.prefsFile().c_str()), 0);

    App app;
    app.Event_Open();
    app.loadOrCreatePreferences();
    EXPECT_EQ(app.DisplayFontName, "Serif");
    app.DisplayFontName = "Mono";
    ASSERT_TRUE(app.savePreferences());

    struct stat st {};
    ASSERT_EQ(::lstat(desktop.prefsFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is kept";
    EXPECT_EQ(PrefsCodec::decode(readAll(target)).DisplayFontName, "Mono");
}

// A file with an old scrambled password and mode 0644 is rewritten by the load itself: the stored
// value becomes a PasswordRecord for "legacy" and the mode becomes 0600.
TEST_F(AppStart, OldScrambledPasswordIsRewrittenAsAPrivateRecordAtOnce) {
    App app;
    app.Event_Open();
    AppSettings s;
    s.FlagPassword = true;
    for (char c : std::string("legacy")) s.UserPwd += char(c ^ app.KeyEncrypt);
    put(desktop.prefsFile(), *PrefsCodec::encode(s, "135"));
    ::chmod(desktop.prefsFile().c_str(), 0644);

    app.loadOrCreatePreferences();
    const AppSettings onDisk = PrefsCodec::decode(readAll(desktop.prefsFile()));
    EXPECT_TRUE(PasswordRecord::isRecord(onDisk.UserPwd));
    EXPECT_TRUE(PasswordRecord::verify(onDisk.UserPwd, "legacy"));
    struct stat st {};
    ASSERT_EQ(::stat(desktop.prefsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// With the password required, a record that is missing or damaged must not
// open the gate for any text, the empty one included; Quit still works.
class DamagedPassword : public AppStart, public ::testing::WithParamInterface<std::string> {};

// For each damaged record, the window stays up and Validate stays false, both for the empty text
// and for text shaped like a record's prefix. One alert says the record is damaged and names the
// file, and Quit still ends the start.
TEST_P(DamagedPassword, KeepsTheGateShutAndSaysHowToStartAnew) {
    AppSettings s;
    s.FlagPassword = true;
    s.UserPwd = GetParam();
    put(desktop.prefsFile(), *PrefsCodec::encode(s, "135"));
    App app;
    app.Event_Open();
    bool stayedShut = false;
    whenModal("PaswdWindow", [&](QWidget* w) {
        auto* pw = static_cast<PaswdWindow*>(w);
        QTest::keyClick(pw->PswdEdit, Qt::Key_Return);
        QTest::keyClicks(pw->PswdEdit, "$pbkdf2-sha256$");
        QTest::keyClick(pw->PswdEdit, Qt::Key_Return);
        stayedShut = pw->isVisible() && !pw->Validate;
        pw->ExitBtn[0]->click();
    });
    EXPECT_THROW(app.startSecondStage(), platform::QuitRequested);
    EXPECT_TRUE(stayedShut);
    EXPECT_FALSE(sawSplash);
    ASSERT_EQ(desktop.alerts.messages.size(), 1u);
    EXPECT_TRUE(desktop.alerts.messages[0].contains("damaged"));
    EXPECT_TRUE(desktop.alerts.messages[0].contains(QString::fromStdString(desktop.prefsFile())));
}

// The cases are an empty record and two strings in record shape that the gate must still reject.
INSTANTIATE_TEST_SUITE_P(Records, DamagedPassword,
                         ::testing::Values(std::string(), std::string("$pbkdf2-sha256$100000$c2FsdA=="),
                                           std::string("$pbkdf2-sha256$x$$")));

// "v1.3.5" loses its first character and its dots, giving "135". "1.3.5" loses its "1" the same
// way, leaving ".3.5" and then "35". stamp() equals the first result.
TEST(App, TransformVersionDropsOneLeadingCharacterAndTheDots) {
    EXPECT_EQ(App::TransformVersion("v1.3.5"), "135");
    EXPECT_EQ(App::TransformVersion("1.3.5"), "35");
    EXPECT_EQ(App::stamp(), "135");
}

// The byte sum is taken modulo 255. "AB" is 65 + 66 = 131. Three 255 bytes sum to 765, a multiple
// of 255, so 0, and the empty text gives 0.
TEST(App, KeyIsTheSumOfTheTextModulo255) {
    EXPECT_EQ(App::deriveKey(""), 0);
    EXPECT_EQ(App::deriveKey(std::string(3, char(255))), 0);
    EXPECT_EQ(App::deriveKey("AB"), 131);
}

TEST_F(AppStart, SpotlightIsOfferedOnThisSystem) {
    App app;
    app.Event_Open();
    EXPECT_TRUE(app.SpotlightIsAvailable);
}

// The About window counts down five ticks. Four ticks leave it shown; the fifth closes it and
// stops its timer, and once deferred deletes run it is gone.
TEST_F(AppStart, SplashClosesByItselfAfterFiveTicks) {
    App app;
    AboutWindow* w = AboutWindow::instance();
    EXPECT_EQ(w->TheTime, 5);
    EXPECT_TRUE(w->MyTimer->isActive());
    EXPECT_TRUE(w->Version->text().startsWith("v1.3.5 * "));
    QPointer<AboutWindow> alive(w);
    w->show();
    for (int i = 0; i < 4; ++i) w->MyTimer_Action();
    EXPECT_TRUE(w->isVisible());
    // The timer is kept before the last tick so it can be checked after the window closes.
    QTimer* timer = w->MyTimer;
    w->MyTimer_Action();
    EXPECT_FALSE(timer->isActive()) << "no tick after the close";
    EXPECT_FALSE(w->isVisible());
    // Runs pending deferred deletes so the QPointer shows whether the window was destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "a closed About window is destroyed";
}

// The splash and the About box opened from the menu are both 539 by 185 and centred on the primary
// screen. On a 1920 by 1080 screen their corner is at (1381 / 2, 895 / 2) in integer halves, so
// (690, 447).
TEST_F(AppStart, TheSplashAndTheAboutBoxStandCentredOnTheMainScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint centred(screen.left() + (screen.width() - 539) / 2, screen.top() + (screen.height() - 185) / 2);
    App app;
    app.Event_Open();
    QRect splash;
    whenModal("AboutWindow", [&splash](QWidget* w) {
        splash = w->frameGeometry();
        QTest::keyClick(w, Qt::Key_Space);
    });
    MainWindow* main = app.startSecondStage();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(splash, QRect(centred, QSize(539, 185)));

    QRect about;
    whenModal("AboutWindow", [&about](QWidget* w) {
        about = w->frameGeometry();
        // A mouse click closes the About box, as a key closes the splash.
        QTest::mouseClick(w, Qt::LeftButton);
    });
    main->AppleAbout_Action();
    EXPECT_EQ(about, QRect(centred, QSize(539, 185)));
}

}  // namespace
