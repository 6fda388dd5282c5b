// The application object's two stages: the first checks the system and
// brings an old preferences file up to date; the second reads the settings,
// asks for the password, shows the splash and opens the main window. The
// settings live here, and each window is handed the part it needs.
#include "app/App.h"

#include "app/AboutWindow.h"
#include "app/LaunchMenuItem.h"
#include "app/MyMenu.h"
#include "app/PasswordRecord.h"
#include "app/PaswdWindow.h"
#include "app/PrefsCodec.h"
#include "app/PrefsFile.h"
#include "app/ProgramVersion.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/Quit.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/system/SystemVersion.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QTimeZone>

#ifndef VANTOREL_KEY_TEXT
#define VANTOREL_KEY_TEXT "Vantorel disk utility"
#endif

namespace app {

namespace {
App* g_app = nullptr;
}

App& theApp() { return *g_app; }

App::App() { g_app = this; }

App::~App() {
    if (g_app == this) g_app = nullptr;
}

std::string App::ShortVersion() { return ProgramVersion::shortText(); }

QString App::TransformVersion(const QString& version) { return version.mid(1).remove('.'); }

std::string App::stamp() { return TransformVersion(QString::fromStdString(ShortVersion())).toStdString(); }

std::string App::prefsPath() { return platform::SpecialFolders::Preferences() + "/Vantorel Prefs"; }

QDateTime App::BuildDate() {
    // 3345382637 seconds after 1904-01-01 00:00 local time: 2010-01-03 16:57:17.
    return QDateTime(QDate(2010, 1, 3), QTime(16, 57, 17));
}

std::uint8_t App::deriveKey(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) sum += c;
    return static_cast<std::uint8_t>(sum % 255);
}

void App::Event_Open() {
    std::int32_t version = 0;
    if (platform::SystemVersion::Gestalt("sysv", &version) == platform::SystemVersion::kNoErr && version >= 0x1040)
        SpotlightIsAvailable = true;
    CheckVersionOfApp();
    // Only files of the old layout still hold a password scrambled with this
    // key; the text is a build setting rather than a secret of the code.
    KeyEncrypt = deriveKey(VANTOREL_KEY_TEXT);
}

void App::CheckVersionOfApp() { PrefsFile(prefsPath()).migrate(stamp()); }

void App::loadOrCreatePreferences() {
    PrefsFile file(prefsPath());
    PrefsFile::Loaded loaded = file.load();
    if (loaded.status == PrefsFile::Loaded::Status::Missing) {
        settings() = AppSettings{};
        savePreferences();
        return;
    }
    if (loaded.status == PrefsFile::Loaded::Status::Unreadable) {
        settings() = AppSettings{};
        prefsFileProtected = true;
        platform::MsgBox(QStringLiteral("Vantorel could not read its preferences file \u201c%1\u201d (%2).\n"
                                        "It runs with the default settings this time and leaves that file as it is.")
                             .arg(platform::displayText(file.path()), QString::fromLocal8Bit(loaded.reason.c_str())));
        return;
    }
    std::string bytes = std::move(loaded.bytes);
    // The start patched an old file already; when it could not write (a
    // read-only file), the same patch is applied here so the fields still
    // land where the old layout put them.
    if (auto patched = PrefsCodec::migrate(bytes, stamp())) bytes = std::move(*patched);
    settings() = PrefsCodec::decode(bytes);
    passwordDamaged = FlagPassword && (UserPwd.empty() || PasswordRecord::isDamagedRecord(UserPwd));
    if (!passwordDamaged && !UserPwd.empty() && !PasswordRecord::isRecord(UserPwd)) {
        // A password of the old layout can be unscrambled by anyone who reads
        // the file: it becomes a record and the file is rewritten at once.
        UserPwd = PasswordRecord::fromStoredField(UserPwd, KeyEncrypt);
        savePreferences();
    }
    if (!ArrayLaunch.empty()) InitMenuLaunch();
}

bool App::savePreferences() {
    if (prefsFileProtected) return false;
    auto bytes = PrefsCodec::encode(settings(), stamp());
    return bytes && PrefsFile(prefsPath()).write(*bytes);
}

void App::InitMenuLaunch() {
    QMenu* launch = OptionLaunch();
    for (std::size_t i = 0; i < ArrayLaunch.size(); ++i)
        launch->addAction(new LaunchMenuItem(ArrayLaunch, int(i) + 1, launch));
}

std::function<browser::MainWindow*()> App::OpenMainWindow;

browser::MainWindow* App::startSecondStage() {
    loadOrCreatePreferences();
    if (FlagPassword) {
        if (passwordDamaged)
            platform::MsgBox(QStringLiteral("The stored password is damaged, so Vantorel cannot check it.\n"
                                            "To start anew, quit and delete the preferences file \u201c%1\u201d: "
                                            "every setting returns to its default.")
                                 .arg(platform::displayText(prefsPath())));
        // A damaged record takes no password at all.
        PaswdWindow::instance()->expect(passwordDamaged ? std::nullopt : std::optional<std::string>(UserPwd));
        PaswdWindow::instance()->exec();
        if (!PaswdWindow::instance()->Validate) platform::Quit(0);
    }
    AboutWindow::instance()->exec();
    return OpenMainWindow ? OpenMainWindow() : nullptr;
}

void App::Event_NewDocument() {
    startSecondStage();
    QApplication::exec();
}

}  // namespace app
