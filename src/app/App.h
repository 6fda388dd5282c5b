#pragma once
// The application object: every setting of the program, and the two stages
// of the start (system check and migration, then preferences, password,
// splash and main window).
#include "app/AppSettings.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace browser {
class MainWindow;
}

namespace app {

class App : public QObject, public AppSettings {
    Q_OBJECT
public:
    App();
    ~App() override;

    bool SpotlightIsAvailable = false;
    std::uint8_t KeyEncrypt = 0;

    void Event_Open();
    // Runs the second stage and then the event loop until the main window
    // closes (which quits the program).
    void Event_NewDocument();
    // The second stage without the event loop: returns the shown main window,
    // or nullptr when the start was refused at the password.
    browser::MainWindow* startSecondStage();

    // Creates and shows the main window. The shell sits below the browser in
    // the build, so the executable (and a test) installs this at start.
    static std::function<browser::MainWindow*()> OpenMainWindow;

    static QString TransformVersion(const QString& version);
    void CheckVersionOfApp();
    void InitMenuLaunch();
    static QDateTime BuildDate();

    // The running program's short version text and its preferences stamp.
    static std::string ShortVersion();
    static std::string stamp();
    // "Vantorel Prefs" in the preferences folder.
    static std::string prefsPath();

    // Reads the preferences file into the settings, or creates it with the
    // defaults when it does not exist.
    void loadOrCreatePreferences();

    // Writes every setting to the preferences file. Refused (false) while
    // prefsFileProtected is set, and false when the write failed.
    bool savePreferences();

    // The preferences file exists but could not be read: this run uses the
    // defaults in memory and never writes over that file, so nothing the
    // user kept in it (launcher entries, the password) is lost.
    bool prefsFileProtected = false;
    // The password is required but the stored record is missing or damaged:
    // no typed text is accepted, and the user is told how to start anew.
    bool passwordDamaged = false;

    // The settings as they would be written now (password field included).
    AppSettings& settings() { return *this; }

    // The key of the old layout's scrambled password, from the fixed text.
    static std::uint8_t deriveKey(const std::string& text);

private:
    bool splashShown_ = false;
};

// The one application object.
App& theApp();

}  // namespace app
