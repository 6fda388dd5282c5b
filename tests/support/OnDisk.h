#pragma once
// What a test reads back of the disk once the program has written: a file's
// whole bytes, and whether a name is there at all.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Every byte of the file at `path`; nothing when it cannot be read.
inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether `path` names anything, a link (even one to nothing) included.
inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace testsupport
