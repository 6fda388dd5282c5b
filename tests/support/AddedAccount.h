#pragma once
// An account the system does not have, seen by this process alone: a copy of
// the account list with one more line bound over /etc/passwd (or a group
// line over /etc/group). Only ever called where the mounts are the test's
// own (a child of inPrivateMounts, or a thread that unshared its mounts), so
// nothing of it reaches the machine.
#include "support/PrivateMounts.h"

#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

// Empty when done, else why not. `copy` is a file the child may write, left
// for the caller to remove.
inline std::string bindWithLine(const std::string& list, const std::string& line, const std::string& copy) {
    std::ifstream in(list, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out << text.str() << line << "\n";
    out.close();
    if (!out) return "write " + copy;
    if (::mount(copy.c_str(), list.c_str(), nullptr, MS_BIND, nullptr) == 0) return {};
    return "bind " + copy + " at " + list + ": " + std::strerror(errno);
}

}  // namespace testsupport
