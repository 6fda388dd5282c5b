/*
 * Reads a folder once, offering each hidden entry ending in .vtmp to OwnTemporaries' rule, then to
 * OlderLeftovers' checked-name rule when the first removed nothing; sweepOnce runs it once per
 * SweptFolders.
 */
#include "platform/writing/FolderSweep.h"

#include "platform/writing/OlderLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace platform {

void FolderSweep::sweep(int folderFd) {
    // A new descriptor of the same folder, since fdopendir takes ownership of it and closedir
    // closes it, leaving the caller's folderFd open.
    const int listed = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        // Both forms are hidden names with this ending; each rule checks the rest.
        if (entry.empty() || entry[0] != '.' || !entry.ends_with(".vtmp")) continue;
        if (!OwnTemporaries::removeIfLeft(folderFd, entry)) OlderLeftovers::removeIfCheckedNameLeft(folderFd, entry);
    }
    ::closedir(dir);
}

void FolderSweep::sweepOnce(int folderFd, SweptFolders& swept) {
    if (swept.first(folderFd)) sweep(folderFd);
}

}  // namespace platform
