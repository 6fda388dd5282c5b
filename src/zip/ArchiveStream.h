#pragma once
// The open archive file: random access with 64-bit positions, little-endian
// integer reads, and a read-ahead buffer so that the many small record reads
// of a directory never turn into one system call each.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zip {

class ArchiveStream {
public:
    ArchiveStream() = default;
    ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Opens an existing regular file; for writing, never through a final link.
    bool OpenExisting(const std::string& path, bool writable);
    // Creates a new file; fails when anything exists at the path.
    bool Create(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int FileDescriptor() const { return fd_; }

    std::int64_t Length() const;
    std::int64_t Position() const { return pos_; }
    void SetPosition(std::int64_t pos) { pos_ = pos < 0 ? 0 : pos; }
    bool AtEnd() const { return pos_ >= Length(); }

    // Up to n bytes from the position; fewer at the end of the file.
    std::string Read(std::int64_t n);
    // Fills dst with up to n bytes; returns how many came.
    std::size_t ReadInto(void* dst, std::size_t n);
    // Integer reads: a read past the end gives 0 for the missing bytes.
    std::uint32_t ReadUInt32();
    std::uint16_t ReadUInt16();

    bool Write(const std::string& data);
    bool SetLength(std::int64_t length);

    // Reads the regular file open at `fd` through a duplicate of it (the
    // caller keeps its own): the very file the caller checked, never a
    // name that could have been replaced since.
    bool OpenDescriptor(int fd);

private:
    void dropBuffer();

    int fd_ = -1;
    bool writable_ = false;
    std::int64_t pos_ = 0;
    // Read-ahead window [bufStart_, bufStart_ + bufLen_).
    std::string buf_;
    std::int64_t bufStart_ = 0;
    std::size_t bufLen_ = 0;
};

} // namespace zip
