#pragma once
// A scratch folder per test, removed with everything in it afterwards, and
// whole files written and read in one call.
#include "platform/system/UniqueFd.h"
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace coretest {

using testsupport::ScratchFolder;

inline bool writeFile(const std::string& path, std::string_view data, mode_t mode = 0644) {
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) return false;
    bool ok = ::write(fd.get(), data.data(), data.size()) == static_cast<ssize_t>(data.size());
    ::fchmod(fd.get(), mode);
    return fd.close() == 0 && ok;
}

inline std::string readFile(const std::string& path) {
    std::string out;
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

}  // namespace coretest
