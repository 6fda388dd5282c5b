/*
 * Finds the desktop's default file manager and asks its running processes to end with SIGTERM.
 * programPath() asks xdg-mime for the default handler of folders, finds that desktop entry in the
 * application folders, requires it to be in the FileManager category, takes the program from its
 * Exec line and resolves it on the program folders to a real executable. restart() then walks
 * /proc, pins each process with a pidfd and signals only those run entirely by this user whose
 * executable is that very file. Environment carries the runner, folders and user ids, so tests can
 * supply their own.
 */
#include "platform/programs/FileManagerRestart.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/system/UniqueFd.h"

namespace platform {
namespace {

// Program names are compared on their first this many bytes only.
constexpr std::size_t kProcessNameBytes = 15;
// Desktop entries are read only up to 1 MiB; anything beyond is ignored.
constexpr std::size_t kMaxEntryBytes = 1u << 20;

// Set by setDefaultRunner and copied by systemEnvironment; left empty, CommandRunner::run is used.
std::mutex g_runnerLock;
FileManagerRestart::Runner g_runner;

// Programs that only start or interpret other programs: ending every process
// of one of them would end unrelated work.
constexpr std::string_view kLaunchers[] = {"sh",           "bash",        "dash",       "zsh",      "ksh",
                                           "fish",         "env",         "flatpak",    "snap",     "gio",
                                           "gapplication", "dbus-launch", "dbus-send",  "xdg-open", "systemd-run",
                                           "kioclient",    "kioclient5",  "kioclient6", "busctl",   "sudo",
                                           "pkexec",       "python",      "python3",    "perl",     "java"};

// Exact match only: "python3.11" is not in the list.
bool isLauncher(std::string_view name) {
    for (std::string_view l : kLaunchers)
        if (l == name) return true;
    return false;
}

// Example: "nautilus" and "org.example.Files.desktop" pass; "-x", ".hidden", "a b" and anything
// holding "/" fail.
bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '-' || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '+' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Example: "/usr/bin/nautilus" gives "nautilus"; a name with no "/" comes back whole.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A string made only of blanks gives "".
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The escapes of a desktop entry's string values.
std::string unescapeValue(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Any other escaped character, a backslash included, stands for itself: a doubled
        // backslash gives one.
        default: out += v[i]; break;
        }
    }
    return out;
}

// The Exec line's arguments: blanks separate them, double quotes group, and
// inside quotes a backslash takes the next character as it is.
std::vector<std::string> splitExec(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                // Examples: `"a b" c` gives [a b] and [c]; `x"y z"` gives [xy z]; outside quotes a
                // backslash is kept literally.
                if (c == '\\' && i + 1 < line.size()) arg += line[++i];
                else if (c == '"')
                    quoted = false;
                else
                    arg += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ' ' || c == '\t') {
                break;
            } else {
                arg += c;
            }
        }
        // A bare `""` still yields an argument, an empty one.
        args.push_back(std::move(arg));
    }
    return args;
}

// The first value of `key` in the entry's main group, escapes undone; a
// repeated key is an error of the file and does not count.
std::optional<std::string> mainGroupValue(std::string_view desktopEntry, std::string_view key) {
    std::istringstream in{std::string(desktopEntry)};
    std::string group;
    for (std::string line; std::getline(in, line);) {
        // Tolerates files written with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        // Lines before the first group header have group "" and are skipped like any other
        // group's.
        if (t.front() == '[' && t.back() == ']') {
            group = t.substr(1, t.size() - 2);
            continue;
        }
        if (group != "Desktop Entry") continue;
        const auto eq = t.find('=');
        // The key is compared after trimming, so "Exec = x" matches, while localised keys such as
        // "Exec[de]" do not; the first match returns at once.
        if (eq == std::string::npos || trim(t.substr(0, eq)) != key) continue;
        return unescapeValue(trim(t.substr(eq + 1)));
    }
    return std::nullopt;
}

// Identifies the executable by device and inode, so processes are matched by file identity, not by
// name or path.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
};

// The real and effective user of a process, from its status.
bool processUsers(int procDir, unsigned& real, unsigned& effective) {
    UniqueFd fd(::openat(procDir, "status", O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char buf[4096];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    buf[n] = '\0';
    // Searching for "\nUid:" skips the status file's first line; the two fields read are the real
    // and effective user ids.
    const char* uid = std::strstr(buf, "\nUid:");
    return uid && std::sscanf(uid + 5, "%u %u", &real, &effective) == 2;
}

// Whether the process open at `procDir` belongs to `uid` alone and runs the
// executable file `exe`.
bool runsAs(int procDir, unsigned uid, const FileId& exe) {
    unsigned real = 0, effective = 0;
    // A process whose real or effective user differs from `uid`, a set-user-id one for instance,
    // is not matched.
    if (!processUsers(procDir, real, effective) || real != uid || effective != uid) return false;
    struct stat st;
    // fstatat follows the "exe" link to the executable itself; a process whose link cannot be read
    // does not match.
    return ::fstatat(procDir, "exe", &st, 0) == 0 && st.st_dev == exe.dev && st.st_ino == exe.ino;
}

// Through the system calls themselves: this C library declares them for C only.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
// No signal info and no flags: a plain kill through the pinned descriptor.
int signalPidfd(int pidfd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
}

std::string selfName() {
    std::string buffer(4096, '\0');
    // One byte is left spare in the buffer; readlink writes no terminating NUL and the length it
    // returns is used instead.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(std::size_t(n));
    const std::string deleted = " (deleted)";
    // The suffix readlink shows for a replaced executable is stripped before the base name is
    // taken.
    if (buffer.size() > deleted.size() && buffer.compare(buffer.size() - deleted.size(), deleted.size(), deleted) == 0)
        buffer.resize(buffer.size() - deleted.size());
    return baseName(buffer);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts too.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// xdg-mime is given 10 seconds and 64 KiB of captured output.
CommandRunner::Options quickOptions() {
    CommandRunner::Options o;
    o.timeout = std::chrono::seconds(10);
    o.maxCapture = 64 * 1024;
    return o;
}

}  // namespace

// The user's folder comes first, so desktopEntryPath finds a user's own entry before a system one.
// Example: with XDG_DATA_HOME unset and HOME "/home/u": /home/u/.local/share/applications, then
// /usr/local/share/applications and /usr/share/applications.
std::vector<std::string> FileManagerRestart::applicationDirs() {
    std::vector<std::string> dirs;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Relative values are to be ignored, as the base directory rules say.
    if (dataHome && dataHome[0] == '/') dirs.push_back(std::string(dataHome) + "/applications");
    else if (home && home[0] == '/')
        dirs.push_back(std::string(home) + "/.local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    // An unset or empty XDG_DATA_DIRS gets the default list.
    std::string list = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
    std::stringstream s(list);
    for (std::string d; std::getline(s, d, ':');)
        if (!d.empty() && d[0] == '/') dirs.push_back(d + "/applications");
    return dirs;
}

FileManagerRestart::Environment FileManagerRestart::systemEnvironment() {
    Environment env;
    {
        std::lock_guard lock(g_runnerLock);
        // Copied under the lock, so a later setDefaultRunner leaves an Environment already built
        // unchanged.
        env.run = g_runner;
    }
    if (!env.run) env.run = [](const auto& argv, const auto& options) { return CommandRunner::run(argv, options); };
    env.applicationDirs = applicationDirs();
    env.programDirs = programDirs();
    env.uid = ::getuid();
    env.euid = ::geteuid();
    env.selfName = selfName();
    return env;
}

void FileManagerRestart::setDefaultRunner(Runner runner) {
    std::lock_guard lock(g_runnerLock);
    g_runner = std::move(runner);
}

FileManagerRestart::FileManagerRestart(Environment env) : env_(std::move(env)) {}

// Skips a leading env with its options and VAR=value assignments; "-u" takes a value, so two are
// skipped. Example: `env -u X FOO=1 nautilus --new-window` gives "nautilus". The argument comes
// back as written, possibly a path, for resolveProgram.
std::optional<std::string> FileManagerRestart::execProgram(std::string_view desktopEntry) {
    const std::optional<std::string> exec = mainGroupValue(desktopEntry, "Exec");
    if (!exec) return std::nullopt;
    std::vector<std::string> args = splitExec(*exec);
    std::size_t i = 0;
    if (i < args.size() && baseName(args[i]) == "env") {
        ++i;
        while (i < args.size()) {
            const std::string& a = args[i];
            if (a == "-u" || a == "--unset") i += 2;
            else if (!a.empty() && a[0] == '-')
                ++i;
            else if (a.find('=') != std::string::npos)
                ++i;
            else
                break;
        }
    }
    // An Exec line of env and its options alone, or one whose "-u" consumed the end, names no
    // program.
    if (i >= args.size()) return std::nullopt;
    const std::string name = baseName(args[i]);
    // A launcher such as `sh -c ...` or `flatpak run ...` names no single program that could
    // safely be ended.
    if (!plainName(name) || isLauncher(name)) return std::nullopt;
    return args[i];
}

bool FileManagerRestart::isFileManagerEntry(std::string_view desktopEntry) {
    const std::optional<std::string> categories = mainGroupValue(desktopEntry, "Categories");
    if (!categories) return false;
    std::stringstream list(*categories);
    // Example: "System;FileManager;" matches; the empty item after the last ";" is harmless.
    for (std::string c; std::getline(list, c, ';');)
        if (trim(c) == "FileManager") return true;
    return false;
}

std::vector<std::string> FileManagerRestart::programDirs() {
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    // An unset or empty PATH gets the default folders; relative entries are skipped.
    std::stringstream s(path && path[0] ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string d; std::getline(s, d, ':');)
        if (!d.empty() && d[0] == '/') dirs.push_back(d);
    return dirs;
}

std::optional<std::string> FileManagerRestart::resolveProgram(const std::string& program) const {
    std::vector<std::string> candidates;
    if (program.find('/') != std::string::npos) {
        // A relative folder in Exec means nothing reliable.
        if (program[0] != '/') return std::nullopt;
        candidates.push_back(program);
    } else {
        for (const std::string& dir : env_.programDirs) candidates.push_back(dir + "/" + program);
    }
    for (const std::string& c : candidates) {
        char real[PATH_MAX];
        struct stat st;
        // realpath resolves links, so the path returned names the file itself, which must be
        // regular with an execute bit; the first candidate to pass wins.
        if (::realpath(c.c_str(), real) && ::stat(real, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111))
            return std::string(real);
    }
    return std::nullopt;
}

std::optional<std::string> FileManagerRestart::desktopEntryPath(const std::string& id) const {
    // A desktop id is a file name; one in a sub-folder has its "/" written "-".
    std::vector<std::string> relative{id};
    // Each candidate turns exactly one dash into "/": "kde-dolphin.desktop" also tries
    // "kde/dolphin.desktop".
    for (std::size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
        std::string r = id;
        r[dash] = '/';
        relative.push_back(r);
    }
    // Folders are the outer loop, so any form of the id in an earlier folder beats every form in a
    // later one.
    for (const std::string& dir : env_.applicationDirs)
        for (const std::string& r : relative)
            if (isRegularFile(dir + "/" + r)) return dir + "/" + r;
    return std::nullopt;
}

std::optional<std::string> FileManagerRestart::programPath() const {
    const CommandRunner::Result r = env_.run({"xdg-mime", "query", "default", "inode/directory"}, quickOptions());
    if (!r.succeeded()) return std::nullopt;
    // Only the first line of the answer counts, trimmed.
    const std::string id = trim(r.output.substr(0, r.output.find('\n')));
    const std::string suffix = ".desktop";
    // The id needs ".desktop" with a name before it, and plainName rules out "/", so the id cannot
    // point outside the application folders.
    if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !plainName(id))
        return std::nullopt;
    const std::optional<std::string> path = desktopEntryPath(id);
    if (!path) return std::nullopt;
    std::ifstream f(*path, std::ios::binary);
    // An unreadable file leaves empty text, which then fails the category test.
    std::string text(kMaxEntryBytes, '\0');
    f.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(f.gcount()));
    if (!isFileManagerEntry(text)) return std::nullopt;
    std::optional<std::string> program = execProgram(text);
    if (!program) return std::nullopt;
    // Never this program itself, whatever the desktop says.
    const std::string name = baseName(*program);
    // Compared on the first kProcessNameBytes bytes of each name; an empty selfName disables the
    // test.
    if (!env_.selfName.empty() && name.substr(0, kProcessNameBytes) == env_.selfName.substr(0, kProcessNameBytes))
        return std::nullopt;
    return resolveProgram(*program);
}

FileManagerRestart::Result FileManagerRestart::restart() const {
    const std::optional<std::string> program = programPath();
    // The superuser's word would reach every user's processes: never.
    if (env_.uid == 0 || env_.euid == 0) return {Outcome::Superuser, program.value_or("")};
    if (!program) return {Outcome::NoFileManager, {}};
    const Result notRunning{Outcome::NotRunning, *program};
    struct stat st;
    if (::stat(program->c_str(), &st) != 0) return notRunning;
    const FileId exe{st.st_dev, st.st_ino};
    UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // fdopendir takes over the duplicate, so closedir leaves `proc` open for the openat calls; a
    // failed dup makes fdopendir fail too.
    DIR* dir = proc ? ::fdopendir(::dup(proc.get())) : nullptr;
    if (!dir) return notRunning;
    const pid_t self = ::getpid();
    int asked = 0;
    while (struct dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Entries that are not all digits, such as "self", are skipped, as is this process.
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        // The process is pinned first and examined after, so a number that
        // passes to another process in between is never signalled: the
        // signal goes to the pinned process, or nowhere once it has ended.
        UniqueFd pinned(openPidfd(static_cast<pid_t>(pid)));
        // A process already gone, or a kernel without pidfds, is passed over.
        if (!pinned) continue;
        UniqueFd procDir(::openat(proc.get(), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!procDir || !runsAs(procDir.get(), env_.uid, exe)) continue;
        // Only signals actually delivered count; one is enough for Ended.
        if (signalPidfd(pinned.get(), SIGTERM) == 0) ++asked;
    }
    ::closedir(dir);
    return asked > 0 ? Result{Outcome::Ended, *program} : notRunning;
}

// Ended gives "", so a caller shows nothing on success.
std::string FileManagerRestart::message(const Result& result) {
    const std::string head = "File Manager was not restarted: ";
    switch (result.outcome) {
    case Outcome::Ended: return {};
    case Outcome::Superuser: return head + "this program runs as the superuser, and then ends no process.";
    case Outcome::NoFileManager: return head + "the desktop names no file manager that this program can restart.";
    // The program appears by its base name between curly quotes.
    case Outcome::NotRunning: return head + "\u201c" + baseName(result.program) + "\u201d was not running.";
    }
    return {};
}

}  // namespace platform
