#include "platform/programs/HandOffCheck.h"

#include "platform/programs/WriteAccess.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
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

// Whether only root and `me` can change what the entry `entry` of the folder
// open at `folderFd` leads to; errno set when that cannot be told.
WriteAccess::Writers entryChangers(int folderFd, const struct stat& folder, const struct stat& entry, uid_t me) {
    if (!WriteAccess::rootOrMe(folder.st_uid, me)) return WriteAccess::Writers::Others;
    const WriteAccess::Answer writers = WriteAccess::besidesOwner(folderFd, folder, me);
    if (writers.writers == WriteAccess::Writers::Untellable) errno = writers.error;
    if (writers.writers != WriteAccess::Writers::Others) return writers.writers;
    // In a sticky folder only the entry's owner, the folder's and root may
    // rename or remove it.
    const bool kept = (folder.st_mode & S_ISVTX) && WriteAccess::rootOrMe(entry.st_uid, me);
    return kept ? WriteAccess::Writers::RootOrMe : WriteAccess::Writers::Others;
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

// Whether only root and `me` own and may write the entry `name` of the folder
// open at `folderFd`, found as `st` at `path`.
HandOffCheck::Answer itemWriters(int folderFd, const std::string& name, const struct stat& st, const std::string& path,
                                 uid_t me) {
    using Verdict = HandOffCheck::Verdict;
    const UniqueFd item(::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat now {};
    if (!item || ::fstat(item.get(), &now) != 0) return {Verdict::Unreadable, {}, errno};
    // The item whose rights are read is the one the way led to.
    if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return {Verdict::OtherItem, {}, 0};
    const WriteAccess::Answer writers = WriteAccess::anyone(item.get(), now, me);
    switch (writers.writers) {
    case WriteAccess::Writers::RootOrMe: return {Verdict::Safe, {}, 0};
    case WriteAccess::Writers::Others: return {Verdict::ItemChangeableByOthers, path, 0};
    case WriteAccess::Writers::Untellable: break;
    }
    return {Verdict::Unreadable, {}, writers.error};
}

}  // namespace

HandOffCheck::Answer HandOffCheck::check(const std::string& path, int held, Reach reach) {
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
        switch (entryChangers(at.fd.get(), at.st, st, me)) {
        case WriteAccess::Writers::RootOrMe: break;
        case WriteAccess::Writers::Others: return {Verdict::ChangeableByOthers, at.path, 0};
        case WriteAccess::Writers::Untellable: return {Verdict::Unreadable, {}, errno};
        }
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
        if (pending.empty()) {
            if (reach == Reach::WayAndItem) return itemWriters(at.fd.get(), name, st, joined(at.path, name), me);
            break;
        }
        if (!S_ISDIR(st.st_mode)) return {Verdict::Unreadable, {}, ENOTDIR};
        Folder next{UniqueFd(::openat(at.fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                    {},
                    joined(at.path, name)};
        if (!next.fd || ::fstat(next.fd.get(), &next.st) != 0) return {Verdict::Unreadable, {}, errno};
        // The folder opened is the one checked, not one put at its name since.
        if (next.st.st_dev != st.st_dev || next.st.st_ino != st.st_ino) return {Verdict::OtherItem, {}, 0};
        chain.push_back(std::move(next));
    }
    // The path ended on a folder already passed ("." or ".."): that is the item.
    if (reach == Reach::WayAndItem)
        return itemWriters(chain.back().fd.get(), ".", chain.back().st, chain.back().path, me);
    return {Verdict::Safe, {}, 0};
}

}  // namespace platform
