/*
 * Lists user and group names and finds the users whose primary group is given, through the C
 * library's account enumeration. Each of the three calls holds one process-wide mutex for its
 * whole enumeration, because the enumeration cursor is shared. users and groups end every name
 * with "\r".
 */
#include "platform/system/AccountNames.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <mutex>

namespace platform {

namespace {
// getpwent and getgrent keep one cursor for the process.
std::mutex& enumMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

std::string AccountNames::users() {
    std::lock_guard lock(enumMutex());
    std::string out;
    ::setpwent();
    while (struct passwd* p = ::getpwent()) out += std::string(p->pw_name) + "\r";
    ::endpwent();
    return out;
}

std::string AccountNames::groups() {
    std::lock_guard lock(enumMutex());
    std::string out;
    ::setgrent();
    while (struct group* g = ::getgrent()) out += std::string(g->gr_name) + "\r";
    ::endgrent();
    return out;
}

std::optional<std::vector<uid_t>> AccountNames::withPrimaryGroup(gid_t gid) {
    std::lock_guard lock(enumMutex());
    std::vector<uid_t> found;
    // Starts at 16384 bytes and grows fourfold on ERANGE. Once it reaches 16777216 (1 << 24) it
    // stops growing, and the ERANGE ends the loop.
    std::vector<char> buffer(16384);
    ::setpwent();
    int e = 0;
    for (;;) {
        struct passwd pw {};
        struct passwd* p = nullptr;
        e = ::getpwent_r(&pw, buffer.data(), buffer.size(), &p);
        if (e == ERANGE && buffer.size() < (std::size_t(1) << 24)) {
            // The same entry again, into room enough for it.
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (e != 0 || !p) break;
        if (p->pw_gid == gid) found.push_back(p->pw_uid);
    }
    ::endpwent();
    // Only an end of list reported as ENOENT counts as complete; any other stop gives nullopt
    // rather than a partial list.
    if (e != ENOENT) return std::nullopt;
    return found;
}

}  // namespace platform
