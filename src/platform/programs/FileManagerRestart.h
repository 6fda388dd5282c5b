#pragma once
// Restarting the desktop's file manager: the program that opens folders
// (`xdg-mime query default inode/directory`, then its desktop entry's Exec
// line) is asked to end, for the current user's processes only; desktops
// start it again when it is next needed. Only an entry that calls itself a
// file manager is trusted, only processes whose own executable is the very
// file that entry runs are ended, and never by the superuser: a desktop
// entry is the user's to write, and must not be a way to end any program.
#include "platform/programs/CommandRunner.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileManagerRestart {
public:
    using Runner = std::function<CommandRunner::Result(const std::vector<std::string>&, const CommandRunner::Options&)>;

    struct Environment {
        Runner run;
        // The "applications" folders where desktop entries live, best first.
        std::vector<std::string> applicationDirs;
        // Where an Exec program given without a folder is looked for ($PATH).
        std::vector<std::string> programDirs;
        // The real and effective user: only the real user's processes are
        // ended, and nothing at all when either is the superuser.
        unsigned uid = 0;
        unsigned euid = 0;
        // This program's own process name: it is never ended.
        std::string selfName;
    };

    // The real runner, the XDG data folders, the real user id and our name.
    static Environment systemEnvironment();
    // Replaces the real runner in systemEnvironment(); nullptr restores it.
    static void setDefaultRunner(Runner runner);

    explicit FileManagerRestart(Environment env = systemEnvironment());

    // The executable file of the file manager (its real path), or nothing
    // when the desktop names none this can end safely.
    std::optional<std::string> programPath() const;
    enum class Outcome {
        Ended,          // at least one process was asked to end
        Superuser,      // run as the superuser: nothing is ever ended
        NoFileManager,  // the desktop names none that can be ended safely
        NotRunning,     // none of the user's processes ran it
    };
    struct Result {
        Outcome outcome = Outcome::NoFileManager;
        std::string program;  // the file manager's executable, when known
    };
    // Ends the current user's processes running that executable.
    Result restart() const;
    // What to tell the user of a restart that ended nothing, naming the
    // cause; empty when processes were ended.
    static std::string message(const Result& result);

    // The program an entry's Exec line starts, as written there (after an
    // "env NAME=VALUE" prefix), or nothing when there is none or it is a
    // launcher or shell that stands for other programs.
    static std::optional<std::string> execProgram(std::string_view desktopEntry);
    // Whether an entry says it is a file manager: "FileManager" among the
    // Categories of its main group.
    static bool isFileManagerEntry(std::string_view desktopEntry);
    // The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS.
    static std::vector<std::string> applicationDirs();
    // The folders of $PATH.
    static std::vector<std::string> programDirs();

private:
    std::optional<std::string> desktopEntryPath(const std::string& id) const;
    std::optional<std::string> resolveProgram(const std::string& program) const;
    Environment env_;
};

}  // namespace platform
