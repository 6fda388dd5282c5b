#pragma once
// A real exFAT disk mounted through FUSE, as a USB disk mounts on a desktop:
// an image in a scratch folder, formatted by mkfs.exfat, on a loop device,
// mounted by mount.exfat-fuse; unmounted and detached when the object goes.
// Needs root, /dev/fuse and exfatprogs / exfat-fuse: where the machine does
// not allow it, mounted() is false and why() says what was missing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class ExfatDisk {
public:
    explicit ExfatDisk(const std::string& scratch) : image_(scratch + "/exfat.img"), mountPoint_(scratch + "/disk") {
        setUp(scratch);
    }
    ~ExfatDisk() {
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        if (!device_.empty()) {
            // The FUSE daemon lets the device go as it ends.
            for (int i = 0; i < 50 && run({"losetup", "-d", device_}) != 0; ++i) ::usleep(100000);
        }
    }
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The disk's root folder.
    const std::string& path() const { return mountPoint_; }

private:
    void setUp(const std::string& scratch) {
        if (::geteuid() != 0) return fail("not root: no loop device can be set up");
        if (::access("/dev/fuse", R_OK | W_OK) != 0) return fail("no /dev/fuse");
        {
            const int fd = ::open(image_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const bool sized = fd >= 0 && ::ftruncate(fd, off_t(64) << 20) == 0;
            if (fd >= 0) ::close(fd);
            if (!sized) return fail("no room for the image");
        }
        if (run({"mkfs.exfat", image_}) != 0) return fail("mkfs.exfat failed or is missing");
        const std::string devicePath = scratch + "/loop-device";
        if (run({"losetup", "-f", "--show", image_}, devicePath) != 0) return fail("losetup failed");
        std::ifstream(devicePath) >> device_;
        if (device_.empty()) return fail("losetup named no device");
        ::mkdir(mountPoint_.c_str(), 0755);
        if (run({"mount.exfat-fuse", device_, mountPoint_}) != 0) return fail("mount.exfat-fuse failed or is missing");
        struct statfs fs {};
        constexpr long kFuseMagic = 0x65735546;
        if (::statfs(mountPoint_.c_str(), &fs) != 0 || fs.f_type != kFuseMagic) return fail("nothing mounted");
        mounted_ = true;
    }
    void fail(const std::string& why) { why_ = why; }

    // Exit status of the program (-1 when it could not run); its output to
    // `out` when named.
    static int run(const std::vector<std::string>& argv, const std::string& out = "") {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string image_, mountPoint_, device_, why_;
    bool mounted_ = false;
};

}  // namespace testsupport
