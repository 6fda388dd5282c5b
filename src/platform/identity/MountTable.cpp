/*
 * Parses /proc/self/mountinfo text into a list of mounts in the order listed, dropping each mount
 * that a later line covers at or below its point. readSystem reads the whole file and hands it to
 * fromMountInfo. find and mountIdOf only scan the list that is kept, so a hidden mount is neither
 * found nor chosen.
 */
#include "platform/identity/MountTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/identity/VolumeList.h"
#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

namespace platform {

namespace {

std::string_view nextField(std::string_view line, size_t& pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
}

}  // namespace

bool MountTable::atOrUnder(std::string_view path, std::string_view point) {
    // The root point holds every absolute path.
    if (point == "/") return !path.empty() && path[0] == '/';
    if (path.size() < point.size() || path.compare(0, point.size(), point) != 0) return false;
    // The match must end at a component boundary: "/mnt/usb" holds "/mnt/usb/a" but not
    // "/mnt/usb2".
    return path.size() == point.size() || path[point.size()] == '/';
}

MountTable MountTable::fromMountInfo(std::string_view mountinfo) {
    MountTable table;
    size_t pos = 0;
    while (pos < mountinfo.size()) {
        size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos) end = mountinfo.size();
        const std::string_view line = mountinfo.substr(pos, end - pos);
        pos = end + 1;
        // id parent major:minor root mount-point options ...
        size_t at = 0;
        const std::string_view idText = nextField(line, at);
        // The parent mount's ID is not kept.
        nextField(line, at);
        const std::string_view deviceText = nextField(line, at);
        const std::string_view rootText = nextField(line, at);
        const std::string_view pointText = nextField(line, at);
        Mount m;
        const auto [rest, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), m.id);
        // The ID must fill its whole field and be non-zero, since mountIdOf returns 0 to mean that
        // no mount holds a path.
        if (ec != std::errc() || rest != idText.data() + idText.size() || m.id == 0) continue;
        m.device = std::string(deviceText);
        m.root = VolumeList::decodeOctalEscapes(rootText);
        m.point = VolumeList::decodeOctalEscapes(pointText);
        // A point that is not absolute could never match an absolute path in atOrUnder.
        if (m.point.empty() || m.point[0] != '/') continue;
        // A mount hides whatever was mounted at or below its point before it.
        std::erase_if(table.mounts_, [&](const Mount& earlier) { return atOrUnder(earlier.point, m.point); });
        table.mounts_.push_back(std::move(m));
    }
    return table;
}

MountTable MountTable::readSystem() {
    UniqueFd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string text;
    // Any read error gives an empty table, so mountIdOf then returns 0 for every path.
    if (readToEnd(fd.get(), text) != 0) return {};  // a table read in part could name the wrong mount
    return fromMountInfo(text);
}

const MountTable::Mount* MountTable::find(std::uint64_t id) const {
    for (const Mount& m : mounts_)
        if (m.id == id) return &m;
    return nullptr;
}

std::uint64_t MountTable::mountIdOf(std::string_view path) const {
    const Mount* best = nullptr;
    for (const Mount& m : mounts_)
        if (atOrUnder(path, m.point) && (!best || m.point.size() >= best->point.size())) best = &m;
    return best ? best->id : 0;
}

}  // namespace platform
