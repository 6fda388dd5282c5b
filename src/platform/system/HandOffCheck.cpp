#include "platform/system/HandOffCheck.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

// As the kernel allows when it resolves a path.
constexpr int kMaxLinks = 40;

// A group named as the user, holding no one else: the private group many
// systems give each account, which a umask of 002 makes folders writable by.
bool isPrivateGroupOf(gid_t gid, uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* p = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &p) != 0 || !p || p->pw_gid != gid) return false;
    const std::string user = p->pw_name;
    std::vector<char> groupBuffer(16384);
    struct group gr {};
    struct group* g = nullptr;
    if (::getgrgid_r(gid, &gr, groupBuffer.data(), groupBuffer.size(), &g) != 0 || !g || user != g->gr_name)
        return false;
    for (char** member = g->gr_mem; member && *member; ++member)
        if (user != *member) return false;
    return true;
}

// Whether only root and `me` can change what the entry `entry` of `folder`
// leads to.
bool onlyRootOrMe(const struct stat& folder, const struct stat& entry, uid_t me) {
    if (folder.st_uid != 0 && folder.st_uid != me) return false;
    const bool groupWrites = (folder.st_mode & S_IWGRP) && !isPrivateGroupOf(folder.st_gid, me);
    if (!groupWrites && !(folder.st_mode & S_IWOTH)) return true;
    return (folder.st_mode & S_ISVTX) && (entry.st_uid == 0 || entry.st_uid == me);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names of `path` pushed so that the first comes off the back first.
void pushNames(const std::string& path, std::vector<std::pair<std::string, bool>>& pending, bool markLast) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        if (slash > from) names.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    for (std::size_t i = names.size(); i-- > 0;) pending.emplace_back(names[i], markLast && i + 1 == names.size());
}

}  // namespace

HandOffCheck::Answer HandOffCheck::check(const std::string& path, int held) {
    if (path.empty() || path[0] != '/') return {Verdict::Unreadable, {}, EINVAL};
    const uid_t me = ::geteuid();
    struct stat shown {};
    if (held >= 0 && ::fstat(held, &shown) != 0) return {Verdict::Unreadable, {}, errno};

    struct Folder {
        UniqueFd fd;
        struct stat st;
        std::string path;
    };
    std::vector<Folder> chain;
    auto pushRoot = [&chain]() -> int {
        chain.clear();
        Folder root{UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)), {}, "/"};
        if (!root.fd || ::fstat(root.fd.get(), &root.st) != 0) return errno ? errno : EIO;
        chain.push_back(std::move(root));
        return 0;
    };
    if (const int e = pushRoot()) return {Verdict::Unreadable, {}, e};

    // Each name, and whether it is the path's own last one (the item held).
    std::vector<std::pair<std::string, bool>> pending;
    pushNames(path, pending, true);
    int links = 0;
    while (!pending.empty()) {
        const auto [name, isItem] = pending.back();
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            // Back to a folder already passed and checked.
            if (chain.size() > 1) chain.pop_back();
            continue;
        }
        const Folder& at = chain.back();
        struct stat st {};
        if (::fstatat(at.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return {Verdict::Unreadable, {}, errno};
        if (!onlyRootOrMe(at.st, st, me)) return {Verdict::ChangeableByOthers, at.path, 0};
        if (isItem && held >= 0 && (st.st_dev != shown.st_dev || st.st_ino != shown.st_ino))
            return {Verdict::OtherItem, {}, 0};
        if (S_ISLNK(st.st_mode)) {
            // The other program follows it: so is it walked, its folders checked alike.
            if (++links > kMaxLinks) return {Verdict::Unreadable, {}, ELOOP};
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
            const ssize_t n = ::readlinkat(at.fd.get(), name.c_str(), target.data(), target.size());
            if (n < 0) return {Verdict::Unreadable, {}, errno};
            if (std::size_t(n) >= target.size()) return {Verdict::OtherItem, {}, 0};  // changed meanwhile
            target.resize(std::size_t(n));
            if (!target.empty() && target[0] == '/')
                if (const int e = pushRoot()) return {Verdict::Unreadable, {}, e};
            pushNames(target, pending, false);
            continue;
        }
        if (pending.empty()) break;
        if (!S_ISDIR(st.st_mode)) return {Verdict::Unreadable, {}, ENOTDIR};
        Folder next{UniqueFd(::openat(at.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                    {},
                    joined(at.path, name)};
        if (!next.fd || ::fstat(next.fd.get(), &next.st) != 0) return {Verdict::Unreadable, {}, errno};
        // The folder opened is the one checked, not one put at its name since.
        if (next.st.st_dev != st.st_dev || next.st.st_ino != st.st_ino) return {Verdict::OtherItem, {}, 0};
        chain.push_back(std::move(next));
    }
    return {Verdict::Safe, {}, 0};
}

}  // namespace platform
