/*
 * Resolves the leftovers older writers kept beside a name. resolve handles the undo record first,
 * so a file it puts back at the name is what the mark check then opens; next come the four steady
 * temporaries, and last the mark on the file at the name. Removals go through
 * OwnTemporaries::removeIfSame with the stat taken at the check, so a file put there since stays.
 */
#include "platform/writing/OlderLeftovers.h"

#include "platform/system/FdIo.h"
#include "platform/system/HexDigits.h"
#include "platform/system/NameMoves.h"
#include "platform/writing/OwnTemporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace platform {

namespace {

// The older names were cut at 200 bytes.
std::string olderHidden(const std::string& name, const std::string& suffix) {
    // A 250-byte name keeps its first 200 bytes, cut with no regard to character boundaries,
    // unlike hiddenName.
    return "." + (name.size() > 200 ? name.substr(0, 200) : name) + suffix;
}

// Steady names 0-3 held writers' temporaries, and 4-7 held files taken aside.
constexpr unsigned kSteadyNames = 4, kSteadyAsideNames = 4;

std::string steadyName(const std::string& name, unsigned n) {
    return olderHidden(name, "." + std::to_string(n) + ".tmp");
}

// ---- Marks ----

struct Mark {
    std::string name, self, aside;
};

// A mark holds up to three lines: the temporary's name, its own identity and the aside's identity.
// "x\ny\nz" gives x, y and z, a text without a newline fills only name, and an unbelieved mark
// leaves all three empty.
Mark markOf(int fd) {
    const std::string text = OwnTemporaries::markOf(fd);
    Mark mark;
    if (text.empty()) return mark;
    const std::size_t first = text.find('\n');
    mark.name = text.substr(0, first);
    if (first == std::string::npos) return mark;
    const std::size_t second = text.find('\n', first + 1);
    mark.self = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) mark.aside = text.substr(second + 1);
    return mark;
}

// True for ".<name>.<digits>.tmp" with at least one lowercase hex digit between, so steady numbers
// and random digits both match; ".a..tmp" fails on its empty middle.
bool looksLikeTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = olderHidden(name, ".");
    constexpr std::size_t kTmp = 4;
    if (entry.size() <= prefix.size() + kTmp || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - kTmp, kTmp, ".tmp") != 0)
        return false;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - kTmp);
    return middle.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A marked temporary: the very file its mark names, at the very name it
// names, held by no one.
void removeMarkedTemporary(int folderFd, const std::string& name, const std::string& entry) {
    struct stat st {};
    const UniqueFd fd = OwnTemporaries::openRegular(folderFd, entry, st);
    // Only a file with a single link, reachable by no other name, is touched.
    if (!fd || st.st_nlink != 1) return;
    const Mark mark = markOf(fd.get());
    // The name and the identity with birth time must both match, so a copy that kept the attribute
    // fails; abandoned takes the lock, which is held until fd closes.
    if (mark.name != entry || mark.self.empty() || mark.self != OwnTemporaries::selfIdentity(fd.get()) ||
        !OwnTemporaries::abandoned(fd.get()))
        return;
    OwnTemporaries::removeIfSame(folderFd, entry, st, name);
}

// The mark an exchange left on the file at the name: only the file it names
// as taken out goes, found by its identity.
void resolveMarkAtName(int folderFd, const std::string& name) {
    struct stat atName {};
    const UniqueFd current = OwnTemporaries::openRegular(folderFd, name, atName);
    if (!current) return;
    const Mark mark = markOf(current.get());
    // The mark's name must be a temporary of this name, so no mark can steer removal toward an
    // unrelated file.
    if (mark.self.empty() || mark.self != OwnTemporaries::selfIdentity(current.get()) ||
        !looksLikeTemporaryOf(mark.name, name) || !OwnTemporaries::abandoned(current.get()))
        return;
    // Stays false when the aside is found nowhere or every place holding it was removed; in either
    // case the mark is then cleared.
    bool asideKept = false;
    if (!mark.aside.empty()) {
        // The aside is looked for at the temporary's name and at the four aside steady names; only
        // a regular file with the mark's device:inode is removed, and one that survives removal
        // keeps the mark.
        std::vector<std::string> places{mark.name};
        for (unsigned n = 0; n < kSteadyAsideNames; ++n) places.push_back(steadyName(name, kSteadyNames + n));
        for (const std::string& place : places) {
            struct stat st {};
            if (::fstatat(folderFd, place.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                OwnTemporaries::identityText(st.st_dev, st.st_ino) == mark.aside &&
                !OwnTemporaries::removeIfSame(folderFd, place, st, name))
                asideKept = true;
        }
    }
    // Served only to find the file taken out: gone, its identity may be a
    // new file's some day.
    if (!asideKept) OwnTemporaries::clearMark(current.get());
}

// ---- Records ----

constexpr std::size_t kRecordSize = 2048;
constexpr const char* kHeading = "vantorel leftovers 1\n";

struct Record {
    std::string temporary, aside;
};

// Each digit pair, high then low, gives one byte ("4f" gives 0x4f); an odd count or a non-digit
// fails.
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

// The text ends at the first NUL, so trailing zero bytes are ignored; the heading must be
// followed, in order, by "temporary <hex>", "aside <hex>" and "placed <value>" lines.
bool decode(const std::string& bytes, Record& r) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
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
        !textOf(temporary, r.temporary) || !textOf(aside, r.aside))
        return false;
    // Each name must be empty or one hidden component; "." and ".." pass the dot test and are
    // refused separately.
    for (const std::string* n : {&r.temporary, &r.aside})
        if (!n->empty() && (n->front() != '.' || n->find('/') != std::string::npos || *n == "." || *n == ".."))
            return false;
    return true;
}

// A regular file of ours with no other name.
bool ownFile(int folderFd, const std::string& name, struct stat& st) {
    return !name.empty() && ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           OwnTemporaries::ours(st) && st.st_nlink == 1;
}

void resolveRecord(int folderFd, const std::string& name) {
    const std::string recordName = olderHidden(name, ".undo.tmp");
    struct stat st {};
    const UniqueFd fd = OwnTemporaries::openRegular(folderFd, recordName, st);
    if (!fd || !OwnTemporaries::ours(st) || st.st_nlink != 1 || !OwnTemporaries::abandoned(fd.get())) return;
    Record r;
    std::string bytes(kRecordSize, '\0');
    // Only a record of exactly 2048 bytes that reads whole is decoded.
    const bool whole = st.st_size == off_t(kRecordSize) && preadFull(fd.get(), bytes.data(), bytes.size(), 0).ok();
    // Size 0, or 2048 bytes that fail to read or decode, falls through to removing the record; any
    // other size leaves the file alone.
    if (whole && decode(bytes, r)) {
        struct stat aside {};
        // The file taken out of the name goes back only to an empty name.
        // Whether a taken name holds the new file or one the user put there
        // can't be told: the file taken out then stays where it is.
        if (ownFile(folderFd, r.aside, aside)) moveUnlessTaken(folderFd, r.aside, folderFd, name);
        struct stat temporary {};
        if (ownFile(folderFd, r.temporary, temporary))
            OwnTemporaries::removeIfSame(folderFd, r.temporary, temporary, name);
    } else if (st.st_size != 0 && st.st_size != off_t(kRecordSize)) {
        // Not in a record's form: someone else's file.
        return;
    }
    // An empty record (killed as it was made) or a stale one goes as well.
    OwnTemporaries::removeIfSame(folderFd, recordName, st, name);
}

// ---- Checked names ----

constexpr std::size_t kRandomDigits = 16, kCheckDigits = 8, kCheckedSuffixLength = 5;
constexpr time_t kQuietSeconds = 60;

// Xors and multiplies each byte of the random digits, then of the base, with each part closed by a
// '/', giving eight lowercase hex digits; anyone can compute it, so it proves only the form.
std::string checkOf(const std::string& random, const std::string& base) {
    std::uint32_t h = 2166136261u;
    for (const std::string* part : {&random, &base}) {
        for (const char c : *part) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        h ^= '/';
        h *= 16777619u;
    }
    char digits[kCheckDigits + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(h));
    return digits;
}

bool isCheckedName(const std::string& entry) {
    // kTail is 32 (".~", 16 digits, "-", 8 digits, ".vtmp"), so with the dot and one base byte an
    // entry needs 34; for a 40-byte entry, at is 8 and the base is bytes 1-7.
    constexpr std::size_t kTail = 2 + kRandomDigits + 1 + kCheckDigits + kCheckedSuffixLength;
    if (entry.size() < 2 + kTail || entry[0] != '.' ||
        entry.compare(entry.size() - kCheckedSuffixLength, kCheckedSuffixLength, ".vtmp") != 0)
        return false;
    const std::size_t at = entry.size() - kTail;
    if (entry.compare(at, 2, ".~") != 0 || !HexDigits::allLower(entry, at + 2, kRandomDigits) ||
        entry[at + 2 + kRandomDigits] != '-' || !HexDigits::allLower(entry, at + 3 + kRandomDigits, kCheckDigits))
        return false;
    const std::string base = entry.substr(1, at - 1);
    return checkOf(entry.substr(at + 2, kRandomDigits), base) == entry.substr(at + 3 + kRandomDigits, kCheckDigits);
}

}  // namespace

void OlderLeftovers::resolve(int folderFd, const std::string& name) {
    resolveRecord(folderFd, name);
    // Only steady names 0-3 are tried here; the aside ones are reached through the mark.
    for (unsigned n = 0; n < kSteadyNames; ++n) removeMarkedTemporary(folderFd, name, steadyName(name, n));
    resolveMarkAtName(folderFd, name);
}

bool OlderLeftovers::removeIfCheckedNameLeft(int folderFd, const std::string& entry) {
    if (!isCheckedName(entry)) return false;
    struct stat st {};
    const UniqueFd fd = OwnTemporaries::openRegular(folderFd, entry, st);
    if (!fd || !OwnTemporaries::ours(st) || ::time(nullptr) - st.st_mtime < kQuietSeconds ||
        !OwnTemporaries::abandoned(fd.get()))
        return false;
    // The entry itself is the base, so the aside names removeIfSame tries are derived from it.
    return OwnTemporaries::removeIfSame(folderFd, entry, st, entry);
}

}  // namespace platform
