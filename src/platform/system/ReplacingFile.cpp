#include "platform/system/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string temporaryNameFor(const std::string& name, unsigned attempt) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx%u.tmp", static_cast<unsigned long long>(rng()), attempt);
    // Dot-prefixed so listings and desktops treat it as hidden while it lives;
    // the name is cut so the whole stays within NAME_MAX.
    std::string base = name.size() > 200 ? name.substr(0, 200) : name;
    return "." + base + suffix;
}

} // namespace

ReplacingFile::ReplacingFile(int folderFd, std::string name, Mode mode)
    : folderFd_(folderFd), name_(std::move(name)), mode_(mode) {
    if (name_.empty() || name_ == "." || name_ == ".." || name_.find('/') != std::string::npos) {
        error_ = EINVAL;
        return;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameFor(name_, attempt);
        int fd = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_.reset(fd);
            tempName_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) discard();
}

void ReplacingFile::discard() {
    if (!fd_.valid()) return;
    fd_.reset();
    ::unlinkat(folderFd_, tempName_.c_str(), 0);
}

bool ReplacingFile::write(const void* data, std::size_t size) {
    if (!fd_.valid()) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_.get(), p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplacingFile::setMode(mode_t mode) {
    if (!fd_.valid()) return false;
    if (::fchmod(fd_.get(), mode) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool ReplacingFile::commit(bool sync) {
    if (!fd_.valid() || committed_) return false;
    if (sync && ::fsync(fd_.get()) != 0) {
        error_ = errno;
        return false;
    }
    const unsigned flags = mode_ == Mode::NoReplace ? RENAME_NOREPLACE : 0;
    if (::renameat2(folderFd_, tempName_.c_str(), folderFd_, name_.c_str(), flags) != 0) {
        error_ = errno;
        return false;
    }
    committed_ = true;
    fd_.reset();
    return true;
}

} // namespace platform
