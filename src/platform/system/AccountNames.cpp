#include "platform/system/AccountNames.h"

#include <grp.h>
#include <pwd.h>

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

}  // namespace platform
