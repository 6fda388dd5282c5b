/*
 * Installs recording and scripted fakes in place of the platform's alerts, dialogs, launcher,
 * document opener, sound output and quit hook for the life of a TestDesktop, and points HOME and
 * XDG_CONFIG_HOME at its temporary folder. The destructor puts back each one it replaced.
 * whenModal polls for a named modal window and acts on it once. sampleVolumes builds mountinfo
 * text for a VolumeList.
 */
#include "support/Fakes.h"

#include "platform/media/SoundOutputChoice.h"
#include "platform/qt/Quit.h"

#include <QApplication>
#include <QTimer>

#include <QFile>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>

// Declared here so the TestDesktop destructor can call it before its definition further down.
void cancelModalWatchers();

namespace {
// Returns nullopt for an unset variable, so restore() can unset it again rather than leave it set
// to an empty string.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else
        unsetenv(name);
}
}  // namespace

TestDesktop::TestDesktop() {
    platform::setAlerts(&alerts);
    platform::setDialogs(&dialogs);
    platform::setLauncher(&launcher);
    platform::setDocumentOpener(&opener);
    previousSound_ = platform::SoundOutputChoice::setCurrent(sounds);
    // Exiting becomes a thrown QuitRequested carrying the exit code, which the test can catch
    // instead of the process ending.
    platform::setQuitHook([](int code) { throw platform::QuitRequested{code}; });
    oldHome_ = env("HOME");
    oldConfig_ = env("XDG_CONFIG_HOME");
    setenv("HOME", homePath().c_str(), 1);
    setenv("XDG_CONFIG_HOME", prefsFolder().c_str(), 1);
    // An empty versions cache, as if the update check had already fetched
    // this run: a main window opening with the check on then reads it, offers
    // nothing and never reaches the network. The update's own tests remove it.
    ::mkdir(prefsFolder().c_str(), 0700);
    std::ofstream(prefsFolder() + "/.VNTVersions.txt");
}

TestDesktop::~TestDesktop() {
    cancelModalWatchers();
    platform::setAlerts(nullptr);
    platform::setDialogs(nullptr);
    platform::setLauncher(nullptr);
    platform::setDocumentOpener(nullptr);
    platform::SoundOutputChoice::setCurrent(previousSound_);
    platform::setQuitHook(nullptr);
    restore("HOME", oldHome_);
    restore("XDG_CONFIG_HOME", oldConfig_);
}

std::string TestDesktop::homePath() const { return QFile::encodeName(home.path()).toStdString(); }
std::string TestDesktop::prefsFolder() const { return homePath() + "/config"; }
std::string TestDesktop::prefsFile() const { return prefsFolder() + "/Vantorel Prefs"; }

#include "platform/identity/VolumeList.h"

#include <QWidget>

namespace {
// Watchers that never saw their window die with the test that made them, so
// none acts on a later test's window.
QObject& watchers() {
    // Made once and parented to qApp, so it lasts as long as the application; each whenModal timer
    // is its child.
    static QObject* holder = new QObject(qApp);
    return *holder;
}
}  // namespace

void cancelModalWatchers() { qDeleteAll(watchers().children()); }

void whenModal(const QString& objectName, std::function<void(QWidget*)> act) {
    auto* timer = new QTimer(&watchers());
    timer->setInterval(5);
    // Every 5 ms the slot checks the active modal widget. It stops the timer before calling act,
    // so a nested event loop inside act cannot fire it a second time.
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != objectName || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

std::shared_ptr<const platform::VolumeList> sampleVolumes(const std::vector<std::string>& mediaMounts) {
    std::string text =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "22 21 0:5 / /proc rw,nosuid shared:2 - proc proc rw\n";
    // For {"/media/my disk"} this adds id 30, parent 21 (the root mount), device 8:16, path
    // "/media/my\040disk" and source /dev/sdb1. A second mount would get 31, 8:17 and /dev/sdb2.
    int id = 30, minor = 16;
    for (const auto& m : mediaMounts) {
        std::string escaped;
        for (char c : m) {
            if (c == ' ') escaped += "\\040";
            else
                escaped += c;
        }
        text += std::to_string(id++) + " 21 8:" + std::to_string(minor) + " / " + escaped +
                " rw,relatime shared:9 - ext4 /dev/sdb" + std::to_string(minor - 15) + " rw\n";
        ++minor;
    }
    return std::make_shared<const platform::VolumeList>(platform::VolumeList::fromMountInfo(text, "/home/nobody", {}));
}
