#pragma once
// A private X display with a real window manager on it, for the tests that
// look at what the window manager makes of our windows: Xvfb picks a free
// display number (-displayfd), or the first free one of the range
// VANTOREL_TEST_DISPLAYS names ("40-49") where displays are shared out, and
// the window manager runs on it until the session ends. When every display
// of the range is taken (another suite's sessions hold them), the session
// waits for one to come free, up to VANTOREL_TEST_DISPLAY_WAIT seconds
// (kDisplayWaitSeconds by default), then stands unavailable, saying why.
// GNOME's, KDE's and Xfce's window managers want a session bus of their
// own, so they run under dbus-run-session; their settings go to a folder of
// the session's, never the user's. Every program is started from an
// argument vector in a process group of its own, ended by that group's id.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class XSession {
public:
    // Several runs of the window manager tests (half a minute to a minute
    // each) can end and give their displays back meanwhile; the wait and a
    // run still fit the test's own time limit (600 s, tests/browser).
    static constexpr int kDisplayWaitSeconds = 300;
    static constexpr int kDisplayLookSeconds = 2;

    // The first display of `first`..`last` that `start` could start a server
    // on (its number), looking again after each `pause` while `rounds` allow;
    // nothing when none came free.
    static std::string firstFree(int first, int last, int rounds, const std::function<std::string(int)>& start,
                                 const std::function<void()>& pause) {
        for (int round = 0;; ++round) {
            for (int n = first; n <= last; ++n) {
                std::string number = start(n);
                if (!number.empty()) return number;
            }
            if (round >= rounds) return {};
            pause();
        }
    }

    // The command that runs `windowManager` (openbox, metacity, mutter,
    // kwin_x11 or xfwm4) on the session's display.
    static std::vector<std::string> commandFor(const std::string& windowManager) {
        const std::vector<std::string> bus = {"dbus-run-session", "--"};
        auto onBus = [&](std::vector<std::string> wm) {
            wm.insert(wm.begin(), bus.begin(), bus.end());
            return wm;
        };
        if (windowManager == "mutter") return onBus({"mutter", "--x11", "--replace", "--sm-disable"});
        if (windowManager == "kwin_x11") return onBus({"kwin_x11", "--replace"});
        // Without its compositor: Xvfb has no GPU and the frames are the same.
        if (windowManager == "xfwm4") return onBus({"xfwm4", "--replace", "--compositor=off"});
        return {windowManager};
    }

    // Why the session cannot run here, or nothing when every program it
    // starts is installed.
    static std::string missingProgram(const std::string& windowManager) {
        std::vector<std::string> needed = commandFor(windowManager);
        needed.resize(needed.size() > 2 && needed[1] == "--" ? 3 : 1);
        needed.push_back("Xvfb");
        needed.push_back("xdotool");
        for (const std::string& program : needed) {
            if (program != "--" && !onPath(program)) return program + " is not installed";
        }
        return {};
    }

    explicit XSession(const std::string& windowManager) {
        char folder[] = "/tmp/vantorel-xsession-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("no folder for the window manager's settings");
        settings_ = folder;
        // On a machine whose displays are shared out (VANTOREL_TEST_DISPLAYS=40-49),
        // the first free one of the range; else the first free one.
        std::string number;
        int first = -1, last = -1;
        if (const char* range = getenv("VANTOREL_TEST_DISPLAYS"); range && sscanf(range, "%d-%d", &first, &last) == 2) {
            int wait = kDisplayWaitSeconds;
            if (const char* w = getenv("VANTOREL_TEST_DISPLAY_WAIT"); w && *w) wait = atoi(w);
            number = firstFree(
                first, last, wait / kDisplayLookSeconds,
                [this](int n) {
                    if (taken(n)) return std::string();
                    std::string given = startServer(std::to_string(n));
                    if (given.empty()) end(std::exchange(server_, 0));
                    return given;
                },
                [] { sleep(kDisplayLookSeconds); });
            if (number.empty()) {
                unavailable_ = "every display of " + std::string(range) +
                               " (VANTOREL_TEST_DISPLAYS) stayed taken for " + std::to_string(wait) + " s";
                return;
            }
        } else {
            number = startServer({});
            if (number.empty()) throw std::runtime_error("Xvfb gave no display");
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        // kwin is a Qt program too: on the display, whatever the tests' platform.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("XDG_CACHE_HOME=", 0) == 0 ||
                v.rfind("XDG_DATA_HOME=", 0) == 0)
                continue;
            env.push_back(v);
        }
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            const std::string sub = settings_ + "/" + name;
            mkdir(sub.c_str(), 0700);
            env.push_back(std::string(name) + "=" + sub);
        }
        windowManager_ = spawn(commandFor(windowManager), nullptr, &env);
    }
    ~XSession() {
        end(windowManager_);
        end(server_);
        std::error_code ignored;
        if (!settings_.empty()) std::filesystem::remove_all(settings_, ignored);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    const std::string& display() const { return display_; }
    // Why the session has no display, or nothing when it has one.
    const std::string& unavailable() const { return unavailable_; }

private:
    // Starts Xvfb on display `number` (any free one when empty); its number
    // once it accepts clients, or nothing when it could not start there.
    std::string startServer(const std::string& number) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
        if (!number.empty()) args.insert(args.begin() + 1, ":" + number);
        server_ = spawn(args, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string given;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') given += c;
        close(fds[0]);
        return given;
    }
    // A display a living server answers on (a server started with
    // -displayfd keeps no lock file): not worth starting Xvfb for, round
    // after round.
    static bool taken(int number) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return answered;
    }
    static bool onPath(const std::string& program) {
        const char* path = getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= dirs.size()) {
            const size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/" + program;
            if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
            start = end + 1;
        }
        return false;
    }
    // Started as the leader of a process group of its own, so that ending it
    // ends what it started (the session bus and the window manager under it).
    static pid_t spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions,
                       std::vector<std::string>* env = nullptr) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (env) {
            for (std::string& e : *env) envp.push_back(e.data());
            envp.push_back(nullptr);
        }
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        const int failed = posix_spawnp(&pid, argv[0], actions, &attr, argv.data(), env ? envp.data() : environ);
        posix_spawnattr_destroy(&attr);
        if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }
    static void end(pid_t group) {
        if (group <= 0) return;
        kill(-group, SIGTERM);
        // The leader is looked at without being reaped, so the group's id
        // stays ours until what it left behind is ended too.
        for (int i = 0; i < 100; ++i) {
            siginfo_t info{};
            if (waitid(P_PID, id_t(group), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == group) break;
            usleep(20000);
        }
        kill(-group, SIGKILL);
        int status = 0;
        while (waitpid(group, &status, 0) < 0 && errno == EINTR) {}
    }

    pid_t server_ = 0, windowManager_ = 0;
    std::string display_;
    std::string unavailable_;
    std::string settings_;
};
