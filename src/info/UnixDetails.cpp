/*
 * Builds the Unix details text of an item from its hold alone. A stat on the hold picks the kind.
 * A volume mounted at the held descriptor gets its description reformatted into key : value lines,
 * and special kinds get fixed words. Any other item has its content piped to `file -b -` from a
 * descriptor the hold opens. The two reformatters are plain string splitters that end lines with
 * carriage returns.
 */
#include "info/UnixDetails.h"

#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "platform/programs/CommandRunner.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include "platform/identity/VolumeList.h"
#include "platform/queries/VolumeDescription.h"

namespace info {

namespace {
// Strips leading spaces and tabs only; an all-blank line becomes empty.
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
        // Only the first colon splits: "  Size:  10 Kb" becomes "Size : 10 Kb" plus CR, and a
        // value that holds colons keeps them.
        if (colon != std::string::npos) out += line.substr(0, colon) + " : " + ltrim(line.substr(colon + 1)) + "\r";
        else
            out += line;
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
        // For "ELF, stripped" the loop emits "ELF" plus CR, then the tail "stripped" without a
        // line end; an input with no ", " comes back unchanged.
        out += typeDescription.substr(start, at - start) + "\r";
        start = at + 2;
    }
}

std::string UnixDetails::describe(const platform::HeldItem& item, const platform::VolumeList& volumes) {
    struct stat st {};
    // A failed stat gives an empty text, as does a failed open further down.
    if (!item.status(st)) return {};
    if (const platform::Volume* v = volumes.findMountedAt(item.descriptor()))
        return reformatVolume(platform::VolumeDescription::describe(*v));
    // What `file -b` says of the kinds it does not read.
    auto special = [&st](const char* kind) {
        return std::string(kind) + " (" + std::to_string(major(st.st_rdev)) + "/" + std::to_string(minor(st.st_rdev)) +
               ")";
    };
    if (S_ISDIR(st.st_mode)) return "directory";
    if (S_ISFIFO(st.st_mode)) return "fifo (named pipe)";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISCHR(st.st_mode)) return special("character special");
    if (S_ISBLK(st.st_mode)) return special("block special");
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        // Reads the link through the held descriptor with an empty path; on failure the target is
        // empty and the text ends after "to ".
        const ssize_t n = ::readlinkat(item.descriptor(), "", target.data(), target.size());
        target.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return "symbolic link to " + target;
    }
    platform::SystemError err;
    platform::UniqueFd fd = item.open(err);
    if (!fd) return {};
    platform::CommandRunner::Options o;
    o.lineEnds = platform::CommandRunner::LineEnds::CarriageReturn;
    o.timeout = std::chrono::seconds(10);
    o.inputFd = fd.get();
    // The held file's own content, as `file` reads its input: no name of it
    // is looked up again.
    auto r = platform::CommandRunner::run({"file", "-b", "-"}, o);
    // What `file` tells of a named file's mode and not of its input.
    std::string mode;
    // With the setuid and sticky bits set, "setuid, sticky " comes before `file`'s words, and
    // reformatFile then puts each on its own line.
    for (const auto& [bit, word] : {std::pair{S_ISUID, "setuid"}, {S_ISGID, "setgid"}, {S_ISVTX, "sticky"}})
        if (st.st_mode & bit) mode += (mode.empty() ? "" : ", ") + std::string(word);
    return reformatFile((mode.empty() ? "" : mode + " ") + r.output);
}

}  // namespace info
