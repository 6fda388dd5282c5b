/*
 * Opens the folder afresh with openat on ".", so reading starts at its beginning whatever the
 * given descriptor's position, then returns its names sorted.
 */
#include "update/FolderNames.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderReader.h"

namespace update {

platform::SystemError folderNames(int folderFd, std::vector<std::string>& names) {
    // Cleared first, so a failed open leaves none of the caller's old names behind.
    names.clear();
    const platform::UniqueFd fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    if (const platform::SystemError error = platform::FolderReader::readNames(fd.get(), names)) return error;
    std::sort(names.begin(), names.end());
    return {};
}

}  // namespace update
