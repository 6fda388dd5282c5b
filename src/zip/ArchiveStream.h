#pragma once
// The open archive file: random access with 64-bit positions, little-endian
// integer reads, and a read-ahead buffer so that the many small record reads
// of a directory never turn into one system call each.
//
// An archive is never changed in place. The first write makes a working copy
// beside the file (sharing its blocks where the file system can) and every
// change goes there; commit flushes it and renames it over the archive's
// name. Until then the file is exactly as it was, whatever stops the
// process, so a failed or interrupted change never costs the archive.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

namespace platform {
class ReplacingFile;
}

namespace zip {

class ArchiveStream {
public:
    ArchiveStream();
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Opens an existing regular file; for writing, never through a final link.
    bool openExisting(const std::string& path, bool writable);
    // Reads the regular file open at `fd` through a duplicate of it (the
    // caller keeps its own): the very file the caller checked, never a
    // name that could have been replaced since.
    bool openDescriptor(int fd);
    // Starts a new file; fails when anything exists at the path. The name
    // shows only at the first commit, with the whole archive behind it.
    bool Create(const std::string& path);
    // Changes not committed are dropped; the file stays as last committed.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // What reads and writes go to: the working copy once there is one.
    int fileDescriptor() const { return fd_; }
    // True for the archive's file and for its working copy, so that a walk
    // adding items never takes either of them in.
    bool isArchiveFile(dev_t device, ino_t inode) const;

    std::int64_t Length() const;
    std::int64_t Position() const { return pos_; }
    void setPosition(std::int64_t pos) { pos_ = pos < 0 ? 0 : pos; }

    // Up to n bytes from the position; fewer at the end of the file.
    std::string Read(std::int64_t n);
    // Fills dst with up to n bytes; returns how many came.
    std::size_t readInto(void* dst, std::size_t n);
    // Integer reads: a read past the end gives 0 for the missing bytes.
    std::uint32_t readUInt32();
    std::uint16_t readUInt16();

    // The first write or cut makes the working copy (beginChange).
    bool Write(const std::string& data);
    bool setLength(std::int64_t length);

    bool beginChange();
    bool hasChanges() const { return working_ != nullptr; }
    // The working copy becomes the archive's file: its data reaches the
    // disk, then it is renamed over the name (refused when the name no
    // longer holds the file that was opened). Later writes start a new copy.
    bool commit();

    // A second, empty working copy that is filled while the current content
    // is still read (compaction moves members, and a member may grow when a
    // shared header is split, so moving within one file could overwrite bytes
    // not yet read). adoptRewrite makes it the working copy.
    bool beginRewrite();
    bool writeRewrite(std::int64_t at, const std::string& data);
    // count bytes from the current content at `from` to the rewrite at `to`.
    bool copyToRewrite(std::int64_t from, std::int64_t to, std::int64_t count);
    void adoptRewrite();
    void discardRewrite();

    // Why the last change failed, and a sentence for messages.
    platform::SystemError LastError() const { return error_; }
    std::string lastErrorText() const;
    // After a failed commit, what became of the archive as it was before the
    // changes: as it was at its name, or, when the name no longer holds it,
    // where it went (its new name in the folder, elsewhere, or gone); for a
    // new archive, that it was not made.
    std::string whereTheArchiveIs() const;

private:
    bool openFolderOf(const std::string& path, bool forWriting);
    bool fail(platform::SystemError error);
    void dropBuffer();
    void useDescriptor(int fd);
    void removeLeftovers();

    platform::UniqueFd folder_;
    std::string name_;
    // The archive's file as last committed; invalid for a new archive not yet committed.
    platform::UniqueFd file_;
    dev_t fileDevice_ = 0;
    ino_t fileInode_ = 0;
    mode_t newFileMode_ = 0644;
    std::unique_ptr<platform::ReplacingFile> working_;
    std::unique_ptr<platform::ReplacingFile> rewrite_;
    platform::SystemError error_;

    int fd_ = -1;  // file_ or the working copy's descriptor
    mutable std::int64_t knownLength_ = -1;
    bool writable_ = false;
    std::int64_t pos_ = 0;
    // Read-ahead window [bufStart_, bufStart_ + bufLen_).
    std::unique_ptr<char[]> buf_;
    std::size_t bufCapacity_ = 0;
    std::int64_t bufStart_ = 0;
    std::size_t bufLen_ = 0;
};

}  // namespace zip
