/*
 * Moves Macintosh file information between archive data and extracted items on Linux. unzipMbHdr
 * turns the first bytes of a MacBinary member or of an AppleDouble companion into a MacBinary
 * block and a resource fork offset, so both sources leave decoding in the same shape.
 * ApplyMacBinaryInformation later writes that block to the item in order: the modification date, a
 * rename through adjustMacFilename, the Finder information at the resulting path, and finally the
 * lock. When decoding produced no block, applyWithoutHeader and applyNameTypeToNewFile take type
 * and creator from the extra field's record or from the name map instead.
 */
#include "zip/MacFileInformation.h"

#include "platform/identity/FolderItem.h"
#include "platform/system/ByteOrder.h"
#include "platform/system/NameMoves.h"
#include "platform/system/UniqueFd.h"

#include "platform/macfiles/AppleDouble.h"
#include "platform/macfiles/CatalogInfo.h"
#include "platform/macfiles/LocalTime.h"
#include "platform/macfiles/MacTextEncoding.h"
#include "platform/macfiles/TypeCreatorMap.h"
#include "zip/ZipExtraField.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace zip {
namespace {

const char* const kInvalidAppleDouble = "Invalid or unsupported AppleDouble header";

using platform::bytes::be16;
using platform::bytes::be32;

std::string baseName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// The trailing slash is kept so that a name can simply be appended. For example, "a/b.txt" gives
// "a/", and a path with no slash gives "", so the target stays relative.
std::string dirName(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// An item name as one path component: the characters a name cannot hold as
// written ("/" and "\") become "-".
std::string cleanName(std::string s) {
    for (char& c : s)
        if (c == '/' || c == '\\') c = '-';
    return s;
}

// lstat is used, so a link to a folder does not count as a folder.
bool isDirectory(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The immutable attribute is what "locked" means here; setting it needs
// privilege, and a refusal leaves the file as it is.
void lockFile(const std::string& path) {
    // O_NOFOLLOW keeps the lock from going through a link. O_NONBLOCK keeps the open of a FIFO
    // from waiting.
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return;
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
    }
}

}  // namespace

bool MacFileInformation::unzipMbHdr(bool isAppleDouble, std::string_view data, std::optional<MacBinaryBlock>& header,
                                    std::int64_t& rsrcOffset, bool supportMB1, const ZipExtraField* companionExtra,
                                    std::string& errmsg) {
    if (!isAppleDouble) {
        if (data.size() < kMacBinaryProbeLength) return true;  // too short to be a header
        MacBinaryBlock block = MacBinaryHeader::fromBytes(data.substr(0, kMacBinaryProbeLength));
        if (MacBinaryHeader::level(block, supportMB1) > 0) {
            header = block;
            // The fork starts after the 128-byte header and the data padded to 128. For example, a
            // data length of 100 gives (100+255)&~127 = 256, and a length of 0 gives 128.
            rsrcOffset =
                MacBinaryHeader::resourceForkOffset(MacBinaryHeader::get32(block, MacBinaryHeader::kDataLength));
        }
        return true;
    }

    // The header is zeroed before any check, so a refused companion still leaves a zeroed block in
    // place.
    header = MacBinaryBlock{};
    auto refuse = [&] {
        errmsg = kInvalidAppleDouble;
        return false;
    };
    // The fixed offsets expect two 12-byte entries (id, offset, length) after the count at 24.
    // Finder information is at 26, 30 and 34, and must be at least 32 bytes long. The resource
    // fork is at 38, 42 and 46.
    if (data.size() < kAppleDoubleProbeLength) return refuse();
    if (be32(data, 0) != platform::AppleDouble::kMagic) return refuse();
    if (be32(data, 4) != platform::AppleDouble::kVersion2) return refuse();
    if (be16(data, 24) != 2) return refuse();
    if (be32(data, 26) != platform::AppleDouble::kFinderInfo) return refuse();
    if (be32(data, 34) < 32) return refuse();
    if (be32(data, 38) != platform::AppleDouble::kResourceFork) return refuse();
    const std::uint32_t f = be32(data, 30);
    if (f > 56) return refuse();  // the 26 bytes read from it stay within the 82 given

    MacBinaryBlock& h = *header;
    // The 16 bytes land at 65..80: type, creator, then the flags. The byte that lands at 74 is
    // moved below to the low-flags field at 101, and 74 is zeroed again, as level requires.
    for (std::size_t i = 0; i < 16; ++i) h[MacBinaryHeader::kType + i] = static_cast<std::uint8_t>(data[f + i]);
    h[MacBinaryHeader::kScriptCode] = static_cast<std::uint8_t>(data[f + 24]);
    h[MacBinaryHeader::kExtendedFlags] = static_cast<std::uint8_t>(data[f + 25]);
    h[MacBinaryHeader::kFinderFlagsLow] = h[MacBinaryHeader::kZero74];
    h[MacBinaryHeader::kZero74] = 0;

    std::int32_t acc = 0, mod = 0;
    // Only the modification time is used, and it goes into both fields. For example, a time of 0
    // at a UTC offset of +60 minutes gives 2082844800+3600 = 2082848400. With no times, both dates
    // stay 0, so the item keeps its own date.
    if (companionExtra && companionExtra->GetUnixTimes(acc, mod)) {
        // Modulo 2^32, as the field is.
        std::uint32_t t = static_cast<std::uint32_t>(mod) + MacBinaryHeader::kMac1904ToUnix +
                          static_cast<std::uint32_t>(60 * UTCOffsetInMinutes());
        MacBinaryHeader::put32(h, MacBinaryHeader::kCreationDate, t);
        MacBinaryHeader::put32(h, MacBinaryHeader::kModificationDate, t);
    }
    // The data length stays 0. The offset counts from the start of the companion.
    rsrcOffset = be32(data, 42);
    MacBinaryHeader::put32(h, MacBinaryHeader::kRsrcLength, be32(data, 46));
    return true;
}

std::int32_t MacFileInformation::UTCOffsetInMinutes() { return platform::utcOffsetMinutesNow(); }

std::optional<std::int64_t> MacFileInformation::headerDateToUnix(std::uint32_t field) {
    if (field == 0) return std::nullopt;
    return platform::mac1904LocalToUnix(field);
}

// The path comes back unchanged when there is no header, the path is empty, or lstat fails. The
// date is set before the rename, and a rename leaves the modification time as it is.
std::string MacFileInformation::ApplyMacBinaryInformation(const std::string& itemPath, const MacBinaryBlock* header,
                                                          const std::string& extractedName, bool lockFiles) {
    struct stat st;
    if (!header || itemPath.empty() || ::lstat(itemPath.c_str(), &st) != 0) return itemPath;
    if (S_ISLNK(st.st_mode)) return itemPath;  // never write through a link
    const MacBinaryBlock& h = *header;

    // A date field of 0 means the writer did not know the date: the item keeps
    // the one it has (the record's date) rather than taking 1904-01-01.
    // Creation dates cannot be set on Linux.
    if (auto mod = headerDateToUnix(MacBinaryHeader::get32(h, MacBinaryHeader::kModificationDate)))
        platform::setModificationTime(itemPath, platform::FileTime(std::chrono::seconds(*mod)));

    std::string nameBytes(reinterpret_cast<const char*>(&h[MacBinaryHeader::kName]),
                          std::min<std::size_t>(h[MacBinaryHeader::kNameLength], 63));
    std::string path = adjustMacFilename(nameBytes, h[MacBinaryHeader::kScriptCode], itemPath, extractedName);

    // The folder test and the Finder information both use the path after any rename.
    const bool folder = isDirectory(path);
    platform::FinderInfoBytes fi{};
    bool hadInfo = platform::readFinderInfo(path).has_value();
    // Folders keep their first 8 bytes. The bytes are written when they changed. Unchanged bytes
    // are written again only if the item already had information and the bytes are not all zero.
    // So an item with no information and an all-zero header gets nothing written.
    if (platform::getCatalogFinderInfo(path, fi) == 0) {
        platform::FinderInfoBytes before = fi;
        if (!folder)
            for (std::size_t i = 0; i < 8; ++i) fi[i] = h[MacBinaryHeader::kType + i];
        fi[platform::kFinderFlagsOffset] = h[MacBinaryHeader::kFinderFlagsHigh] & 0xEE;
        fi[platform::kFinderFlagsOffset + 1] = h[MacBinaryHeader::kFinderFlagsLow];
        fi[platform::kScriptCodeOffset] = h[MacBinaryHeader::kScriptCode];
        fi[platform::kExtendedFlagsOffset] = h[MacBinaryHeader::kExtendedFlags];
        // Nothing to say and nothing stored: leave no empty attribute or companion behind.
        bool allZero = std::all_of(fi.begin(), fi.end(), [](std::uint8_t b) { return b == 0; });
        if (fi != before || (hadInfo && !allZero)) platform::setCatalogFinderInfo(path, fi);
    }

    // The lock comes last: an immutable file would refuse the date and Finder changes made above.
    if (lockFiles && h[MacBinaryHeader::kProtected] != 0 && !folder) lockFile(path);
    return path;
}

// A rename needs three things: the item still has its extracted name, that name equals the decoded
// name with "/" and "\" written as "-", and the two names differ. For example, extracted "a-b"
// with the Macintosh name "a\b" is renamed to "a\b". The Macintosh name "a/b" is refused below, so
// that item keeps "a-b".
std::string MacFileInformation::adjustMacFilename(const std::string& macName, std::int32_t scriptCode,
                                                  const std::string& itemPath, const std::string& extractedName) {
    auto decoded = platform::macNameToUtf8(macName, scriptCode);
    if (!decoded || decoded->empty()) return itemPath;
    const std::string current = baseName(itemPath);
    // Names compare byte for byte: Linux file systems tell letter cases apart.
    if (current == *decoded || current != cleanName(*decoded) || current != extractedName) return itemPath;
    // A Linux name cannot hold "/" (nor NUL): such a Macintosh name stays as extracted.
    if (decoded->find('/') != std::string::npos || decoded->find('\0') != std::string::npos) return itemPath;
    if (*decoded == "." || *decoded == "..") return itemPath;

    const std::string target = dirName(itemPath) + *decoded;
    // A non-zero result leaves the item under its extracted name.
    if (platform::moveUnlessTaken(AT_FDCWD, itemPath, AT_FDCWD, target) != 0) return itemPath;
    // The companion travels with its owner.
    const std::string oldCompanion = platform::AppleDouble::companionPath(itemPath);
    const std::string newCompanion = platform::AppleDouble::companionPath(target);
    struct stat st;
    // The companion moves only if it exists as a regular file. A failed move of the companion is
    // ignored, and the owner keeps its new name.
    if (!oldCompanion.empty() && ::lstat(oldCompanion.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        platform::moveUnlessTaken(AT_FDCWD, oldCompanion, AT_FDCWD, newCompanion);
    return target;
}

bool MacFileInformation::icMapFilename(const std::string& name, std::string& type, std::string& creator) {
    return platform::mapFilenameToTypeCreator(name, type, creator);
}

// Bytes 8..31 keep the values that were read. Type and creator overwrite bytes 0..7 and are padded
// with zeros.
bool MacFileInformation::setTypeCreator(const std::string& itemPath, const std::string& type,
                                        const std::string& creator) {
    if (isDirectory(itemPath)) return false;  // a folder's first bytes are its window, not a type
    platform::FinderInfoBytes fi{};
    if (platform::getCatalogFinderInfo(itemPath, fi) != 0) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        fi[i] = i < type.size() ? static_cast<std::uint8_t>(type[i]) : 0;
        fi[4 + i] = i < creator.size() ? static_cast<std::uint8_t>(creator[i]) : 0;
    }
    return platform::setCatalogFinderInfo(itemPath, fi) == 0;
}

// Returns true without writing when the name maps to nothing. Otherwise it starts from the
// companion's Finder bytes, or from zeros, and replaces type and creator.
bool MacFileInformation::applyNameTypeToNewFile(int fd, const std::string& itemPath, const ZipExtraField* extra) {
    std::string type, creator, macName;
    if (extra && extra->GetTypeCreatorName(type, creator, macName)) return false;
    if (!icMapFilename(baseName(itemPath), type, creator)) return true;
    platform::FinderInfoBytes fi = platform::readCompanionFinderInfo(itemPath).value_or(platform::FinderInfoBytes{});
    for (std::size_t i = 0; i < 4; ++i) {
        fi[i] = i < type.size() ? static_cast<std::uint8_t>(type[i]) : 0;
        fi[4 + i] = i < creator.size() ? static_cast<std::uint8_t>(creator[i]) : 0;
    }
    return platform::writeFinderInfoToDescriptor(fd, fi);
}

// A record in the extra field takes priority. Its renaming uses script code 0. Failures of
// setTypeCreator are ignored. The name-map path never renames.
std::string MacFileInformation::applyWithoutHeader(const std::string& itemPath, const ZipExtraField* extra,
                                                   const std::string& extractedName) {
    std::string type, creator, macName;
    if (extra && extra->GetTypeCreatorName(type, creator, macName)) {
        setTypeCreator(itemPath, type, creator);
        if (!macName.empty()) return adjustMacFilename(macName, 0, itemPath, extractedName);
        return itemPath;
    }
    if (icMapFilename(baseName(itemPath), type, creator)) setTypeCreator(itemPath, type, creator);
    return itemPath;
}

}  // namespace zip
