#include "update/FolderNames.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderReader.h"

namespace update {

int folderNames(int folderFd, std::vector<std::string>& names) {
    names.clear();
    const platform::UniqueFd fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    if (const int error = platform::FolderReader::readNames(fd.get(), names); error != 0) return error;
    std::sort(names.begin(), names.end());
    return 0;
}

}  // namespace update
