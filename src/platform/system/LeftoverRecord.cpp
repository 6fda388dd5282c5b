#include "platform/system/LeftoverRecord.h"

#include "platform/system/FdIo.h"
#include "platform/system/HexDigits.h"
#include "platform/system/NameMoves.h"
#include "platform/system/OwnTemporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// One size always, written whole by one call: a kill leaves the record as
// it was or as it became, never a mix.
constexpr std::size_t kRecordSize = 2048;
constexpr const char* kHeading = "vantorel leftovers 1\n";

// Names are written in hexadecimal: a name may hold any byte but "/" and NUL.
std::string hexOf(const std::string& text) {
    std::string out;
    for (unsigned char c : text) HexDigits::appendByte(out, c);
    return out;
}

bool textOf(const std::string& hex, std::string& text) {
    if (hex.size() % 2 != 0) return false;
    text.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigits::valueOf(static_cast<unsigned char>(hex[i]));
        const int low = HexDigits::valueOf(static_cast<unsigned char>(hex[i + 1]));
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high << 4 | low);
    }
    return true;
}

std::string encode(const LeftoverRecord::Entries& e) {
    return std::string(kHeading) + "temporary " + hexOf(e.temporary) + "\naside " + hexOf(e.aside) + "\nplaced " +
           (e.placed ? "1" : "0") + "\n";
}

bool decode(const std::string& bytes, LeftoverRecord::Entries& e) {
    const std::size_t end = bytes.find('\0');
    const std::string text = bytes.substr(0, end);
    const std::string heading(kHeading);
    if (text.compare(0, heading.size(), heading) != 0) return false;
    std::size_t at = heading.size();
    const auto field = [&](const std::string& key, std::string& value) {
        const std::string prefix = key + " ";
        if (text.compare(at, prefix.size(), prefix) != 0) return false;
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) return false;
        value = text.substr(at + prefix.size(), eol - at - prefix.size());
        at = eol + 1;
        return true;
    };
    std::string temporary, aside, placed;
    if (!field("temporary", temporary) || !field("aside", aside) || !field("placed", placed) ||
        !textOf(temporary, e.temporary) || !textOf(aside, e.aside) || (placed != "0" && placed != "1"))
        return false;
    e.placed = placed == "1";
    // Only hidden names of the writer's, one component each.
    for (const std::string* n : {&e.temporary, &e.aside})
        if (!n->empty() && (n->front() != '.' || n->find('/') != std::string::npos || *n == "." || *n == ".."))
            return false;
    return true;
}

// The regular file of our user at `name`, with no other name, or nothing.
bool ownFile(int folderFd, const std::string& name, struct stat& st) {
    return !name.empty() && ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           OwnTemporaries::ours(st) && st.st_nlink == 1;
}

void removeIfStillOwn(int folderFd, const std::string& name) {
    struct stat st {};
    if (ownFile(folderFd, name, st)) OwnTemporaries::removeIfSame(folderFd, name, st);
}

}  // namespace

std::string LeftoverRecord::nameFor(const std::string& name) { return OwnTemporaries::hiddenName(name, ".undo.tmp"); }

bool LeftoverRecord::open(int folderFd, const std::string& name) {
    if (fd_.valid()) return true;
    const std::string recordName = nameFor(name);
    UniqueFd fd(::openat(folderFd, recordName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return false;
    // Locked before anything is in it: a record its writer holds is never
    // taken for a killed one's.
    OwnTemporaries::hold(fd.get());
    folderFd_ = folderFd;
    recordName_ = recordName;
    fd_ = std::move(fd);
    if (!note({})) {
        remove();
        return false;
    }
    return true;
}

bool LeftoverRecord::note(const Entries& entries) {
    if (!fd_.valid()) return false;
    std::string bytes = encode(entries);
    if (bytes.size() > kRecordSize) return false;
    bytes.resize(kRecordSize, '\0');
    if (!pwriteFull(fd_.get(), bytes.data(), bytes.size(), 0).ok()) return false;
    entries_ = entries;
    return true;
}

void LeftoverRecord::remove() {
    if (!fd_.valid()) return;
    struct stat mine {};
    if (::fstat(fd_.get(), &mine) == 0) OwnTemporaries::removeIfSame(folderFd_, recordName_, mine);
    fd_.reset();
    entries_ = {};
}

void LeftoverRecord::undoAbandoned(int folderFd, const std::string& name) {
    const std::string recordName = nameFor(name);
    struct stat st {};
    const UniqueFd fd = OwnTemporaries::openRegular(folderFd, recordName, st);
    if (!fd || !OwnTemporaries::ours(st) || st.st_nlink != 1 || st.st_size != off_t(kRecordSize)) return;
    // Held by its writer: not left by a killed one. The lock is kept until
    // the record goes, so no writer takes the name's record up meanwhile.
    if (!OwnTemporaries::abandoned(fd.get())) return;
    std::string bytes(kRecordSize, '\0');
    Entries e;
    if (!preadFull(fd.get(), bytes.data(), bytes.size(), 0).ok() || !decode(bytes, e)) return;
    struct stat aside {
    }, temporary{};
    const bool temporaryThere =
        !e.temporary.empty() && ::fstatat(folderFd, e.temporary.c_str(), &temporary, AT_SYMLINK_NOFOLLOW) == 0;
    if (!e.aside.empty() && ::fstatat(folderFd, e.aside.c_str(), &aside, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(aside.st_mode)) {
        // The move onto the name is one rename: the temporary is either still
        // under its own name, or at the name.
        if (e.placed && !temporaryThere) {
            // The new file took the name: the one aside was replaced. Whoever
            // owns it, it goes as an exchange would have removed it, unless
            // another name holds it too.
            if (aside.st_nlink == 1) OwnTemporaries::removeIfSame(folderFd, e.aside, aside);
        } else if (moveUnlessTaken(folderFd, e.aside, folderFd, name) != 0) {
            // The name is taken again (another program put a file there):
            // the file taken out stays, and so does the record, to be put
            // back once the name is free.
            removeIfStillOwn(folderFd, e.temporary);
            return;
        }
    }
    removeIfStillOwn(folderFd, e.temporary);
    OwnTemporaries::removeIfSame(folderFd, recordName, st);
}

}  // namespace platform
