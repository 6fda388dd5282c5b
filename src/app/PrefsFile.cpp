#include "app/PrefsFile.h"

#include "app/PrefsCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
QString qpath(const std::string& p) { return QFile::decodeName(QByteArray::fromStdString(p)); }
} // namespace

bool PrefsFile::exists() const {
    QFileInfo fi(qpath(path_));
    return fi.exists() || fi.isSymLink();
}

std::optional<std::string> PrefsFile::read() const {
    QFile f(qpath(path_));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.read(kMaxSize);
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes.toStdString();
}

bool PrefsFile::write(const std::string& bytes) const {
    const QString p = qpath(path_);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QSaveFile f(p);
    if (!f.open(QIODevice::WriteOnly)) return false;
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

bool PrefsFile::migrate(const std::string& stamp) const {
    auto bytes = read();
    if (!bytes) return false;
    auto patched = PrefsCodec::migrate(*bytes, stamp);
    if (!patched) return false;
    return write(*patched);
}
