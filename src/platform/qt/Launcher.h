#pragma once
// Starting an application chosen by the user, detached from the program: it
// runs by itself and nothing of it is kept. Programs start from an argument
// vector, never through a shell, so no path can change what is run.
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace platform {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts argv[0] with the rest as its arguments, detached. False when the
    // program could not be started.
    virtual bool startDetached(const std::vector<std::string>& argv) = 0;
};

// The launcher in use; the real one unless a test installed another.
Launcher& launcher();
// Installs `l` (not owned) for the rest of the run, or the real one for nullptr.
void setLauncher(Launcher* l);

// True for what the launcher can start: a regular file that is a desktop
// entry (".desktop") or carries an execute bit. A symbolic link counts by
// what it points to, as the applications in /usr/bin often are links.
bool isLaunchable(const std::string& path);
// The same of the entry `name` in the folder open at `folderFd`.
bool isLaunchable(int folderFd, const std::string& name);

// The argument vector that starts the application at `path`, or nothing when
// it names nothing launchable (gone, a folder, a plain document, a relative
// path) or when a user other than root and this program's could change it
// or what the path leads to (HandOffCheck, the item included). A desktop
// entry goes through the desktop's own launcher, which reads its Exec line,
// terminal flag and field codes as every menu does: "gio launch" takes the
// entry's path as one argument. An executable runs itself.
std::optional<std::vector<std::string>> launchCommandFor(const std::string& path);

// The name a user knows the application by: a desktop entry's "Name" (the
// untranslated one), else the file name (without ".desktop"); "" for a null
// path.
std::string applicationDisplayName(const std::string& path);

// Starts the application at `path` when there is one. What another user
// could change is not started, and why is told, naming it; otherwise the
// answer is empty: started, or nothing there to start (a failure to start is
// not reported).
QString launchApplication(const std::string& path);

}  // namespace platform
