#include "info/HiddenList.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/ReplacingFile.h"

namespace info {

namespace {

using platform::UniqueFd;
using Result = HiddenList::Result;
using Outcome = HiddenList::Outcome;

// The changes of this program, whatever thread makes them (the window's
// saves, the carrier's appends), one at a time: a change that overlapped
// another would find the list replaced under it and write its lines again
// where the other change had already taken them.
std::mutex* changingLock = nullptr;

// Never destroyed, as the threads that change lists may outlive it. A
// child made by fork, which has none of its parent's other threads, starts
// with a lock of its own: the one copied may be held by a thread it lacks.
std::mutex& changing() {
    static const bool made = [] {
        changingLock = new std::mutex;
        ::pthread_atfork(nullptr, nullptr, [] { changingLock = new std::mutex; });
        return true;
    }();
    (void)made;
    return *changingLock;
}

Result failed(platform::SystemError error) { return Result{Outcome::SystemError, error, std::nullopt}; }
Result outcome(Outcome o) { return Result{o, 0, std::nullopt}; }

// A copy of `fd` that outlives it, to hand to another thread.
UniqueFd duplicate(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

// How often a list that keeps changing under a save is read again before
// the save gives up on it.
constexpr int kListAttempts = 64;
// How often lines appended to the old list while the new one was synced are
// added to it and synced in turn before it takes the name.
constexpr int kSyncRounds = 4;
// What the appending path answers when the list can only be changed by
// replacing it: it may not be opened for writing, or has another name too
// (a hard link), through which the write would reach another file.
struct Appended {
    bool needsRewrite = false;
    Result result;
};

struct ReadList {
    bool exists = false;
    std::string text;
    struct stat st {};
    UniqueFd fd;  // the list read, kept open to see what is written into it later
};

// Reads `size` bytes of `fd` from `offset`; false when it ends early or fails.
bool readRange(int fd, off_t offset, size_t size, std::string& out) {
    out.resize(size);
    return platform::preadFull(fd, out.data(), size, offset).bytes == size;
}

// The folder's ".hidden" exactly as it is, or the errno that keeps it from
// being read whole: a link, a FIFO, a folder, a file refused or too big.
// EAGAIN when it shrank while it was read.
int readList(int dirFd, ReadList& list) {
    list.fd.reset(::openat(dirFd, ".hidden", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!list.fd) return errno == ENOENT ? 0 : errno;
    if (::fstat(list.fd.get(), &list.st) != 0) return errno;
    if (!S_ISREG(list.st.st_mode)) return EINVAL;
    if (list.st.st_size > HiddenList::kMaxSize) return EFBIG;
    // Up to the length seen: what another program appends meanwhile is
    // found later (appendedSince), where a list that shrank is read again.
    if (!readRange(list.fd.get(), 0, static_cast<size_t>(list.st.st_size), list.text)) return EAGAIN;
    struct stat after {};
    if (::fstat(list.fd.get(), &after) != 0) return errno;
    if (after.st_size < list.st.st_size) return EAGAIN;
    list.exists = true;
    return 0;
}

// Whether one line of the list (its line end left out) names `name`; the
// list may have been written with carriage returns.
bool namesItem(std::string_view line, const std::string& name) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == name;
}

bool lists(const std::string& text, const std::string& name) {
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (namesItem(std::string_view(text).substr(start, end - start), name)) return true;
        start = end + 1;
    }
    return false;
}

// One change to the list: a name taken out, a name put in (when it is not
// there yet), and lines another program wrote, kept as they are.
struct ListEdit {
    std::optional<std::string> remove;
    std::optional<std::string> add;
    std::string keep;
};

// `text` with the edit made; every line it does not touch stays byte for byte.
std::string edited(const std::string& text, const ListEdit& edit) {
    std::string out;
    out.reserve(text.size() + (edit.add ? edit.add->size() + 2 : 0) + edit.keep.size() + 1);
    bool present = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (edit.remove && namesItem(line, *edit.remove)) {
            // A name taken out for another put in keeps its place.
            if (edit.add && !present) {
                out += *edit.add;
                out.append(text, end, next - end);
                present = true;
            }
            start = next;
            continue;
        }
        if (edit.add && namesItem(line, *edit.add)) present = true;
        out.append(text, start, next - start);
        start = next;
    }
    auto appendText = [&out](std::string_view more) {
        if (more.empty()) return;
        if (!out.empty() && out.back() != '\n') out += '\n';
        out.append(more);
    };
    // A name put in for another goes only where that one was.
    if (edit.add && !present && !edit.remove) {
        appendText(*edit.add);
        out += '\n';
    }
    appendText(edit.keep);
    return out;
}

// What another program appended to the list open at `list` since it was
// read: true with the new bytes in `more` (and `list` brought up to date)
// when the list only grew past what was read, its last bytes unchanged;
// false when it was changed in any other way.
bool appendedSince(ReadList& list, std::string& more) {
    struct stat now {};
    if (::fstat(list.fd.get(), &now) != 0 || now.st_size < list.st.st_size || now.st_size > HiddenList::kMaxSize)
        return false;
    const size_t known = list.text.size();
    const size_t check = std::min<size_t>(known, 64);
    std::string text;
    // Only up to the length seen: what comes after is read at the next look.
    if (!readRange(list.fd.get(), static_cast<off_t>(known - check), static_cast<size_t>(now.st_size) - known + check,
                   text))
        return false;
    if (text.compare(0, check, list.text, known - check, check) != 0) return false;
    more = text.substr(check);
    list.text += more;
    list.st = now;
    return true;
}

// Makes one change to the folder's ".hidden", replacing the file whole.
// The list is replaced only while it is still the one that was read: what
// another program appended meanwhile is carried into the new list, and a
// list changed in any other way is read again and the change made to what
// is there now. The old list is handed back, for what is written into it
// after the replacement to be carried on.
Result rewrite(int dirFd, const ListEdit& edit) {
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        ReadList list;
        if (int e = readList(dirFd, list)) {
            if (e == EAGAIN) continue;
            return outcome(Outcome::Unreadable);
        }
        // A last line without its end, in a list a program has open for
        // writing, may be a line that program is writing just now: it is left
        // out, and carried whole from the old list once its end is written.
        const size_t lineEnd = list.text.rfind('\n') + 1;  // 0 without any
        const bool tailInFlight = list.exists && lineEnd < list.text.size() &&
                                  HiddenList::writersOf(list.fd.get()) != HiddenList::Writers::None;
        const std::string base = tailInFlight ? list.text.substr(0, lineEnd) : list.text;
        const std::string text = edited(base, edit);
        if (text == base) return outcome(Outcome::Done);
        // The old list's bytes the new one holds: the carrier takes it from there.
        size_t copied = base.size();
        // Unnamed until it replaces the list: a save killed on the way
        // leaves nothing in the user's folder.
        platform::ReplacingFile out(
            dirFd, ".hidden",
            list.exists ? platform::ReplacingFile::Mode::Replace : platform::ReplacingFile::Mode::NoReplace,
            platform::ReplacingFile::Temporary::Unnamed);
        if (!out.valid()) return failed(out.error());
        // The list stays its owner's, with the rights it had.
        if (list.exists && ::fchown(out.fd(), list.st.st_uid, list.st.st_gid) != 0) return outcome(Outcome::OfAnother);
        const mode_t mode = list.exists ? (list.st.st_mode & 0777) : 0644;
        if (!out.write(text.data(), text.size()) || !out.setMode(mode))
            return failed(out.error() ? out.error() : platform::SystemError(EIO));
        // The new list reaches the disk before it takes the name: a power cut
        // on a file system that does not order data before a rename must
        // find the old list or the new one whole, never a name without its
        // lines. Lines another program appended to the old list meanwhile
        // go on into the new one, synced in turn; those appended after the
        // last look are carried from the old list after the replacement. A
        // list replaced or rewritten meanwhile is read again.
        bool reread = false;
        for (int round = 0;; ++round) {
            if (::fsync(out.fd()) != 0) return failed(errno);
            if (!list.exists) break;
            std::string more;
            struct stat now {};
            const bool current = ::fstatat(dirFd, ".hidden", &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 now.st_dev == list.st.st_dev && now.st_ino == list.st.st_ino &&
                                 appendedSince(list, more);
            if (!current) {
                reread = true;
                break;
            }
            // Whole lines only, after a tail left out: what follows the last
            // line end is carried.
            const size_t end = list.text.rfind('\n') + 1;
            more = end > copied ? list.text.substr(copied, end - copied) : std::string();
            // A writer that never pauses leaves the rest to the carrier.
            if (more.empty() || round == kSyncRounds) break;
            if (!out.write(more.data(), more.size()))
                return failed(out.error() ? out.error() : platform::SystemError(EIO));
            copied += more.size();
        }
        if (reread) continue;
        // The list read is replaced only while it is at the name, at the
        // very rename: a list another program put there since the last look
        // is never thrown away, and is read again.
        if (list.exists ? !out.commitOver(list.st.st_dev, list.st.st_ino, false) : !out.commit(false)) {
            if (!list.exists && out.error() == EEXIST) continue;  // created meanwhile: read it
            if (list.exists && (out.error() == platform::SystemError::Reason::NotTheFile || out.error() == ENOENT))
                continue;
            return failed(out.error() ? out.error() : platform::SystemError(EIO));
        }
        platform::ReplacingFile::syncFolder(dirFd);
        Result done = outcome(Outcome::Done);
        if (list.exists)
            done.replaced = HiddenList::Replaced{duplicate(dirFd), std::move(list.fd), static_cast<off_t>(copied)};
        return done;
    }
    return outcome(Outcome::KeptChanging);
}

// A list made where there was none, holding `text`: whole or not at all.
Result create(int dirFd, const std::string& text) {
    platform::ReplacingFile out(dirFd, ".hidden", platform::ReplacingFile::Mode::NoReplace,
                                platform::ReplacingFile::Temporary::Unnamed);
    if (!out.valid()) return failed(out.error());
    if (!out.write(text.data(), text.size()) || !out.setMode(0644))
        return failed(out.error() ? out.error() : platform::SystemError(EIO));
    // Synced before it has a name, the folder after.
    if (!out.commit(true)) return failed(out.error() ? out.error() : platform::SystemError(EIO));
    return outcome(Outcome::Done);
}

// Whether `text` (whole lines) stands in `list` as whole lines.
bool holdsLines(const std::string& list, const std::string& text) {
    for (size_t at = list.find(text); at != std::string::npos; at = list.find(text, at + 1))
        if (at == 0 || list[at - 1] == '\n') return true;
    return false;
}

// Whether the list now at the name holds `text`: a program that replaced the
// list after an append took the appended lines with it.
bool listedNow(int dirFd, const std::string& text) {
    ReadList now;
    return readList(dirFd, now) == 0 && holdsLines(now.text, text);
}

// Appends `text` (whole lines) to the list where it is, in one write, or
// makes the list when there is none. With `unlessListed`, nothing is written
// when the list names it already.
Appended append(int dirFd, const std::string& text, const std::string* unlessListed) {
    for (int attempt = 0; attempt < kListAttempts; ++attempt) {
        const UniqueFd fd(
            ::openat(dirFd, ".hidden", O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!fd) {
            if (errno == ENOENT) {
                Result made = create(dirFd, text);
                if (made.outcome == Outcome::SystemError && made.error == EEXIST)
                    continue;  // made meanwhile: add to it
                return {false, std::move(made)};
            }
            // Not to be written by this program: replacing it may still be
            // allowed, as the folder's rights say.
            if (errno == EACCES || errno == EPERM || errno == ETXTBSY) return {true, {}};
            // Another program holds a lease on it (another saver's lasts an
            // instant, a file server's as long as its client likes): never
            // waited for, the list is left alone if it stays held.
            if (errno == EWOULDBLOCK) {
                std::this_thread::yield();
                continue;
            }
            // A link, a FIFO, a folder...: left as it is.
            return {false, outcome(Outcome::Unreadable)};
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return {false, failed(errno)};
        if (!S_ISREG(st.st_mode) || st.st_size > HiddenList::kMaxSize) return {false, outcome(Outcome::Unreadable)};
        if (st.st_nlink != 1) return {true, {}};
        std::string out;
        if (st.st_size > 0) {
            std::string current;
            const size_t size = static_cast<size_t>(st.st_size);
            if (!readRange(fd.get(), 0, size, current)) continue;
            if (unlessListed && lists(current, *unlessListed)) return {false, outcome(Outcome::Done)};
            // A last line without its end gets one before the new line.
            if (current.back() != '\n') out += '\n';
        }
        out += text;
        // Room first: a full volume refuses here, never halfway through a line.
        if (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(out.size())) != 0 &&
            errno != EOPNOTSUPP && errno != ENOSYS)
            return {false, failed(errno)};
        // One write: appended at the end whatever others appended meanwhile,
        // and never mixed with another program's appended lines.
        const ssize_t n = ::write(fd.get(), out.data(), out.size());
        if (n != static_cast<ssize_t>(out.size())) return {false, failed(n < 0 ? errno : EIO)};
        // Written in place, nothing to order: synced for the line to last.
        if (::fsync(fd.get()) != 0) return {false, failed(errno)};
        // Replaced by another program meanwhile, the old list took the lines:
        // they go to the list there now, unless that program took them along.
        struct stat now {};
        if (::fstatat(dirFd, ".hidden", &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            return {false, outcome(Outcome::Done)};
        if (!unlessListed && listedNow(dirFd, text)) return {false, outcome(Outcome::Done)};
    }
    return {false, outcome(Outcome::KeptChanging)};
}

// What a save killed in the middle of replacing the list left: the list
// taken out of the name and not yet removed, or a new one never named. Gone
// with the user's next change of the list, whichever it is; looked for under
// a few names only, so a folder of any size is never read on the way.
void removeLeftovers(int folderFd) { platform::ReplacingFile::removeLeftovers(folderFd, ".hidden"); }

// Asks for a read lease and gives it back at once. A program opening the
// file for writing in that moment waits for the give-back, and the lease's
// breaking is told with a signal whose default is to be ignored.
HiddenList::Writers askLease(int fd) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return HiddenList::Writers::None;
    }
    return errno == EAGAIN ? HiddenList::Writers::Some : HiddenList::Writers::Untellable;
}

}  // namespace

bool HiddenList::listable(const std::string& name) {
    return !name.empty() && name.find('\n') == std::string::npos && name.back() != '\r';
}

HiddenList::Writers HiddenList::writersOf(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return Writers::Untellable;
    const Writers asked = askLease(fd);
    if (asked != Writers::Untellable || (errno != EACCES && errno != EPERM)) return asked;
    // Without CAP_LEASE: asked as the file's owner, on this thread alone
    // (the file system identity is the thread's), when this process may
    // take that identity.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Writers::Untellable;
    const uid_t was = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    ::setfsuid(st.st_uid);
    if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != st.st_uid) {
        ::setfsuid(was);
        return Writers::Untellable;
    }
    const Writers asOwner = askLease(fd);
    ::setfsuid(was);
    return asOwner;
}

Result HiddenList::add(int folderFd, const std::string& name) {
    const std::lock_guard lock(changing());
    removeLeftovers(folderFd);
    Appended a = append(folderFd, name + "\n", &name);
    return a.needsRewrite ? rewrite(folderFd, ListEdit{std::nullopt, name, {}}) : std::move(a.result);
}

Result HiddenList::replaceLine(int folderFd, const std::string& remove, const std::optional<std::string>& add) {
    const std::lock_guard lock(changing());
    removeLeftovers(folderFd);
    return rewrite(folderFd, ListEdit{remove, add, {}});
}

Result HiddenList::appendLines(int folderFd, const std::string& lines) {
    if (lines.empty()) return outcome(Outcome::Done);
    const std::lock_guard lock(changing());
    Appended a = append(folderFd, lines, nullptr);
    return a.needsRewrite ? rewrite(folderFd, ListEdit{std::nullopt, std::nullopt, lines}) : std::move(a.result);
}

}  // namespace info
