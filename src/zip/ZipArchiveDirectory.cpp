// The central directory of a writable archive: written behind the last
// member on Flush and Close, and the mark a caller can roll back to.
#include <unordered_map>
#include <unordered_set>

#include "platform/system/RuntimeExceptions.h"
#include "zip/ArchiveStream.h"
#include "zip/FailureDetail.h"
#include "zip/ZipArchive.h"
#include "zip/ZipEntry.h"
#include "zip/ZipExtraField.h"
#include "zip/ZipRecordBytes.h"

namespace zip {

using namespace record;

// Entries 1 to n in list order; with nothing paired away, these are the whole directory.
std::vector<std::shared_ptr<ZipEntry>> ZipArchive::z_allRecords() const {
    std::vector<std::shared_ptr<ZipEntry>> out(d->entries_1.begin() + 1, d->entries_1.end());
    if (d->pairedAway.empty()) return out;
    // A companion goes as long as its owner does; a "__MACOSX" folder record always.
    std::unordered_set<const ZipEntry*> ownedCompanions;
    // A companion still referenced by a listed entry is kept; one whose owner was removed is
    // dropped by keep.
    for (const auto& e : out)
        if (e && e->companionEntry()) ownedCompanions.insert(e->companionEntry().get());
    std::unordered_map<const ZipEntry*, std::size_t> position;
    // Entries added after the read have no position, so no paired record is placed in front of
    // them.
    for (std::size_t i = 0; i < d->recordsAsRead.size(); ++i) position[d->recordsAsRead[i].get()] = i;
    const auto keep = [&](const std::shared_ptr<ZipEntry>& r) {
        return !r->isAppleDoubleCompanion() || ownedCompanions.count(r.get()) != 0;
    };
    // Each record taken out goes back in front of the first entry that came
    // after it in the directory as read, so an unchanged archive is written
    // back as it was.
    std::vector<std::shared_ptr<ZipEntry>> merged;
    merged.reserve(out.size() + d->pairedAway.size());
    std::size_t h = 0;
    for (const auto& e : out) {
        const auto it = position.find(e.get());
        if (it != position.end()) {
            // pairedAway is walked in step with the entries, so it has to be ascending. For
            // example, paired positions 1 and 3 with entries read at 0, 2 and 4 give 0, 1, 2, 3,
            // 4.
            for (; h < d->pairedAway.size() && d->pairedAway[h] < it->second; ++h) {
                const auto& r = d->recordsAsRead[d->pairedAway[h]];
                if (keep(r)) merged.push_back(r);
            }
        }
        merged.push_back(e);
    }
    // Records taken out after the last read entry go at the end, and so do all of them when no
    // entry comes from the read directory.
    for (; h < d->pairedAway.size(); ++h) {
        const auto& r = d->recordsAsRead[d->pairedAway[h]];
        if (keep(r)) merged.push_back(r);
    }
    return merged;
}

bool ZipArchive::z_writeDirectory() {
    if (!d->dirty) return true;
    if (!writeMode) {
        // A read-only archive is never written, whatever changed in memory.
        errmsg = "Archive was opened read-only";
        return false;
    }
    try {
        // z_zip runs before the records are gathered, so whatever it adds is part of the
        // directory.
        if (d->EntryCount() == 0) z_zip(nullptr, 0, nullptr, 0, std::nullopt, "/", std::nullopt, nullptr);
        ArchiveStream& s = *d->zipStream;
        const std::vector<std::shared_ptr<ZipEntry>> records = z_allRecords();
        // The end record counts its records in 16 bits.
        if (static_cast<std::int64_t>(records.size()) > kMaxRecords) {
            errmsg = "A zip archive holds at most 65535 entries";
            return false;
        }
        std::string dir;
        for (const auto& e : records) {
            std::string& rec = e->z_Header();
            const std::string extraBytes = e->ExtraFieldInCentralDir()->AsData();
            // The stored extra length has to equal the current extra bytes already; a mismatch
            // stops before anything is written.
            if (get16(rec, centralHeaderOffsets::kExtraLength) != extraBytes.size()) {
                errmsg = "Internal error (extra field length mismatch)";
                return false;
            }
            // The name and comment lengths are rewritten from the encoded bytes appended after the
            // record, so each record matches what follows it.
            put16(rec, centralHeaderOffsets::kNameLength, static_cast<std::uint32_t>(e->z_origEncodedName().size()));
            put16(rec, centralHeaderOffsets::kExtraLength, static_cast<std::uint32_t>(extraBytes.size()));
            put16(rec, centralHeaderOffsets::kCommentLength,
                  static_cast<std::uint32_t>(e->z_origEncodedComment().size()));
            dir += rec;
            dir += e->z_origEncodedName();
            dir += extraBytes;
            dir += e->z_origEncodedComment();
        }
        // Offsets in the end record are 32-bit, so the directory has to end within kMaxOffset.
        if (startOfDirInArchive + static_cast<std::int64_t>(dir.size()) > kMaxOffset || comment_.size() > 0xFFFF) {
            errmsg = "Internal error (Exception in z_writeDirectory)";
            return false;
        }
        std::string end(endRecordOffsets::kFixedSize, '\0');
        put32(end, endRecordOffsets::kSignature, kEndSignature);
        // The archive is a single disk, so the count on this disk and the total are the same.
        put16(end, endRecordOffsets::kDiskRecords, static_cast<std::uint32_t>(records.size()));
        put16(end, endRecordOffsets::kRecords, static_cast<std::uint32_t>(records.size()));
        put32(end, endRecordOffsets::kDirectorySize, static_cast<std::uint32_t>(dir.size()));
        // The directory goes right behind the last member and overwrites whatever was there
        // before.
        put32(end, endRecordOffsets::kDirectoryOffset, static_cast<std::uint32_t>(startOfDirInArchive));
        put16(end, endRecordOffsets::kCommentLength, static_cast<std::uint32_t>(comment_.size()));
        dir += end;
        dir += comment_;
        // An archive that already ends with exactly this directory needs no
        // working copy at all: it is left as it is, to the byte and the inode.
        if (!s.hasChanges() && s.Length() == startOfDirInArchive + static_cast<std::int64_t>(dir.size())) {
            s.setPosition(startOfDirInArchive);
            if (s.Read(static_cast<std::int64_t>(dir.size())) == dir) {
                d->dirty = false;
                return true;
            }
        }
        if (!z_beginChange()) return false;
        s.setPosition(startOfDirInArchive);
        // setLength cuts off any longer old tail: a 300-byte directory replaced by a 250-byte one
        // leaves no 50 stray bytes.
        if (!s.Write(dir) || !s.setLength(s.Position())) {
            errmsg = "File write error (disk full?)";
            return false;
        }
        // dirty is cleared only after success, so a failed write is tried again by the next call.
        d->dirty = false;
        return true;
    } catch (const std::exception& e) {
        errorDetail_ = failureDetail("ZipArchive::z_writeDirectory", e);
        errmsg = "Internal error (Exception in z_writeDirectory)";
        return false;
    }
}

bool ZipArchive::Flush() {
    if (!writeMode) {
        z_noWriteMsg();
        return false;
    }
    if (!entriesRead) throw platform::RuntimeException("archive not open");
    // The directory goes into the working copy first, and z_commit only runs when that write
    // succeeded.
    return z_writeDirectory() && z_commit();
}

bool ZipArchive::z_beginChange() {
    if (d->zipStream->beginChange()) return true;
    errmsg =
        "The archive could not be prepared for the change (" + d->zipStream->lastErrorText() + "); it is unchanged";
    return false;
}

bool ZipArchive::z_commit() {
    // With no stream or no pending changes, there is nothing to save, and that counts as success.
    if (!d->zipStream || !d->zipStream->hasChanges()) return true;
    if (d->zipStream->commit()) return true;
    errmsg =
        "The archive could not be saved (" + d->zipStream->lastErrorText() + "); " + d->zipStream->whereTheArchiveIs();
    return false;
}

void ZipArchive::Mark() {
    markDirStart = startOfDirInArchive;
    markEntries = d->EntryCount();
    marked = true;
}

bool ZipArchive::Rollback() {
    // Rollback works only while the archive has not shrunk below the mark; Compact, RemoveEntry
    // and ReplaceEntry clear marked.
    if (marked && markDirStart <= startOfDirInArchive && markEntries <= d->EntryCount()) {
        startOfDirInArchive = markDirStart;
        // Entries added after Mark are dropped, and the next directory is written at the marked
        // start, over their members.
        d->entries_1.resize(static_cast<std::size_t>(markEntries) + 1);
        d->dirty = true;
        return true;
    }
    // After a failed rollback the mark is forgotten, so Mark must be called again.
    marked = false;
    return false;
}

}  // namespace zip
