/*
 * Reads a folder by calling getdents64 straight into one buffer and stepping through the kernel's
 * records one by one, skipping "." and "..". start() resets the position and error, and next()
 * refills the buffer through fill() whenever it is used up.
 */
#include "platform/walking/FolderReader.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The record getdents64 writes; glibc declares no type for it.
struct KernelRecord {
    // The layout must match the kernel's record. `length` is the whole record's size, which next()
    // adds to reach the following record.
    ino64_t inode;
    off64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

}  // namespace

FolderReader::FolderReader(std::size_t bufferBytes) : buffer_(bufferBytes < 4096 ? 4096 : bufferBytes) {}

void FolderReader::start(int fd) {
    fd_ = fd;
    filled_ = at_ = 0;
    error_ = SystemError();
}

bool FolderReader::fill() {
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd_, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        // A failure other than an interrupt sets error_ and leaves the buffer empty. A count of
        // zero is the folder's end. Both return false.
        if (n < 0) error_ = errno;
        filled_ = n > 0 ? n : 0;
        at_ = 0;
        return n > 0;
    }
}

bool FolderReader::next(FolderRecord& record) {
    for (;;) {
        // Once error_ is set, this and every later call return false without reading again.
        if (at_ >= filled_ && (error_ || !fill())) return false;
        const auto* r = reinterpret_cast<const KernelRecord*>(buffer_.data() + at_);
        at_ += r->length;
        if (isDotOrDotDot(r->name)) continue;
        record.name = std::string_view(r->name, std::strlen(r->name));
        record.type = r->type;
        record.inode = static_cast<ino_t>(r->inode);
        return true;
    }
}

SystemError FolderReader::readNames(int fd, std::vector<std::string>& names) {
    FolderReader reader(16 * 1024);
    reader.start(fd);
    FolderRecord record;
    while (reader.next(record)) names.emplace_back(record.name);
    return reader.error();
}

}  // namespace platform
