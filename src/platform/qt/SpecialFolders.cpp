#include "platform/qt/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>

namespace platform {
namespace {
std::string fromQt(const QString& s) { return QFile::encodeName(s).toStdString(); }
}  // namespace

std::string SpecialFolders::home() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

std::string SpecialFolders::Preferences() {
    // Only an absolute XDG_CONFIG_HOME counts; the base-directory rules say a
    // relative one is invalid and must be ignored.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
    return home() + "/.config";
}

std::string SpecialFolders::Desktop() {
    // As the desktops find it: XDG_DESKTOP_DIR in the user-dirs file, a path
    // under $HOME or an absolute one, else ~/Desktop; whether it exists is
    // the caller's to see.
    std::ifstream dirs(Preferences() + "/user-dirs.dirs");
    const std::string key = "XDG_DESKTOP_DIR=\"";
    std::string found;
    for (std::string line; std::getline(dirs, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value;
        bool closed = false;
        for (std::size_t i = start + key.size(); i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) value += line[++i];
            else if (line[i] == '"') {
                closed = true;
                break;
            } else
                value += line[i];
        }
        if (!closed) continue;
        // The last line that names it counts, as when the shell reads the file.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) found = home() + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    while (found.size() > 1 && found.back() == '/') found.pop_back();
    return found.empty() ? home() + "/Desktop" : found;
}

std::string SpecialFolders::downloads() {
    return fromQt(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

std::string SpecialFolders::Applications() { return "/usr/share/applications"; }

}  // namespace platform
