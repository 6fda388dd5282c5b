#include "platform/identity/DescriptorPath.h"

#include "platform/identity/ItemIdentity.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::optional<std::string> pathOfDescriptor(int fd) {
    if (fd < 0) return std::nullopt;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size() || link[0] != '/') return std::nullopt;
    link.resize(static_cast<std::size_t>(n));
    // A deleted item is named with a suffix: its name leads elsewhere or nowhere.
    if (!ItemIdentity::ofPath(link.c_str()).sameItem(ItemIdentity::of(fd))) return std::nullopt;
    return link;
}

}  // namespace platform
