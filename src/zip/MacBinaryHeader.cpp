/*
 * Builds and checks the 128-byte MacBinary block. level sorts a block by its zero fields, its
 * lengths, its name length and a CRC-16 over its first 124 bytes. make fills a zeroed block field
 * by field from the given values. When the path names an existing item, make also uses that item's
 * lock state, its visibility and its Finder information. It writes the signature, the versions and
 * the CRC last, so the CRC covers every other field. Both makeForItem overloads take the type,
 * creator and dates from the item and pass them on to make.
 */
#include "zip/MacBinaryHeader.h"

#include "platform/identity/FolderItem.h"
#include "platform/macfiles/CatalogInfo.h"
#include "platform/macfiles/Crc16.h"
#include "platform/macfiles/LocalTime.h"
#include "platform/macfiles/ResourceForkInput.h"
#include "platform/system/ByteOrder.h"
#include "platform/system/RuntimeExceptions.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace zip {

std::uint32_t MacBinaryHeader::get32(const MacBinaryBlock& h, std::size_t off) {
    return platform::bytes::be32(h.data() + off);
}
std::uint16_t MacBinaryHeader::get16(const MacBinaryBlock& h, std::size_t off) {
    return platform::bytes::be16(h.data() + off);
}
void MacBinaryHeader::put32(MacBinaryBlock& h, std::size_t off, std::uint32_t v) {
    platform::bytes::putBe32(h.data() + off, v);
}
void MacBinaryHeader::put16(MacBinaryBlock& h, std::size_t off, std::uint16_t v) {
    platform::bytes::putBe16(h.data() + off, v);
}

// At most 128 bytes are copied. Shorter input leaves the rest of the block zero, and longer input
// is cut off.
MacBinaryBlock MacBinaryHeader::fromBytes(std::string_view first128) {
    MacBinaryBlock b{};
    std::memcpy(b.data(), first128.data(), std::min(first128.size(), b.size()));
    return b;
}

std::int32_t MacBinaryHeader::CRC(const std::uint8_t* bytes, std::size_t count) {
    return platform::Crc16_MemoryBlock(bytes, 0, count, 0);
}

// Any failed check returns 0. A matching CRC means level 2 or above: the signature tells III from
// II, and a minimum version above 130 means a later level. With no matching CRC, the block passes
// only when supportMB1 is set and the name is at most 31 bytes.
int MacBinaryHeader::level(const MacBinaryBlock& h, bool supportMB1) {
    const unsigned nameLen = h[kNameLength];
    if (h[kOldVersion] != 0 || h[kZero82] != 0 || get16(h, kReserved126) != 0) return 0;
    if (static_cast<std::int32_t>(get32(h, kDataLength)) < 0) return 0;
    if (static_cast<std::int32_t>(get32(h, kRsrcLength)) < 0) return 0;
    if (nameLen < 1 || nameLen > 63) return 0;
    // CRC returns a value in 0..65535, so the 16-bit cast keeps all of it before it is compared
    // with the stored field.
    if (get16(h, kCRC) == static_cast<std::uint16_t>(CRC(h.data(), 124))) {
        if (get32(h, kSignature) == kMBINSignature) return h[kMinimumVersion] > 130 ? 4 : 3;
        return 2;
    }
    return supportMB1 && nameLen <= 31 ? 1 : 0;
}

// Floors the value and then wraps it. For example, -1.5 floors to -2, whose low 32 bits are
// 0xFFFFFFFE, and the result is the int32 -2. 4294967296.0 wraps to 0. A magnitude past about
// 9.2e18 gives 0 instead of overflowing the int64 cast.
std::int32_t MacBinaryHeader::dblToLong(double seconds) {
    // Whole seconds, kept modulo 2^32 so the field holds the unsigned count.
    double whole = std::floor(seconds);
    std::int64_t s = whole >= 9.2e18 || whole <= -9.2e18 ? 0 : static_cast<std::int64_t>(whole);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(s) & 0xFFFFFFFFu));
}

// Reads the field as unsigned, so the int32 -2 gives 4294967294.0. This undoes dblToLong for whole
// seconds in 0..2^32-1.
double MacBinaryHeader::uLongToDouble(std::int32_t field) {
    return static_cast<double>(static_cast<std::uint32_t>(field));
}

MacBinaryBlock MacBinaryHeader::make(std::int32_t dataLength, std::int32_t rsrcLength, const std::string& macName,
                                     const std::string& type, const std::string& creator,
                                     std::optional<double> creationSeconds, std::optional<double> modificationSeconds,
                                     const std::string& itemPath) {
    if (macName.empty()) throw platform::RuntimeException();

    std::optional<platform::FolderItem> item;
    std::optional<platform::FinderInfoBytes> catalog;
    // The item is kept only when it exists. Its Finder bytes are kept only when readFinderInfo
    // yields a value and getCatalogFinderInfo returns 0.
    if (!itemPath.empty()) {
        item.emplace(itemPath);
        if (!item->exists()) {
            item.reset();
        } else {
            platform::FinderInfoBytes fi{};
            if (platform::readFinderInfo(itemPath)) {
                if (platform::getCatalogFinderInfo(itemPath, fi) == 0) catalog = fi;
            }
        }
    }
    // The script code of the item's own name only applies when the header
    // carries that very name.
    std::uint8_t script = 0;
    if (item && catalog && macName == item->name()) script = (*catalog)[platform::kScriptCodeOffset];

    MacBinaryBlock h{};
    // A longer name is cut to 63 bytes, which still passes level. The bytes are copied
    // unconverted.
    const std::size_t n = std::min<std::size_t>(macName.size(), 63);
    h[kNameLength] = static_cast<std::uint8_t>(n);
    std::memcpy(&h[kName], macName.data(), n);
    // Type and creator take four bytes each: shorter strings are padded with zeros and longer ones
    // are cut. For example, "TXT" gives T, X, T, 0.
    for (std::size_t i = 0; i < 4; ++i) {
        h[kType + i] = i < type.size() ? static_cast<std::uint8_t>(type[i]) : 0;
        h[kCreator + i] = i < creator.size() ? static_cast<std::uint8_t>(creator[i]) : 0;
    }
    // A date that is not given stays 0, which headerDateToUnix reads as "date unknown".
    if (creationSeconds) put32(h, kCreationDate, static_cast<std::uint32_t>(dblToLong(*creationSeconds)));
    if (modificationSeconds) put32(h, kModificationDate, static_cast<std::uint32_t>(dblToLong(*modificationSeconds)));
    // With no item, the protected byte, the script code and the Finder flags all stay 0.
    if (item) {
        if (item->locked()) h[kProtected] = 1;
        h[kScriptCode] = script;
        // The flags are copied whenever Finder bytes were read, whatever the name. The high byte
        // loses its lowest bit.
        if (catalog) {
            h[kFinderFlagsHigh] = (*catalog)[platform::kFinderFlagsOffset] & 0xFE;
            h[kFinderFlagsLow] = (*catalog)[platform::kFinderFlagsOffset + 1];
        } else if (!item->visible()) {
            h[kFinderFlagsHigh] = 0x40;
        }
    }
    put32(h, kDataLength, static_cast<std::uint32_t>(dataLength));
    put32(h, kRsrcLength, static_cast<std::uint32_t>(rsrcLength));
    // These fields are written before the CRC so that the CRC covers them. A block made here
    // passes level as 3, because the signature matches and 129 is not above 130.
    put32(h, kSignature, kMBINSignature);
    h[kWriterVersion] = 130;
    h[kMinimumVersion] = 129;
    put16(h, kCRC, static_cast<std::uint16_t>(CRC(h.data(), 124)));
    return h;
}

namespace {

// duration_cast truncates to whole Unix seconds, which are then turned into the 1904-based local
// count. An absent time stays absent, so make leaves that date at 0.
std::optional<double> headerSeconds(const std::optional<platform::FileTime>& t) {
    if (!t) return std::nullopt;
    auto unix = std::chrono::duration_cast<std::chrono::seconds>(t->time_since_epoch()).count();
    return static_cast<double>(platform::unixToMac1904Local(unix));
}

// A resource fork that cannot be opened counts as 0 bytes, the same as an empty fork.
std::int64_t rsrcLengthOf(const std::string& path) {
    platform::ResourceForkInput in;
    return in.open(path) == 0 ? in.length() : 0;
}

}  // namespace

// The data length keeps its low 32 bits through the uint32 cast.
MacBinaryBlock MacBinaryHeader::makeForItem(const std::string& itemPath) {
    platform::FolderItem item(itemPath);
    return make(static_cast<std::int32_t>(static_cast<std::uint32_t>(item.length())),
                static_cast<std::int32_t>(rsrcLengthOf(itemPath)), item.name(), item.macType(), item.macCreator(),
                headerSeconds(item.creationDate()), headerSeconds(item.modificationDate()), itemPath);
}

// The lengths and the name come from the caller; the type, creator and dates come from the item.
// The script code applies only if macName equals the item's name.
MacBinaryBlock MacBinaryHeader::makeForItem(const std::string& itemPath, std::int32_t dataLength,
                                            std::int32_t rsrcLength, const std::string& macName) {
    platform::FolderItem item(itemPath);
    return make(dataLength, rsrcLength, macName, item.macType(), item.macCreator(), headerSeconds(item.creationDate()),
                headerSeconds(item.modificationDate()), itemPath);
}

}  // namespace zip
