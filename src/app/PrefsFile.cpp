/*
 * Reads, writes and patches the preferences file at one path. load opens the file with plain
 * system calls so it can refuse anything but a regular file, and read reduces its result to bytes
 * or nothing. write goes through QSaveFile, and migrate chains read, PrefsCodec::migrate and
 * write.
 */
#include "app/PrefsFile.h"

#include "app/PrefsCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

namespace app {

namespace {
QString qpath(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }
}  // namespace

bool PrefsFile::exists() const {
    QFileInfo fi(qpath(path_));
    // A link whose target is gone still counts as present here, though load reports it as Missing.
    return fi.exists() || fi.isSymLink();
}

PrefsFile::Loaded PrefsFile::load() const {
    Loaded out;
    // Non-blocking, so a FIFO put at the path cannot hang the start.
    platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // The status stays Missing, its default, with no bytes.
        if (errno == ENOENT) return out;
        out.status = Loaded::Status::Unreadable;
        out.reason = std::strerror(errno);
        return out;
    }
    struct stat st {};
    // The check is made on the open descriptor, so the object checked is the one that gets read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.status = Loaded::Status::Unreadable;
        out.reason = "not a regular file";
        return out;
    }
    out.bytes.resize(std::size_t(kMaxSize));
    const platform::FdTransfer got = platform::readFull(fd.get(), out.bytes.data(), out.bytes.size());
    if (!got.ok()) {
        out.status = Loaded::Status::Unreadable;
        out.reason = std::strerror(got.error);
        out.bytes.clear();
        return out;
    }
    out.bytes.resize(got.bytes);
    out.status = Loaded::Status::Ok;
    return out;
}

std::optional<std::string> PrefsFile::read() const {
    Loaded l = load();
    if (l.status != Loaded::Status::Ok) return std::nullopt;
    return std::move(l.bytes);
}

bool PrefsFile::write(const std::string& bytes) const {
    const QString p = qpath(path_);
    // A file we may not write is kept. QSaveFile asks with the real user's
    // rights, which are not ours when the process runs with fewer (or more).
    if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return false;
    QDir().mkpath(QFileInfo(p).absolutePath());
    QSaveFile f(p);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // On any failure, cancelWriting discards the unfinished copy and the old file stays as it was.
    if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        f.cancelWriting();
        return false;
    }
    if (f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool PrefsFile::migrate(const std::string& versionStamp) const {
    auto bytes = read();
    // An absent or unreadable file is never patched.
    if (!bytes) return false;
    auto patched = PrefsCodec::migrate(*bytes, versionStamp);
    if (!patched) return false;
    return write(*patched);
}

}  // namespace app
