#pragma once
// A real exFAT file system through FUSE, as a USB disk mounts on a desktop:
// an image in a scratch folder, formatted by mkfs.exfat, put on a loop device
// and mounted by mount.exfat-fuse, and all of it undone when the object
// goes. Only where the machine allows (root, /dev/fuse, a free loop device,
// exfatprogs and exfat-fuse): otherwise why() says what is missing and a test
// skips.
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ExfatMount {
public:
    ExfatMount() {
        if (::geteuid() != 0) {
            why_ = "not root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no /dev/fuse";
            return;
        }
        const std::string image = scratch_ / "image";
        mountPoint_ = scratch_ / "mnt";
        std::ofstream(image).close();
        if (::truncate(image.c_str(), 128 << 20) != 0 || ::mkdir(mountPoint_.c_str(), 0755) != 0) {
            why_ = "no image";
            return;
        }
        if (run({"mkfs.exfat", image}) != 0) {
            why_ = "mkfs.exfat failed or is missing";
            return;
        }
        const std::string device = scratch_ / "device";
        if (run({"losetup", "-f", "--show", image}, device) != 0) {
            why_ = "no loop device";
            return;
        }
        std::ifstream in(device);
        std::getline(in, loop_);
        if (run({"mount.exfat-fuse", loop_, mountPoint_}) != 0) {
            why_ = "mount.exfat-fuse failed or is missing";
            return;
        }
        mounted_ = true;
    }
    ~ExfatMount() {
        if (mounted_) {
            // Whatever a test left open there, the mount goes.
            if (::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        }
        // The FUSE daemon lets the device go as it ends.
        for (int i = 0; !loop_.empty() && i < 50 && run({"losetup", "-d", loop_}) != 0; ++i) ::usleep(100000);
    }
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The mounted file system's root.
    const std::string& path() const { return mountPoint_; }

private:
    // The program's exit status, its standard output into `output` if given.
    static int run(const std::vector<std::string>& args, const std::string& output = "/dev/null") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScratchFolder scratch_{"exfat"};
    std::string mountPoint_, loop_, why_;
    bool mounted_ = false;
};

}  // namespace testsupport
