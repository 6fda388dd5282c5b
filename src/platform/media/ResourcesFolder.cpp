#include "platform/media/ResourcesFolder.h"

#include "platform/system/PathKind.h"

#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_overrideLock;
std::string g_override;

// Lexical parent: the executable's folder comes from the kernel already
// resolved, so ".." tricks through symbolic links do not apply.
std::string parentOf(const std::string& folder) {
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

std::string join(const std::string& folder, const char* name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::vector<std::string> ResourcesFolder::candidates(const std::string& exeDir) {
    if (exeDir.empty()) return {};
    const std::string parent = parentOf(exeDir);
    return {join(parent, "Resources"), join(parent, "share/vantorel")};
}

std::string ResourcesFolder::find(const std::string& exeDir) {
    for (const auto& candidate : candidates(exeDir))
        if (isFolder(candidate)) return candidate;
    return {};
}

std::string ResourcesFolder::executableFolder() {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // An executable replaced while running reads back with " (deleted)" after
    // its name; the folder part is still the right one.
    const auto slash = buffer.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : buffer.substr(0, slash);
}

std::string ResourcesFolder::path() {
    {
        std::lock_guard lock(g_overrideLock);
        if (!g_override.empty()) return isFolder(g_override) ? g_override : std::string();
    }
    return find(executableFolder());
}

void ResourcesFolder::setOverride(std::string folder) {
    std::lock_guard lock(g_overrideLock);
    g_override = std::move(folder);
}

}  // namespace platform
