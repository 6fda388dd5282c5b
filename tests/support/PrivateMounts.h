#pragma once
// Runs part of a test in a child process with a mount namespace of its own,
// so it can bind folders over one another as a user's system may, with no
// trace on the machine's mounts whatever the child does or however it ends.
// The child answers with text for the test to check.
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace testsupport {

// What `body` returned in the child; a text starting "setup:" when the child
// could not be given mounts of its own, "died" when it ended otherwise.
inline std::string inPrivateMounts(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("setup: pipe: ") + std::strerror(errno);
    platform::UniqueFd readEnd(fds[0]);
    platform::UniqueFd writeEnd(fds[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return std::string("setup: fork: ") + std::strerror(errno);
    if (pid == 0) {
        readEnd.reset();
        std::string answer;
        if (::unshare(CLONE_NEWNS) != 0) {
            answer = std::string("setup: unshare: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            answer = std::string("setup: private mounts: ") + std::strerror(errno);
        } else {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("threw: ") + e.what();
            }
        }
        ::_exit(platform::writeFull(writeEnd.get(), answer.data(), answer.size()).ok() ? 0 : 2);
    }
    writeEnd.reset();
    std::string answer;
    platform::readToEnd(readEnd.get(), answer);
    readEnd.reset();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "died: " + answer;
    return answer;
}

// Binds the folder `source` at the folder `target`; empty when done, else
// why not. Only ever called in a child of inPrivateMounts.
inline std::string bindFolder(const std::string& source, const std::string& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0) return {};
    return "bind " + source + " at " + target + ": " + std::strerror(errno);
}

}  // namespace testsupport
