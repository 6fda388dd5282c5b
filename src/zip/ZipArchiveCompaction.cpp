// Removal, replacement, the archive comment, and compaction: members still
// listed slide down to one gapless run from offset 0.
#include <algorithm>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

namespace {

const char* const kBadSignature = "Invalid Local File Header signature (archive appears to be severely corrupted)";
const char* const kMismatch = "File Headers mismatch (archive appears to be severely corrupted)";

struct Member {
    std::int64_t offset = 0;
    std::string local;  // the 30-byte local header, as it is to be written
    std::uint16_t flagsAsRead = 0;
    bool changed = false;
    std::int64_t size = 0;
    std::vector<std::shared_ptr<ZipEntry>> records;
};

}  // namespace

bool ZipArchive::z_copy(std::int64_t from, std::int64_t to, std::int64_t count) {
    if (from == to) return true;
    ArchiveStream& s = *d->zipStream;
    const std::int64_t chunk = d->copyChunkSize > 0 ? std::max<std::int64_t>(d->copyChunkSize, 1 << 20) : 1 << 20;
    while (count > 0) {
        const std::int64_t n = std::min(count, chunk);
        s.SetPosition(from);
        const std::string bytes = s.Read(n);
        if (static_cast<std::int64_t>(bytes.size()) != n) return false;
        s.SetPosition(to);
        if (!s.Write(bytes)) return false;
        from += n;
        to += n;
        count -= n;
    }
    return true;
}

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
            return a->RecordUInt32(42) < b->RecordUInt32(42);
        });
        marked = false;
        d->dirty = true;

        // Every member is read and checked before the first byte moves, so a
        // damaged archive is left as it was.
        std::vector<Member> members;
        for (const auto& r : records) {
            const std::int64_t offset = r->RecordUInt32(42);
            if (!members.empty() && members.back().offset == offset) {
                members.back().records.push_back(r);
                continue;
            }
            Member m;
            m.offset = offset;
            m.records.push_back(r);
            s.SetPosition(offset);
            m.local = s.Read(30);
            if (m.local.size() != 30 || get32(m.local, 0) != kLocalSignature) {
                errmsg = kBadSignature;
                return false;
            }
            m.flagsAsRead = get16(m.local, 6);
            const std::string& rec = r->z_Header();
            if (m.flagsAsRead & kFlagDataDescriptor) {
                // Sizes and CRC-32 go into the local header; the descriptor
                // behind the data is dropped by the move.
                m.local.replace(14, 12, rec, 16, 12);
                put16(m.local, 6, m.flagsAsRead & ~kFlagDataDescriptor);
                m.changed = true;
            }
            m.size = 30 + get16(m.local, 26) + get16(m.local, 28) + static_cast<std::int64_t>(get32(m.local, 18));
            members.push_back(std::move(m));
        }
        for (std::size_t i = 0; i < members.size(); ++i) {
            Member& m = members[i];
            for (const auto& r : m.records) {
                const std::string& rec = r->z_Header();
                const std::uint16_t rf = get16(rec, 8);
                // A record of a member written with a descriptor carries the
                // flags the local header had; a fake duplicate adds bit 3 to them.
                const bool flagsAgree = rf == m.flagsAsRead || rf == (m.flagsAsRead | kFlagDataDescriptor);
                if (!flagsAgree || get16(m.local, 8) != get16(rec, 10) || get32(m.local, 14) != get32(rec, 16) ||
                    get32(m.local, 18) != get32(rec, 20) || get32(m.local, 22) != get32(rec, 24)) {
                    errmsg = kMismatch;
                    return false;
                }
            }
            // A member that runs into the next one or past the directory
            // would be cut or would overwrite bytes not yet moved.
            const std::int64_t limit = i + 1 < members.size() ? members[i + 1].offset : startOfDirInArchive;
            if (m.offset + m.size > limit || m.offset + m.size > s.Length()) {
                errmsg = "Members overlap or are cut short (archive appears to be severely corrupted)";
                return false;
            }
        }

        std::int64_t write = 0;
        for (Member& m : members) {
            if (m.offset != write || m.changed) {
                s.SetPosition(write);
                if (!s.Write(m.local) || !z_copy(m.offset + 30, write + 30, m.size - 30)) {
                    errmsg = "File write error (disk full?)";
                    return false;
                }
            }
            for (const auto& r : m.records) {
                std::string& rec = r->z_Header();
                put32(rec, 42, static_cast<std::uint32_t>(write));
                // The record keeps the local header's flags, so that it is
                // not taken for a fake duplicate once bit 3 left the header.
                if (m.changed && get16(rec, 8) == m.flagsAsRead) put16(rec, 8, m.flagsAsRead & ~kFlagDataDescriptor);
            }
            write += m.size;
        }
        startOfDirInArchive = write;
        return true;
    } catch (const std::exception&) {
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
    if (entry->Data() != d) throw platform::RuntimeException("entry of another archive");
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
    comment_ = comment;
    d->dirty = true;
    return true;
}

}  // namespace zip
