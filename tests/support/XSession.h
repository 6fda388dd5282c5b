#pragma once
// A private X display with a real window manager on it, for the tests that
// look at what the window manager makes of our windows: Xvfb picks a free
// display number (-displayfd) and the window manager runs on it until the
// session ends. Both are started from an argument vector and ended by their
// own process ids.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class XSession {
public:
    explicit XSession(const std::string& windowManager) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb gave no display");
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        windowManager_ = spawn({windowManager}, nullptr);
    }
    ~XSession() {
        end(windowManager_);
        end(server_);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    const std::string& display() const { return display_; }

private:
    static pid_t spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + args[0]);
        return pid;
    }
    static void end(pid_t pid) {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }

    pid_t server_ = 0, windowManager_ = 0;
    std::string display_;
};
