#include "platform/qt/Launcher.h"

#include "platform/qt/DisplayText.h"
#include "platform/qt/SpecialFolders.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include "platform/programs/HandOffCheck.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool endsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isDesktopEntry(const std::string& path) { return endsWith(path, ".desktop"); }

class DesktopLauncher final : public Launcher {
public:
    bool startDetached(const std::vector<std::string>& argv) override {
        if (argv.empty()) return false;
        QStringList args;
        for (std::size_t i = 1; i < argv.size(); ++i) args << QFile::decodeName(QByteArray::fromStdString(argv[i]));
        // Applications start in the user's home folder, as from the desktop's
        // menus, rather than wherever this program was started.
        const QString home = QFile::decodeName(QByteArray::fromStdString(SpecialFolders::home()));
        return QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(argv[0])), args, home);
    }
};

DesktopLauncher g_desktop;
Launcher* g_current = &g_desktop;

}  // namespace

Launcher& launcher() { return *g_current; }
void setLauncher(Launcher* l) { g_current = l ? l : &g_desktop; }

bool isLaunchable(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (isDesktopEntry(path)) return true;
    return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool isLaunchable(int folderFd, const std::string& name) {
    struct stat st {};
    if (name.empty() || ::fstatat(folderFd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    if (isDesktopEntry(name)) return true;
    return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

namespace {

// The program is started by its path, looked up again by the kernel or the
// desktop's launcher, and what it does is what the file says when it starts:
// neither may be another user's to change.
HandOffCheck::Answer handOffOf(const std::string& path) {
    return HandOffCheck::check(path, -1, HandOffCheck::Reach::WayAndItem);
}

std::vector<std::string> commandFor(const std::string& path) {
    if (isDesktopEntry(path)) return {"gio", "launch", path};
    return {path};
}

// Why `path` is not started, as the window says why an item is not opened.
QString refusal(const std::string& path, const HandOffCheck::Answer& answer) {
    using Verdict = HandOffCheck::Verdict;
    const QString shown = QString::fromUtf8("\u201c%1\u201d was not started: ").arg(displayText(path));
    switch (answer.verdict) {
    case Verdict::Safe: break;
    case Verdict::OtherItem: return shown + "it no longer leads to the program it led to.";
    case Verdict::ChangeableByOthers:
        return shown + QString::fromUtf8(
                           "the folder \u201c%1\u201d on its way can be changed by another user, who could make "
                           "it lead to another program.")
                           .arg(displayText(answer.place));
    case Verdict::ItemChangeableByOthers:
        if (answer.place == path)
            return shown + "it can be changed by another user, who could make it do something else.";
        return shown + QString::fromUtf8(
                           "\u201c%1\u201d, where it leads, can be changed by another user, who could "
                           "make it do something else.")
                           .arg(displayText(answer.place));
    case Verdict::Unreadable:
        return shown +
               QString("its way cannot be checked (%1).").arg(QString::fromLocal8Bit(std::strerror(answer.error)));
    }
    return {};
}

}  // namespace

std::optional<std::vector<std::string>> launchCommandFor(const std::string& path) {
    if (!isLaunchable(path) || !handOffOf(path).safe()) return std::nullopt;
    return commandFor(path);
}

namespace {
// The "Name" key of the "[Desktop Entry]" group. The file is opened without
// blocking and read only when it is a regular file, and only its head: a
// desktop entry is small, and a FIFO or a huge file must not hang the sheet.
std::string desktopEntryName(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return {};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string text(64 * 1024, '\0');
    text.resize(platform::readFull(fd.get(), text.data(), text.size()).bytes);
    bool inEntry = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.substr(0, 4) != "Name") continue;
        std::string_view rest = line.substr(4);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty() || rest.front() != '=') continue;  // "Name[fr]=" and the like
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        return std::string(rest);
    }
    return {};
}
}  // namespace

std::string applicationDisplayName(const std::string& path) {
    if (path.empty()) return {};
    if (isDesktopEntry(path)) {
        std::string n = desktopEntryName(path);
        if (!n.empty()) return n;
    }
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (isDesktopEntry(name) && name.size() > 8) name.resize(name.size() - 8);
    return name;
}

QString launchApplication(const std::string& path) {
    if (!isLaunchable(path)) return {};
    const HandOffCheck::Answer handOff = handOffOf(path);
    // Gone since it was found launchable: as a program already gone, nothing is said.
    if (handOff.verdict == HandOffCheck::Verdict::Unreadable && handOff.error == ENOENT) return {};
    if (!handOff.safe()) return refusal(path, handOff);
    launcher().startDetached(commandFor(path));
    return {};
}

}  // namespace platform
