#include "zip/ZipArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"
#include "zip/FailureDetail.h"
#include "zip/ZipDirectoryIndex.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

namespace {

using namespace record;
using platform::bytes::le16;
using platform::bytes::le32;

constexpr std::int64_t kEndRecordSize = endRecordOffsets::kFixedSize;
constexpr std::int64_t kMaxCommentSpan = 65560;
constexpr std::int64_t kZip64LocatorSize = 20;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50u;
const char* const kZip64Refused = "The archive uses the Zip64 format, which this program doesn't read";

// True when two members share bytes: several central records whose data
// ranges overlap make a small archive expand to any size (the zip-bomb
// shape), and no writer produces them. Each member is taken to run from its
// local header over a header of 30 bytes, its name and its compressed data,
// without the local extra field or a data descriptor: a lower bound, so a
// sound archive is never refused. Records that share one local header are
// one member when all of them but one are fake duplicates (whose names, and
// so whose reach as computed here, may be longer than the member's own).
bool membersOverlap(ZipArchiveData& d) {
    struct Span {
        std::int64_t start;
        std::int64_t end;
        std::size_t index;
    };
    std::vector<Span> spans;
    spans.reserve(d.entries_1.size());
    for (std::size_t i = 1; i < d.entries_1.size(); ++i) {
        const ZipEntry& e = *d.entries_1[i];
        const std::int64_t start = e.recordUInt32(centralHeaderOffsets::kLocalHeaderOffset);
        spans.push_back({start,
                         start + static_cast<std::int64_t>(localHeaderOffsets::kFixedSize) +
                             e.recordUInt16(centralHeaderOffsets::kNameLength) +
                             e.recordUInt32(centralHeaderOffsets::kCompressedSize),
                         i});
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    std::int64_t reached = 0;
    for (std::size_t k = 0; k < spans.size();) {
        std::size_t next = k + 1;
        while (next < spans.size() && spans[next].start == spans[k].start) ++next;
        if (spans[k].start < reached) return true;
        if (next - k > 1) {
            std::size_t genuine = 0;
            for (std::size_t j = k; j < next; ++j)
                if (!d.isFakeEntry(d.entries_1[spans[j].index]->z_Header(), -1)) ++genuine;
            if (genuine > 1) return true;
        }
        reached = spans[k].end;  // the shortest reach of the group
        k = next;
    }
    return false;
}

}  // namespace

ZipArchive::ZipArchive() { z_setup(); }

void ZipArchive::z_setup() {
    d = std::make_shared<ZipArchiveData>();
    d->copyChunkSize = 16384;
}

ZipArchive::~ZipArchive() {
    // A new archive whose directory could not be written never got its name,
    // so nothing is left to remove.
    try {
        Close();
    } catch (const std::exception& e) {
        failureDetail("ZipArchive::~ZipArchive", e);
    } catch (...) {
        // Nothing may leave a destructor; what is not a standard exception
        // has no text to keep.
    }
    // Entries hold the shared state and the shared state holds the entries:
    // the list is emptied so that neither keeps the other alive.
    if (d) {
        d->entries_1.resize(1);
        d->recordsAsRead.clear();
    }
}

bool ZipArchive::Open(const std::optional<std::string>& file, bool writable) {
    return Open(file, writable, EncodedAsUnicode());
}

bool ZipArchive::Open(const std::optional<std::string>& file, bool writable, std::optional<ZipTextEncoding> encoding) {
    try {
        errmsg.clear();
        if (entriesRead) throw platform::RuntimeException("archive already open");
        if (!file || file->empty()) {
            errmsg = "No file specified";
            return false;
        }
        d->theFile = *file;
        d->setArchiveEncoding(encoding);
        bool result;
        struct stat st {};
        if (writable && ::lstat(file->c_str(), &st) != 0) {
            auto s = std::make_shared<ArchiveStream>();
            if (!s->Create(*file)) {
                errmsg = "Creating the archive file failed";
                return false;
            }
            d->zipStream = s;
            entriesRead = true;
            result = true;
        } else {
            auto s = std::make_shared<ArchiveStream>();
            if (!s->openExisting(*file, writable)) {
                errmsg = "Opening the archive file failed";
                return false;
            }
            d->zipStream = s;
            z_readDirectory();
            result = entriesRead;
            if (!result) {
                d->zipStream->Close();
                d->zipStream.reset();
            }
        }
        writeMode = writable && result && !centralDirCorrupted;
        if (writeMode) d->dirty = true;
        return result;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::Open", e);
        errmsg = "Unexpected error (exception)";
        return false;
    }
}

bool ZipArchive::z_readDirectory() {
    ArchiveStream& s = *d->zipStream;
    s.setPosition(0);
    if (s.readUInt32() != kLocalSignature) {
        errmsg = "File does not appear to by a Zip file ('PK' header missing)";
        return false;
    }

    // The end record nearest to the end of the file, within the span a
    // comment of the largest size allows. The tail is read in one piece.
    const std::int64_t length = s.Length();
    const std::int64_t first = length - kEndRecordSize;
    const std::int64_t lowest = std::max<std::int64_t>(0, first - kMaxCommentSpan);
    std::int64_t endPos = -1;
    if (first >= 0) {
        s.setPosition(lowest);
        const std::string tail = s.Read(first - lowest + 4);
        for (std::int64_t pos = first; pos >= lowest; --pos) {
            const auto off = static_cast<std::size_t>(pos - lowest);
            if (off + 4 <= tail.size() && le32(tail.data() + off) == kEndSignature) {
                endPos = pos;
                break;
            }
        }
    }
    if (endPos < 0) {
        errmsg = "Central Directory not found; probably a damaged Zip file";
        return false;
    }
    s.setPosition(endPos + 4);
    std::string end(4, '\0');
    end += s.Read(18);
    end.resize(kEndRecordSize, '\0');
    const std::uint16_t commentLength = le16(end, endRecordOffsets::kCommentLength);
    if (commentLength != 0) comment_ = s.Read(commentLength);

    // A Zip64 archive keeps its true counts and offsets in records of its
    // own (found through a locator just before the end record) and leaves
    // markers in the classic one: it is named as such when it is refused.
    bool zip64 = le32(end, endRecordOffsets::kDirectoryOffset) == 0xFFFFFFFFu ||
                 le32(end, endRecordOffsets::kDirectorySize) == 0xFFFFFFFFu;
    if (!zip64 && endPos >= kZip64LocatorSize) {
        s.setPosition(endPos - kZip64LocatorSize);
        const std::string locator = s.Read(4);
        zip64 = locator.size() == 4 && le32(locator.data()) == kZip64LocatorSignature;
    }
    auto refuse = [&](const char* message) {
        errmsg = zip64 ? kZip64Refused : message;
        return false;
    };

    const std::uint16_t disk = le16(end, endRecordOffsets::kDiskNumber);
    const std::uint16_t dirDisk = le16(end, endRecordOffsets::kDirectoryDisk);
    const std::uint16_t onDisk = le16(end, endRecordOffsets::kDiskRecords);
    const std::uint16_t total = le16(end, endRecordOffsets::kRecords);
    if (disk != 0 || dirDisk != 0 || onDisk != total)
        return refuse("This is part of a multi-segment archive, which is not supported by the ZipArchive class");
    startOfDirInArchive = le32(end, endRecordOffsets::kDirectoryOffset);
    std::int64_t n = onDisk;
    const std::int64_t size = le32(end, endRecordOffsets::kDirectorySize);
    if (size < n * static_cast<std::int64_t>(centralHeaderOffsets::kFixedSize))
        return refuse("Central Directory is corrupted.");

    ZipNameTable names;
    if (n > 0 || size > 0) {
        s.setPosition(startOfDirInArchive);
        const std::int64_t dirEnd = startOfDirInArchive + size;
        // No buffer follows the announced size: the directory is read record
        // by record, and every length inside a record is 16 bits.
        std::int64_t records = 0;
        do {
            std::string record = s.Read(centralHeaderOffsets::kFixedSize);
            if (record.size() < centralHeaderOffsets::kFixedSize ||
                le32(record, centralHeaderOffsets::kSignature) != kCentralSignature || ++records > kMaxRecords)
                return refuse("Central Directory is corrupted");
            if (le16(record, centralHeaderOffsets::kVersionNeeded) > 20)
                return refuse(
                    "Archive was written in a newer format than what this software supports (it supports up to v2.0 "
                    "archives)");
            std::string name = s.Read(le16(record, centralHeaderOffsets::kNameLength));
            std::string extraBytes = s.Read(le16(record, centralHeaderOffsets::kExtraLength));
            std::string comment = s.Read(le16(record, centralHeaderOffsets::kCommentLength));
            auto field = MakeZipExtraField(extraBytes);
            field->Lock();
            auto entry = std::make_shared<ZipEntry>(d, std::move(record), name, field, std::move(comment));
            d->entries_1.push_back(entry);
            names[ZipDirectoryIndex::nameKey(name)] = entry;
            if (n == 0) centralDirCorrupted = true;
            --n;
        } while (s.Position() < dirEnd);
    }

    if (membersOverlap(*d)) {
        errmsg = "Invalid zip file with overlapped components (possible zip bomb)";
        d->entries_1.resize(1);
        return false;
    }

    ZipDirectoryIndex::pairCompanions(*d, names);
    entriesRead = true;
    return true;
}

std::int32_t ZipArchive::EntryCount() const {
    if (!entriesRead) throw platform::RuntimeException("archive not open");
    return d->EntryCount();
}

std::shared_ptr<ZipEntry> ZipArchive::Entry(std::int32_t index) const {
    if (!entriesRead) throw platform::RuntimeException("archive not open");
    if (index < 1 || index > d->EntryCount()) throw platform::OutOfBoundsException();
    return d->entries_1[static_cast<std::size_t>(index)];
}

bool ZipArchive::IsOpen() const { return d && d->zipStream != nullptr; }

bool ZipArchive::IsWritable() const { return IsOpen() && writeMode; }

std::shared_ptr<ZipExtraField> ZipArchive::MakeZipExtraField(const std::string& bytes) {
    return std::make_shared<ZipExtraField>(d, bytes);
}

bool ZipArchive::Close() {
    if (!d || !d->zipStream) return true;
    bool result = true;
    try {
        result = z_writeDirectory() && z_commit();
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::Close", e);
        errmsg = "Internal error (exception)";
        result = false;
    }
    // What was not committed goes: the file stays as it last was.
    d->zipStream->Close();
    d->zipStream.reset();
    d->entries_1.resize(1);
    d->recordsAsRead.clear();
    d->pairedAway.clear();
    // Changes not written went with the entries; a later read-only use of
    // this object has nothing to write.
    d->dirty = false;
    entriesRead = false;
    marked = false;
    return result;
}

bool ZipArchive::Open(int fd, const std::string& file) {
    try {
        errmsg.clear();
        if (entriesRead) throw platform::RuntimeException("archive already open");
        d->theFile = file;
        d->setArchiveEncoding(EncodedAsUnicode());
        auto s = std::make_shared<ArchiveStream>();
        if (!s->openDescriptor(fd)) {
            errmsg = "Opening the archive file failed";
            return false;
        }
        d->zipStream = s;
        z_readDirectory();
        if (!entriesRead) {
            d->zipStream->Close();
            d->zipStream.reset();
        }
        writeMode = false;
        return entriesRead;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::Open(fd)", e);
        errmsg = "Unexpected error (exception)";
        return false;
    }
}

}  // namespace zip
