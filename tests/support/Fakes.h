#pragma once
// Stand-ins for what a person at the desktop would see and do: they record
// beeps, messages and sounds, answer dialogs from a script, and turn the
// program's exit into an exception the test can catch.
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/media/SoundOutput.h"

#include <QString>
#include <QTemporaryDir>

#include <deque>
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
    // Each event in order: "beep" or the message text.
    std::vector<QString> events;
    void beep() override {
        ++beeps;
        events.push_back("beep");
    }
    void msgBox(const QString& text) override {
        messages.push_back(text);
        events.push_back(text);
    }
};

struct ScriptedDialogs : platform::Dialogs {
    std::deque<std::optional<std::string>> folders;
    int asked = 0;
    QString lastCaption, lastPrompt;
    std::optional<std::string> selectFolder(QWidget*, const QString& caption, const QString& prompt) override {
        ++asked;
        lastCaption = caption;
        lastPrompt = prompt;
        if (folders.empty()) return std::nullopt;
        auto f = folders.front();
        folders.pop_front();
        return f;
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
