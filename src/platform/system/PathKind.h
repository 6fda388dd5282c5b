#pragma once
// What a path names once its links are followed: for places named by path
// rather than held (the user guide's folder, the desktop folder, the
// program's resources), where a link to a folder serves as the folder.
#include <sys/stat.h>

#include <string>

namespace platform {

inline bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool isRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
