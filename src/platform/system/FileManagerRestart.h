#pragma once
// Restarting the desktop's file manager: the program that opens folders
// (`xdg-mime query default inode/directory`, then its desktop entry's Exec
// line) is asked to end, for the current user's processes only; desktops
// start it again when it is next needed. Every program runs from an
// argument vector with a time-out, never through a shell.
#include "platform/system/CommandRunner.h"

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
        unsigned uid = 0;
        // This program's own process name: it is never ended.
        std::string selfName;
    };

    // The real runner, the XDG data folders, the real user id and our name.
    static Environment SystemEnvironment();
    // Replaces the real runner in SystemEnvironment(); nullptr restores it.
    static void SetDefaultRunner(Runner runner);

    explicit FileManagerRestart(Environment env = SystemEnvironment());

    // The program name of the file manager, or nothing when the desktop
    // names none this can end safely.
    std::optional<std::string> Program() const;
    // Ends the current user's processes of that program. False when nothing
    // was asked to end.
    bool Restart() const;

    // The program an entry's Exec line starts (its file name, after an
    // "env NAME=VALUE" prefix), or nothing when there is none or it is a
    // launcher or shell that stands for other programs.
    static std::optional<std::string> ExecProgram(std::string_view desktopEntry);
    // The exact-match pattern for pkill: the kernel keeps 15 bytes of a
    // process name, and every character that means something to a regular
    // expression is escaped.
    static std::string ProcessNamePattern(const std::string& program);
    // The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS.
    static std::vector<std::string> ApplicationDirs();

private:
    std::optional<std::string> desktopEntryPath(const std::string& id) const;
    Environment env_;
};

}  // namespace platform
