#pragma once
// Stand-ins for what a person at the desktop would see and do: they record
// beeps, messages and sounds, answer dialogs from a script, and turn the
// program's exit into an exception the test can catch.
#include "platform/media/SoundOutput.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/DocumentOpener.h"
#include "platform/qt/Launcher.h"

#include <QString>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Sound;
class VolumeList;
}

struct RecordingAlerts : platform::Alerts {
    int beeps = 0;
    std::vector<QString> messages;
    // The widget each message was said over (nullptr: the active window).
    std::vector<QWidget*> owners;
    // Each event in order: "beep" or the message text.
    std::vector<QString> events;
    // Run while a message shows, as a real box runs its own event loop.
    std::function<void(const QString&)> whileShown;
    void beep() override {
        ++beeps;
        events.push_back("beep");
    }
    void msgBox(const QString& text, QWidget* over) override {
        messages.push_back(text);
        owners.push_back(over);
        events.push_back(text);
        if (whileShown) whileShown(text);
    }
};

// Answers dialogs from a script of paths, handing back what the real
// dialogs hand back: the folder listed, held as the person chose it.
struct ScriptedDialogs : platform::Dialogs {
    // The folder chooser: answers in order (the folder at each path, held as
    // the answer is given), then cancels.
    std::deque<std::optional<std::string>> folders;
    int asked = 0;
    QString lastCaption, lastPrompt;
    std::optional<platform::HeldFolder> selectFolder(QWidget*, const QString& caption, const QString& prompt) override {
        ++asked;
        lastCaption = caption;
        lastPrompt = prompt;
        if (folders.empty()) return std::nullopt;
        auto f = folders.front();
        folders.pop_front();
        if (!f) return std::nullopt;
        return platform::HeldFolder::open(*f);
    }

    // A path answered as the dialog would: its folder held (`shown` when it
    // is that folder's path), the name, and what stands at the name now.
    static platform::ChosenEntry entryAt(const std::string& path, const platform::HeldFolder* shown = nullptr) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        platform::ChosenEntry e;
        e.folder = shown && shown->path() == folder ? shown->duplicate() : platform::HeldFolder::open(folder);
        e.name = path.substr(slash + 1);
        if (e.folder.valid()) e.shown = platform::ItemIdentity::at(e.folder.fd(), e.name.c_str());
        return e;
    }

    // The application chooser: answers in order, then cancels.
    std::deque<std::optional<std::string>> applications;
    int applicationsAsked = 0;
    std::string lastInitialFolder;
    std::optional<platform::ChosenEntry> chooseApplication(QWidget*, const QString& caption, const QString& prompt,
                                                           const std::string& initialFolder) override {
        ++applicationsAsked;
        lastCaption = caption;
        lastPrompt = prompt;
        lastInitialFolder = initialFolder;
        if (applications.empty()) return std::nullopt;
        auto a = applications.front();
        applications.pop_front();
        if (!a) return std::nullopt;
        return entryAt(*a);
    }

    // The colour picker: answers in order, then is dismissed.
    std::deque<std::optional<std::uint32_t>> colours;
    std::vector<std::uint32_t> colourStarts;
    std::optional<std::uint32_t> selectColor(QWidget*, std::uint32_t initial, const QString&) override {
        colourStarts.push_back(initial);
        if (colours.empty()) return std::nullopt;
        auto c = colours.front();
        colours.pop_front();
        return c;
    }

    // The save dialog: answers in order, then cancels. A path in the folder
    // the dialog opened on is a name in that folder as it holds it; another
    // is a path the person typed. A file at the name is one the person
    // agreed to replace, as it stands when the answer is given.
    std::deque<std::optional<std::string>> saves;
    int savesAsked = 0;
    // Run while the save dialog is open, as another program may act then.
    std::function<void()> whileSaveOpen;
    QString lastFilter, lastSuggestedName;
    std::string lastSaveFolder;
    std::optional<platform::ChosenEntry> saveFile(QWidget*, const QString& caption, const QString& prompt,
                                                  const QString& filter, const QString& suggested,
                                                  const platform::HeldFolder& folder) override {
        ++savesAsked;
        if (whileSaveOpen) whileSaveOpen();
        lastSaveFolder = folder.path();
        lastCaption = caption;
        lastPrompt = prompt;
        lastFilter = filter;
        lastSuggestedName = suggested;
        if (saves.empty()) return std::nullopt;
        auto s = saves.front();
        saves.pop_front();
        if (!s) return std::nullopt;
        return entryAt(*s, &folder);
    }
};

// Records every program the launcher would have started.
struct RecordingLauncher : platform::Launcher {
    std::vector<std::vector<std::string>> started;
    bool startDetached(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return true;
    }
};

// Records every file and link the desktop would have been asked to open.
struct RecordingDocumentOpener : platform::DocumentOpener {
    std::vector<std::string> opened;
    std::vector<std::string> urls;
    // False: no program takes what is opened.
    bool taken = true;
    bool open(const std::string& path) override {
        opened.push_back(path);
        return taken;
    }
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return taken;
    }
};

struct RecordingSoundOutput : platform::SoundOutput {
    std::vector<const platform::Sound*> played;
    void Play(const platform::Sound& s) override { played.push_back(&s); }
};

// Installs all the fakes for one test and removes them after it; points the
// preferences and home folders at a fresh temporary folder.
class TestDesktop {
public:
    TestDesktop();
    ~TestDesktop();
    RecordingAlerts alerts;
    ScriptedDialogs dialogs;
    RecordingLauncher launcher;
    RecordingDocumentOpener opener;
    std::shared_ptr<RecordingSoundOutput> sounds = std::make_shared<RecordingSoundOutput>();
    QTemporaryDir home;
    std::string homePath() const;
    std::string prefsFolder() const;
    std::string prefsFile() const;

private:
    std::shared_ptr<platform::SoundOutput> previousSound_;
    std::optional<std::string> oldHome_, oldConfig_;
};

#include <functional>

class QWidget;

// Runs `act` once on the first modal window named `objectName` that shows,
// while the code under test sits in that window's modal loop.
void whenModal(const QString& objectName, std::function<void(QWidget*)> act);

// A volume list read from sample mountinfo text: "/" and the given mount
// points under /media (each an ext4 file system).
std::shared_ptr<const platform::VolumeList> sampleVolumes(const std::vector<std::string>& mediaMounts);
