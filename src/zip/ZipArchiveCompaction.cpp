// Removal, replacement, the archive comment, and compaction: members still
// listed slide down to one gapless run from offset 0.
#include <algorithm>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"
#include "zip/FailureDetail.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

namespace {

// CRC-32, compressed size and size stand together, in this order, in both headers.
constexpr std::size_t kCrcAndSizes = localHeaderOffsets::kNameLength - localHeaderOffsets::kCrc;
constexpr auto kLocalFixed = static_cast<std::int64_t>(localHeaderOffsets::kFixedSize);

const char* const kBadSignature = "Invalid Local File Header signature (archive appears to be severely corrupted)";
const char* const kMismatch = "File Headers mismatch (archive appears to be severely corrupted)";

struct Member {
    std::int64_t offset = 0;
    std::string local;  // the fixed part of the local header, as it is to be written
    std::uint16_t flagsAsRead = 0;
    bool changed = false;
    std::int64_t size = 0;
    std::vector<std::shared_ptr<ZipEntry>> records;
    // Set when every record of the member is a second name (its own entry
    // was removed): each record then becomes a member of its own, with its
    // own header and copy of the data, since a second name of a second name
    // is one no other tool accepts.
    bool ownerGone = false;
    std::vector<std::int64_t> ownOffsets;
    std::vector<std::uint16_t> ownFlags;
};

// The flags a record takes as a member of its own: without the duplicate's
// mark and, with no other record sharing its header, with the UTF-8 mark its
// own name calls for, so other tools read that name as stored.
std::uint16_t ownFlagsOf(const ZipEntry& e, bool soleRecord) {
    std::uint16_t flags = get16(e.z_Header(), centralHeaderOffsets::kFlags) & ~kFlagDataDescriptor;
    if (soleRecord)
        flags = marksUtf8Name(e.data()->archiveEncoding, e.z_origEncodedName()) ? (flags | kFlagUtf8Name)
                                                                                : (flags & ~kFlagUtf8Name);
    return flags;
}

// The header a record needs to stand as a member of its own: its name, its
// central extra field and its record's values.
std::string ownHeaderOf(const ZipEntry& e, std::uint16_t flags) {
    const std::string& rec = e.z_Header();
    const std::string extra = e.ExtraFieldInCentralDir() ? e.ExtraFieldInCentralDir()->AsData() : std::string();
    std::string local(localHeaderOffsets::kFixedSize, '\0');
    put32(local, localHeaderOffsets::kSignature, kLocalSignature);
    local.replace(localHeaderOffsets::kVersionNeeded, localHeaderOffsets::kCrc - localHeaderOffsets::kVersionNeeded,
                  rec, centralHeaderOffsets::kVersionNeeded,
                  centralHeaderOffsets::kCrc - centralHeaderOffsets::kVersionNeeded);
    put16(local, localHeaderOffsets::kFlags, flags);
    local.replace(localHeaderOffsets::kCrc, kCrcAndSizes, rec, centralHeaderOffsets::kCrc, kCrcAndSizes);
    put16(local, localHeaderOffsets::kNameLength, static_cast<std::uint32_t>(e.z_origEncodedName().size()));
    put16(local, localHeaderOffsets::kExtraLength, static_cast<std::uint32_t>(extra.size()));
    return local + e.z_origEncodedName() + extra;
}

}  // namespace

bool ZipArchive::Compact() {
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    try {
        if (!d->zipStream) throw platform::NilObjectException();
        ArchiveStream& s = *d->zipStream;
        std::vector<std::shared_ptr<ZipEntry>> records = z_allRecords();
        std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return a->recordUInt32(centralHeaderOffsets::kLocalHeaderOffset) <
                   b->recordUInt32(centralHeaderOffsets::kLocalHeaderOffset);
        });
        marked = false;
        d->dirty = true;

        // Every member is read and checked before anything is written, so a
        // damaged archive is left as it was.
        std::vector<Member> members;
        for (const auto& r : records) {
            const std::int64_t offset = r->recordUInt32(centralHeaderOffsets::kLocalHeaderOffset);
            if (!members.empty() && members.back().offset == offset) {
                members.back().records.push_back(r);
                continue;
            }
            Member m;
            m.offset = offset;
            m.records.push_back(r);
            s.setPosition(offset);
            m.local = s.Read(localHeaderOffsets::kFixedSize);
            if (m.local.size() != localHeaderOffsets::kFixedSize ||
                get32(m.local, localHeaderOffsets::kSignature) != kLocalSignature) {
                errmsg = kBadSignature;
                return false;
            }
            m.flagsAsRead = get16(m.local, localHeaderOffsets::kFlags);
            const std::string& rec = r->z_Header();
            if (m.flagsAsRead & kFlagDataDescriptor) {
                // Sizes and CRC-32 go into the local header; the descriptor
                // behind the data is dropped by the move.
                m.local.replace(localHeaderOffsets::kCrc, kCrcAndSizes, rec, centralHeaderOffsets::kCrc, kCrcAndSizes);
                put16(m.local, localHeaderOffsets::kFlags, m.flagsAsRead & ~kFlagDataDescriptor);
                m.changed = true;
            }
            m.size = static_cast<std::int64_t>(localHeaderOffsets::kFixedSize) +
                     get16(m.local, localHeaderOffsets::kNameLength) +
                     get16(m.local, localHeaderOffsets::kExtraLength) +
                     static_cast<std::int64_t>(get32(m.local, localHeaderOffsets::kCompressedSize));
            members.push_back(std::move(m));
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member& m = members[i];
            bool owned = (m.flagsAsRead & kFlagDataDescriptor) != 0;
            for (const auto& r : m.records) {
                const std::string& rec = r->z_Header();
                const std::uint16_t rf = get16(rec, centralHeaderOffsets::kFlags);
                // A record of a member written with a descriptor carries the
                // flags the local header had; a fake duplicate adds bit 3 to them.
                const bool flagsAgree = rf == m.flagsAsRead || rf == (m.flagsAsRead | kFlagDataDescriptor);
                if (!flagsAgree ||
                    get16(m.local, localHeaderOffsets::kMethod) != get16(rec, centralHeaderOffsets::kMethod) ||
                    get32(m.local, localHeaderOffsets::kCrc) != get32(rec, centralHeaderOffsets::kCrc) ||
                    get32(m.local, localHeaderOffsets::kCompressedSize) !=
                        get32(rec, centralHeaderOffsets::kCompressedSize) ||
                    get32(m.local, localHeaderOffsets::kSize) != get32(rec, centralHeaderOffsets::kSize)) {
                    errmsg = kMismatch;
                    return false;
                }
                owned = owned || rf == m.flagsAsRead;
            }
            m.ownerGone = !owned;
            const std::int64_t limit = i + 1 < members.size() ? members[i + 1].offset : startOfDirInArchive;
            if (m.offset + m.size > limit || m.offset + m.size > s.Length()) {
                errmsg = "Members overlap or are cut short (archive appears to be severely corrupted)";
                return false;
            }
        }

        // The members go one after the other into a new working copy; the
        // archive and the copy being replaced are only read meanwhile, so a
        // failure anywhere leaves every record as it was.
        if (!s.beginRewrite()) {
            errmsg = "The archive could not be prepared for the change (" + s.lastErrorText() + "); it is unchanged";
            return false;
        }
        std::vector<std::int64_t> newOffsets;
        newOffsets.reserve(members.size());
        std::int64_t write = 0;
        bool ok = true;
        for (Member& m : members) {
            newOffsets.push_back(write);
            const std::int64_t nameAndExtra =
                get16(m.local, localHeaderOffsets::kNameLength) + get16(m.local, localHeaderOffsets::kExtraLength);
            const std::int64_t dataLength = get32(m.local, localHeaderOffsets::kCompressedSize);
            if (m.ownerGone) {
                std::int64_t at = write;
                for (const auto& r : m.records) {
                    m.ownFlags.push_back(ownFlagsOf(*r, true));
                    m.ownOffsets.push_back(at);
                    const std::string header = ownHeaderOf(*r, m.ownFlags.back());
                    ok = ok && s.writeRewrite(at, header) &&
                         s.copyToRewrite(m.offset + kLocalFixed + nameAndExtra,
                                         at + static_cast<std::int64_t>(header.size()), dataLength);
                    at += static_cast<std::int64_t>(header.size()) + dataLength;
                    if (at > kMaxOffset) break;
                }
                m.size = at - write;
            } else if (m.changed) {
                ok = s.writeRewrite(write, m.local) &&
                     s.copyToRewrite(m.offset + kLocalFixed, write + kLocalFixed, m.size - kLocalFixed);
            } else {
                ok = s.copyToRewrite(m.offset, write, m.size);
            }
            if (!ok) break;
            write += m.size;
            if (write > kMaxOffset) {
                s.discardRewrite();
                errmsg = "The archive would grow past 4 GB, the limit of the zip format";
                return false;
            }
        }
        if (!ok) {
            errmsg = "File write error (disk full?)";
            s.discardRewrite();
            return false;
        }
        s.adoptRewrite();
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member& m = members[i];
            if (m.ownerGone) {
                // Members like any other now, each with its own bytes.
                for (std::size_t k = 0; k < m.records.size(); ++k) {
                    std::string& rec = m.records[k]->z_Header();
                    put32(rec, centralHeaderOffsets::kLocalHeaderOffset, static_cast<std::uint32_t>(m.ownOffsets[k]));
                    put16(rec, centralHeaderOffsets::kFlags, m.ownFlags[k]);
                }
                continue;
            }
            for (const auto& r : m.records) {
                std::string& rec = r->z_Header();
                put32(rec, centralHeaderOffsets::kLocalHeaderOffset, static_cast<std::uint32_t>(newOffsets[i]));
                // The record keeps the local header's flags, so that it is
                // not taken for a fake duplicate once bit 3 left the header.
                if (m.changed && get16(rec, centralHeaderOffsets::kFlags) == m.flagsAsRead)
                    put16(rec, centralHeaderOffsets::kFlags, m.flagsAsRead & ~kFlagDataDescriptor);
            }
        }
        startOfDirInArchive = write;
        return true;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::Compact", e);
        if (d->zipStream) d->zipStream->discardRewrite();
        errmsg = "Compact() encountered an unexpected error";
        return false;
    }
}

bool ZipArchive::RemoveEntry(std::int32_t index) {
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    if (!entriesRead) throw platform::RuntimeException("archive not open");
    if (index < 1) throw platform::OutOfBoundsException();
    marked = false;
    d->dirty = true;
    if (index > d->EntryCount()) throw platform::OutOfBoundsException();
    d->entries_1.erase(d->entries_1.begin() + index);
    return true;
}

std::shared_ptr<ZipEntry> ZipArchive::ReplaceEntry(std::int32_t index, std::shared_ptr<ZipEntry> entry) {
    if (!writeMode) {
        z_noWriteMsg();
        return nullptr;
    }
    if (!entriesRead) throw platform::RuntimeException("archive not open");
    // The directory writer would follow the entry's offset into this file:
    // an entry of another archive (or none) would leave a broken directory.
    if (!entry) throw platform::NilObjectException();
    if (entry->data() != d) throw platform::RuntimeException("entry of another archive");
    if (index < 1) throw platform::OutOfBoundsException();
    marked = false;
    d->dirty = true;
    if (index > d->EntryCount()) throw platform::OutOfBoundsException();
    std::shared_ptr<ZipEntry> old = std::move(d->entries_1[static_cast<std::size_t>(index)]);
    d->entries_1[static_cast<std::size_t>(index)] = std::move(entry);
    return old;
}

bool ZipArchive::SetComment(const std::string& comment) {
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    // The end record counts the comment in 16 bits, and readers find the
    // record by its signature from the end of the file: a longer comment, or
    // one holding that signature, would make the archive unreadable.
    if (comment.size() > 0xFFFF) {
        errmsg = "The comment is longer than a zip archive can hold (65,535 bytes)";
        return false;
    }
    if (comment.find(std::string("PK\x05\x06", 4)) != std::string::npos) {
        errmsg = "The comment holds the signature that ends a zip archive";
        return false;
    }
    comment_ = comment;
    d->dirty = true;
    return true;
}

}  // namespace zip
