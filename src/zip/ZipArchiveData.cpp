/*
 * Implements the state an archive shares with its entries. The constructor reserves slot 0 of the
 * entry list and picks the name encoding. The helpers convert names between UTF-8 and the
 * archive's encoding, spot fake duplicate records, split 32-bit values, and read or change an
 * item's Unix mode through lstat and fchmodat. isFakeEntry moves the shared stream's position when
 * it has to read local flags itself.
 */
#include "zip/ZipArchiveData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/UniqueFd.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

ZipArchiveData::ZipArchiveData() {
    // With the null slot in place EntryCount starts at 0, and entry i sits at index i.
    entries_1.resize(1);  // element 0 is never an entry
    // setArchiveEncoding(nullopt) copies filenameEncoding as its fallback, so filenameEncoding
    // must be set first.
    filenameEncoding = findFileNameEncoding();
    setArchiveEncoding(std::nullopt);
}

std::string ZipArchiveData::cleanName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '/' || c == '\\') c = '-';
    return out;
}

std::string ZipArchiveData::encodeForZip(const std::string& text) const {
    if (archiveEncoding == ZipTextEncoding::DOSLatinUS) {
        // Through Windows Latin 1 first: a character outside it is lost even
        // when code page 437 has it, as archives written before expect.
        const std::string latin1 = convertFromUtF8(text, ZipTextEncoding::WinLatin1);
        return convertFromUtF8(convertToUtF8(latin1, ZipTextEncoding::WinLatin1), ZipTextEncoding::DOSLatinUS);
    }
    return convertFromUtF8(text, archiveEncoding);
}

std::string ZipArchiveData::decodeFromZip(const std::string& bytes) const {
    return convertToUtF8(bytes, archiveEncoding);
}

void ZipArchiveData::setArchiveEncoding(std::optional<ZipTextEncoding> encoding) {
    archiveEncoding = encoding ? *encoding : filenameEncoding;
}

bool ZipArchiveData::isFakeEntry(const std::string& centralRecord, std::int32_t localFlags) {
    // A record too short to hold the flags is never taken for a duplicate.
    if (centralRecord.size() < record::centralHeaderOffsets::kFixedSize) return false;
    const std::uint32_t centralFlags = record::get16(centralRecord, record::centralHeaderOffsets::kFlags);
    if ((centralFlags & record::kFlagDataDescriptor) == 0) return false;
    std::int64_t local = localFlags;
    // The local header's flags are read at the record's local header offset.
    if (localFlags == -1) {
        if (!zipStream) return false;
        const std::uint32_t offset = record::get32(centralRecord, record::centralHeaderOffsets::kLocalHeaderOffset);
        zipStream->setPosition(static_cast<std::int64_t>(offset + record::localHeaderOffsets::kFlags));
        // A signed 16-bit read, so flags with bit 15 set never match.
        local = static_cast<std::int16_t>(zipStream->readUInt16());
    }
    // 0xFFF7 clears only bit 3: central flags 0x0808 match local flags 0x0800.
    return static_cast<std::int64_t>(centralFlags & 0xFFF7u) == local;
}

std::int32_t ZipArchiveData::shiftRight16(std::int32_t v) {
    // The unsigned shift keeps the sign from spreading, so 0xFFFF0000 gives 0xFFFF and not -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) >> 16);
}

std::int32_t ZipArchiveData::shiftLeft16(std::int32_t v) {
    // 0x12345678 gives 0x56780000; the mask drops the upper half before the shift.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(v) & 0xFFFFu) << 16);
}

std::optional<std::string> ZipArchiveData::makeFSRef(const std::string& path) {
    struct stat st {};
    // An empty path, or one lstat cannot reach, gives nullopt; a dangling link still counts, since
    // lstat looks at the link itself.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return path;
}

std::int32_t ZipArchiveData::getUnixPermissionsFromFile(const std::string& path, std::int32_t& mode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        mode = 0;
        return -errno;
    }
    // The file-type bits stay in the result, so callers can test S_ISLNK on it.
    mode = static_cast<std::int32_t>(st.st_mode & 0xFFFF);
    return 0;
}

std::int32_t ZipArchiveData::updateUnixPermissions(const std::string& path, std::int32_t mask, std::int32_t bits) {
    std::int32_t mode = 0;
    const std::int32_t rc = getUnixPermissionsFromFile(path, mode);
    if (rc != 0) return rc;
    if (S_ISLNK(static_cast<mode_t>(mode))) return -ELOOP;  // a link's target is never changed
    // An archive never hands out set-user or set-group rights.
    const mode_t newMode = static_cast<mode_t>((mode & mask) | bits) & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    // The mode 0100644 with mask 0 and bits 04755 becomes 0755 here. Where the no-follow flag is
    // not supported, the call fails with ENOTSUP or EOPNOTSUPP and the route through a descriptor
    // is tried.
    if (::fchmodat(AT_FDCWD, path.c_str(), newMode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    if (errno != ENOTSUP && errno != EOPNOTSUPP) return -errno;
    // Without /proc the C library cannot refuse links itself: open the item
    // without following a link and change it through its descriptor.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO from blocking it.
    if (!fd) return -errno;
    return ::fchmod(fd.get(), newMode) == 0 ? 0 : -errno;
}

std::int32_t ZipArchiveData::lastInStr(const std::string& text, const std::string& find) {
    if (find.empty()) return 0;
    const std::size_t p = text.rfind(find);
    // rfind's 0-based index plus one: "a/b/c" searched for "/" gives 4.
    return p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1);
}

}  // namespace zip
