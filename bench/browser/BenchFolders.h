#pragma once
// The big flat folder the browser benchmarks expand: names in no order, one
// folder in fifty, one executable in ten, as a downloads or build folder has.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace benchfolders {

inline void makeFlatFolder(const std::filesystem::path& dir, std::size_t entries) {
    std::filesystem::create_directories(dir);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::string name = (dir / ("Entry " + std::to_string(i * 7919 % entries))).string();
        if (i % 50 == 0) {
            ::mkdir(name.c_str(), 0755);
        } else {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, i % 10 == 0 ? 0755 : 0644);
            if (fd >= 0) ::close(fd);
        }
    }
}

}  // namespace benchfolders
