/*
 * Builds an entry from its central record, stored name, extra field and comment. It decodes the
 * name and comment through the shared ZipArchiveData and splits the name into path components. The
 * getters read little-endian fields of the 46-byte record in place, and the record setters patch
 * it in place. SetComment and SetExtraFieldInCentralDir also mark the archive dirty. ExtraField
 * seeks to the local header to read its extra field, then puts the stream position back. The
 * Macintosh information calls hand over to MacFileInformation with this entry's settings.
 */
#include "zip/ZipEntry.h"

#include <ctime>

#include "platform/system/RuntimeExceptions.h"
#include "zip/FailureDetail.h"
#include "zip/MacFileInformation.h"
#include "zip/ZipArchiveData.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

ZipEntry::ZipEntry(std::shared_ptr<ZipArchiveData> data, std::string record, std::string name,
                   std::shared_ptr<ZipExtraField> field, std::string comment)
    : zipEncName(std::move(name)),
      header(std::move(record)),
      extra(std::move(field)),
      d(std::move(data)),
      zipEncComment(std::move(comment)) {
    // Decoding needs the shared data, so a null pointer is refused before anything else.
    if (!d) throw platform::NilObjectException();
    sysEncName = d->decodeFromZip(zipEncName);
    sysEncComment = d->decodeFromZip(zipEncComment);
    // An entry made without a field gets an empty, locked one, so ExtraFieldInCentralDir does not
    // throw for it.
    if (!extra) {
        extra = std::make_shared<ZipExtraField>(d, std::string());
        extra->Lock();
    }
    // Must follow the decoding above, because the path is split from sysEncName.
    z_checkRawPath();
    z_setup();
}

void ZipEntry::z_setup() {
    // The header of a gzip member: magic, deflate, no flags, no time, OS 7.
    zlib_prefix = std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x07", 10);
    // An empty record becomes 46 zero bytes; any other length that is not 46 is refused.
    if (header.empty()) header.assign(kRecordSize, '\0');
    if (header.size() != kRecordSize) throw platform::RuntimeException("central record must be 46 bytes");
}

void ZipEntry::z_checkRawPath() {
    path.clear();
    isFolder = false;
    std::string acc;
    const std::size_t n = sysEncName.size();
    // Example: "a/./b:c/" gives path {"a", "b-c"} and isFolder true. Only "." is dropped; an empty
    // component, as in "a//b", is kept as "".
    for (std::size_t i = 0; i < n; ++i) {
        const char c = sysEncName[i];
        if (c == ':') {
            // A Macintosh path separator inside a name: never a separator here.
            acc.push_back('-');
        } else if (c == '/') {
            if (i + 1 == n) isFolder = true;
            if (acc != ".") path.push_back(acc);
            acc.clear();
        } else {
            acc.push_back(c);
        }
    }
    if (!acc.empty()) path.push_back(acc);
    // acc holds the text after the last slash, so a folder named "._x/" leaves acc empty and
    // counts only through a leading "__MACOSX" component.
    z_hasDittoName = acc.compare(0, 2, "._") == 0 || (!path.empty() && path.front() == "__MACOSX");
}

std::uint32_t ZipEntry::recordUInt32(std::size_t off) const { return get32(header, off); }

std::uint16_t ZipEntry::recordUInt16(std::size_t off) const { return get16(header, off); }

std::int32_t ZipEntry::CompressedSize() const {
    // Values of 2^31 and above come out negative here; recordUInt32 gives the unsigned value.
    return static_cast<std::int32_t>(recordUInt32(centralHeaderOffsets::kCompressedSize));
}
std::int32_t ZipEntry::Size() const { return static_cast<std::int32_t>(recordUInt32(centralHeaderOffsets::kSize)); }
std::int32_t ZipEntry::CompressionMethod() const { return recordUInt16(centralHeaderOffsets::kMethod); }
bool ZipEntry::IsEncrypted() const { return (recordUInt16(centralHeaderOffsets::kFlags) & kFlagEncrypted) != 0; }
bool ZipEntry::IsTextFile() const { return (recordUInt16(centralHeaderOffsets::kInternalAttributes) & 1) != 0; }
std::int32_t ZipEntry::OSMadeBy() const {
    return static_cast<unsigned char>(header[centralHeaderOffsets::kHostMadeBy]);
}
std::int32_t ZipEntry::ExternalFileAttributes() const {
    return static_cast<std::int32_t>(recordUInt32(centralHeaderOffsets::kExternalAttributes));
}

bool ZipEntry::CanExtract() const {
    const std::int32_t m = CompressionMethod();
    // Only stored (0) and deflated (8) members without the encryption flag qualify, and folders
    // never do.
    return (m == 0 || m == 8) && !IsEncrypted() && !IsDirectory();
}

std::optional<std::int64_t> ZipEntry::Time() const {
    // Both fields use the packed DOS layout, and seconds are stored halved. Example: t = 0x6B3C
    // gives hour 13, minute 25 and second 28 * 2 = 56.
    const std::uint32_t t = recordUInt16(centralHeaderOffsets::kTime);
    const std::uint32_t dt = recordUInt16(centralHeaderOffsets::kDate);
    if (t == 0 && dt == 0) return std::nullopt;
    std::tm tm{};
    tm.tm_mday = static_cast<int>(dt & 0x1F);
    tm.tm_mon = static_cast<int>((dt & 0x1E0) / 32) - 1;
    // The years are counted from 1980, so mktime's -1 failure result cannot be a real time here.
    tm.tm_year = static_cast<int>((dt & 0xFE00) / 512 + 1980) - 1900;
    tm.tm_hour = static_cast<int>((t & 0xF800) / 2048);
    tm.tm_min = static_cast<int>((t & 0x7E0) / 32);
    tm.tm_sec = static_cast<int>((t & 0x1F) * 2);
    tm.tm_isdst = -1;  // the zone's rules at that date decide
    // Out-of-calendar fields (day 0, month 13, hour 25) roll over as mktime does.
    const std::time_t when = std::mktime(&tm);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(when);
}

std::string ZipEntry::Name() const {
    if (path.empty()) throw platform::OutOfBoundsException();
    return path.back();
}

void ZipEntry::GetPath(std::vector<std::string>& parts) const { parts = path; }

// Compares in the stored encoding: the caller's name is encoded, and the stored name is not
// decoded.
bool ZipEntry::SameRawPath(const std::string& rawPath) const { return d->encodeForZip(rawPath) == zipEncName; }

std::shared_ptr<ZipExtraField> ZipEntry::ExtraFieldInCentralDir() const {
    if (!extra || !extra->IsLocked()) throw platform::RuntimeException();
    return extra;
}

std::shared_ptr<ZipExtraField> ZipEntry::ExtraField() {
    const std::shared_ptr<ArchiveStream> s = d->zipStream;
    if (!s) {
        errmsg = "Archive is closed";
        return nullptr;
    }
    // The caller's stream position is saved and restored on both returns below.
    const std::int64_t p = s->Position();
    const std::int64_t local = recordUInt32(centralHeaderOffsets::kLocalHeaderOffset);
    s->setPosition(local);
    // The signature is checked first, so a bad offset in the record yields null rather than a
    // field read from the wrong place.
    if (s->readUInt32() != kLocalSignature) {
        s->setPosition(p);
        errmsg = "Invalid Local File Header signature (archive appears to be severely corrupted)";
        return nullptr;
    }
    // The local name length and extra length sit side by side; the name bytes are then skipped to
    // reach the extra bytes.
    s->setPosition(local + static_cast<std::int64_t>(localHeaderOffsets::kNameLength));
    const std::uint16_t nameLen = s->readUInt16();
    const std::uint16_t extraLen = s->readUInt16();
    s->setPosition(s->Position() + nameLen);
    auto field = std::make_shared<ZipExtraField>(d, s->Read(extraLen));
    field->Lock();
    s->setPosition(p);
    return field;
}

void ZipEntry::SetComment(const std::string& text) {
    sysEncComment = text;
    zipEncComment = d->encodeForZip(sysEncComment);
    d->dirty = true;
}

void ZipEntry::SetExtraFieldInCentralDir(std::shared_ptr<ZipExtraField> field) {
    // A null argument installs an empty field rather than leaving extra null.
    if (!field) field = std::make_shared<ZipExtraField>(d, std::string());
    field->Lock();
    extra = std::move(field);
    const std::size_t len = extra->AsData().size();
    // Keeps the record's extra-length field in step with the new field's size.
    put16(header, centralHeaderOffsets::kExtraLength, static_cast<std::uint32_t>(len));
    d->dirty = true;
}

void ZipEntry::SetTextFileFlag(bool isText) {
    char& attributes = header[centralHeaderOffsets::kInternalAttributes];
    // Only bit 0 of the internal attributes changes; the other bits are kept.
    attributes = static_cast<char>(isText ? (attributes | 1) : (attributes & ~1));
}

void ZipEntry::SetOSMadeBy(std::int32_t host) {
    // Only the low byte of host is stored, and OSMadeBy reads that same byte back.
    header[centralHeaderOffsets::kHostMadeBy] = static_cast<char>(host & 0xFF);
}

void ZipEntry::SetExternalFileAttributes(std::int32_t attributes) {
    const auto v = static_cast<std::uint32_t>(attributes);
    put32(header, centralHeaderOffsets::kExternalAttributes, v);
}

void ZipEntry::z_setAppleDoubleEntry(const std::shared_ptr<ZipEntry>& companion) {
    // Links both ways: the owner keeps the companion, and the companion is flagged so that
    // isAppleDoubleCompanion reports it.
    appleDoubleEntry = companion;
    if (companion) companion->thisIsTheAppleDoubleEntry = true;
}

// --- Macintosh information: the MacBinary and AppleDouble code does the work.

bool ZipEntry::z_unzipMBHdr(bool isAppleDouble, const std::string& bytes, MacBinaryHeaderRef& hdr,
                            std::int64_t& rsrcOffset) {
    return MacFileInformation::unzipMbHdr(isAppleDouble, bytes, hdr, rsrcOffset, supportMB1, extra.get(), errmsg);
}

std::int32_t ZipEntry::UTCOffsetInMinutes() { return MacFileInformation::UTCOffsetInMinutes(); }

bool ZipEntry::GetMacBinaryHeader(MacBinaryHeaderRef& hdr) {
    // Cleared first so hdr stays empty on every failure path. The decoder then runs header-only
    // with no outputs (isFolder true), and an exception becomes false with its detail kept in
    // errorDetail_.
    hdr.reset();
    try {
        MacBinaryHeaderRef got;
        if (!z_unzip(nullptr, nullptr, true, true, got)) return false;
        errmsg.clear();
        hdr = got;
        // Decoding can succeed without finding a header; that returns false with the message
        // cleared.
        return hdr.has_value();
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipEntry::GetMacBinaryHeader", e);
        errmsg = "Internal error (exception)";
        return false;
    }
}

std::string ZipEntry::ApplyMacBinaryInformation(const std::string& item, const MacBinaryHeaderRef& hdr) {
    // The last path component is passed as the item's name; an entry with no components passes an
    // empty one.
    return MacFileInformation::ApplyMacBinaryInformation(item, hdr ? &*hdr : nullptr,
                                                         path.empty() ? std::string() : path.back(), lockFiles);
}

std::string ZipEntry::z_adjustMacFilename(const std::string& macName, std::int32_t scriptCode,
                                          const std::string& item) {
    return MacFileInformation::adjustMacFilename(macName, scriptCode, item, path.empty() ? std::string() : path.back());
}

bool ZipEntry::z_icMapFilename(const std::string& fileName, std::string& type, std::string& creator) {
    return MacFileInformation::icMapFilename(fileName, type, creator);
}

}  // namespace zip
