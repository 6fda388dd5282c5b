#include "platform/programs/OpenWriters.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/system/UniqueFd.h"

namespace platform {

namespace {

// File systems whose files other machines may write: their writers are
// never in this machine's /proc. A FUSE file system may be one of them.
bool sharedWithOtherMachines(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE
    case 0x00C36400UL:  // Ceph
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x47504653UL:  // GPFS
    case 0x0BD00BD0UL:  // Lustre
        return true;
    default: return false;
    }
}

// Whether the descriptor `name` of the process whose "fdinfo" folder is open
// at `infoFd` was opened for writing.
bool openForWriting(int infoFd, const char* name) {
    const UniqueFd info(::openat(infoFd, name, O_RDONLY | O_CLOEXEC));
    if (!info) return false;
    char text[256];
    const ssize_t n = ::read(info.get(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = '\0';
    const std::string s(text);
    const size_t at = s.find("flags:");
    if (at == std::string::npos) return false;
    const unsigned long flags = std::strtoul(s.c_str() + at + 6, nullptr, 8);
    return (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
}

}  // namespace

OpenWriters openWritersOf(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return OpenWriters::Untellable;
    const bool remote = sharedWithOtherMachines(fd);
    const UniqueFd procFd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* proc = procFd ? ::fdopendir(::fcntl(procFd.get(), F_DUPFD_CLOEXEC, 0)) : nullptr;
    if (!proc) return OpenWriters::Untellable;
    const std::string self = std::to_string(::getpid());
    bool unseen = remote;
    OpenWriters found = OpenWriters::None;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9' || self == e->d_name) continue;
        const std::string pid = e->d_name;
        const UniqueFd fds(::openat(procFd.get(), (pid + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fds) {
            // Gone meanwhile, or not ours to look at.
            if (errno != ENOENT) unseen = true;
            continue;
        }
        const UniqueFd infos(::openat(procFd.get(), (pid + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* list = ::fdopendir(::fcntl(fds.get(), F_DUPFD_CLOEXEC, 0));
        if (!list) {
            unseen = true;
            continue;
        }
        while (const dirent* d = ::readdir(list)) {
            if (d->d_name[0] == '.') continue;
            struct stat st {};
            if (::fstatat(fds.get(), d->d_name, &st, 0) != 0) continue;
            if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
            if (infos && openForWriting(infos.get(), d->d_name)) found = OpenWriters::Some;
        }
        ::closedir(list);
        if (found == OpenWriters::Some) break;
    }
    ::closedir(proc);
    if (found == OpenWriters::Some) return found;
    return unseen ? OpenWriters::Untellable : OpenWriters::None;
}

}  // namespace platform
