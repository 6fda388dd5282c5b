/*
 * Makes the files that the hexadecimal view's tests read, inside a scratch folder: plain files of
 * given bytes, and sparse files of a given length holding bytes at one offset. Each maker returns
 * the path it wrote, and the free functions read a file back whole or at an offset.
 */
#pragma once
// Small files for the hexadecimal view's tests, made in a fresh folder.
#include "platform/system/UniqueFd.h"
#include "support/ScratchFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hextest {

class Folder : public testsupport::ScratchFolder {
public:
    Folder() : ScratchFolder("vantorel-hex") {}
    // Binary mode writes each byte as given, replacing any file of that name. The stream is a
    // temporary, so it is closed before the path is returned.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string p = *this / name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // A sparse file of `size` bytes holding `bytes` at `offset`.
    std::string sparse(const std::string& name, std::int64_t size, std::int64_t offset = 0,
                       const std::string& bytes = {}) const {
        const std::string p = *this / name;
        const platform::UniqueFd fd(::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644));
        // ftruncate only sets the length and leaves the rest unwritten. A failure aborts rather
        // than hand back a file of the wrong size.
        if (::ftruncate(fd.get(), size) != 0) std::abort();
        if (!bytes.empty() &&
            ::pwrite(fd.get(), bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        return p;
    }
};

// Each of the 256 byte values once, from 0 to 255 in order.
inline std::string allBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string readAt(const std::string& path, std::int64_t offset, std::size_t n) {
    std::string s(n, '\0');
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY));
    const ssize_t got = ::pread(fd.get(), s.data(), n, offset);
    // Cut to what pread got: empty when it fails with −1 or finds the end of the file with 0.
    s.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return s;
}

}  // namespace hextest
