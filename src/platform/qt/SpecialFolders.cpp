#include "platform/qt/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform {
namespace {
std::string fromQt(const QString& s) { return QFile::encodeName(s).toStdString(); }
} // namespace

std::string SpecialFolders::Home() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string SpecialFolders::Preferences() {
    // Only an absolute XDG_CONFIG_HOME counts; the base-directory rules say a
    // relative one is invalid and must be ignored.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
    return Home() + "/.config";
}

std::string SpecialFolders::Desktop() {
    return fromQt(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

std::string SpecialFolders::Downloads() {
    return fromQt(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

std::string SpecialFolders::Applications() { return "/usr/share/applications"; }

} // namespace platform
