/*
 * Test helpers for the Macintosh file services: a scratch folder named with the prefix
 * "vantorel-mac", plus small whole-file reads and writes, size and existence checks, an
 * extended-attribute probe and repeatable byte patterns.
 */
#pragma once
// Scratch folders and small file helpers for the tests of the Macintosh file
// services (forks, Finder information, companions).
#include "support/ScratchFolder.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mactest {

class ScratchDir : public testsupport::ScratchFolder {
public:
    ScratchDir() : ScratchFolder("vantorel-mac") {}
    std::string file(const std::string& name) const { return *this / name; }
};

inline void writeFile(const std::string& path, const std::string& bytes) {
    // Truncates any earlier content; a file that cannot be opened is silently left unwritten.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lstat looks at the name itself, so a link counts even when it leads nowhere.
inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline long long fileSize(const std::string& path) {
    struct stat st;
    // For a link this is the link's own size; -1 when nothing is at the path.
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Whether the folder's file system takes user extended attributes.
inline bool supportsUserXattrs(const std::string& dir) {
    std::string probe = dir + "/.xattr-probe";
    writeFile(probe, "x");
    // If the probe file could not be written this fails too, giving false; the probe is unlinked
    // either way.
    bool ok = ::lsetxattr(probe.c_str(), "user.vantorel.probe", "1", 1, 0) == 0;
    ::unlink(probe.c_str());
    return ok;
}

inline std::string pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    unsigned v = seed;
    for (auto& c : s) {
        // Linear congruential step, keeping bits 16 to 23: seed 1 gives v = 1103527590, v >> 16 =
        // 16838, first byte 198.
        v = v * 1103515245u + 12345u;
        c = static_cast<char>(v >> 16);
    }
    return s;
}

}  // namespace mactest
