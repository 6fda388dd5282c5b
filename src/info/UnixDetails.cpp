#include "info/UnixDetails.h"

#include "platform/system/CommandRunner.h"
#include "platform/system/FolderItem.h"
#include "platform/system/VolumeDescription.h"
#include "platform/system/VolumeList.h"

namespace info {

namespace {
std::string ltrim(const std::string& s) {
    size_t i = s.find_first_not_of(" \t");
    return i == std::string::npos ? std::string() : s.substr(i);
}
}  // namespace

std::string UnixDetails::reformatVolume(const std::string& description) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t cr = description.find('\r', start);
        std::string line = ltrim(description.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
        size_t colon = line.find(':');
        if (colon != std::string::npos) out += line.substr(0, colon) + " : " + ltrim(line.substr(colon + 1)) + "\r";
        else out += line;
        if (cr == std::string::npos) break;
        start = cr + 1;
    }
    return out;
}

std::string UnixDetails::reformatFile(const std::string& typeDescription) {
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t at = typeDescription.find(", ", start);
        if (at == std::string::npos) {
            out += typeDescription.substr(start);
            return out;
        }
        out += typeDescription.substr(start, at - start) + "\r";
        start = at + 2;
    }
}

std::string UnixDetails::describe(const platform::FolderItem& item, const platform::VolumeList& volumes) {
    if (item.isNull()) return {};
    if (const platform::Volume* v = volumes.findByMountPoint(item.path()))
        return reformatVolume(platform::VolumeDescription::describe(*v));
    platform::CommandRunner::Options o;
    o.lineEnds = platform::CommandRunner::LineEnds::CarriageReturn;
    o.timeout = std::chrono::seconds(10);
    // The item's path goes to `file` as one argument after "--": no shell
    // ever reads it.
    auto r = platform::CommandRunner::run({"file", "-b", "--", item.path()}, o);
    return reformatFile(r.output);
}

}  // namespace info
