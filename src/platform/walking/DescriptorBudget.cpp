#include "platform/walking/DescriptorBudget.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "platform/system/UniqueFd.h"
#include "platform/walking/FolderReader.h"

namespace platform {

namespace {

// The descriptors the process holds now, the one that counts them included.
long descriptorsInUse() {
    UniqueFd fds(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fds) return -1;
    FolderReader reader(4096);
    reader.start(fds.get());
    long count = 0;
    FolderRecord record;
    while (reader.next(record)) ++count;
    return count;
}

}  // namespace

long DescriptorBudget::spare(long unlimited) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unlimited;
    const long inUse = descriptorsInUse();
    // Not even the count could be opened: the process is at its limit.
    if (inUse < 0) return 0;
    // The count's own descriptor is free again once it returns.
    return std::max(0L, static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - inUse + 1);
}

int DescriptorBudget::forWalk(int most) {
    most = std::max(most, 2);
    const long spare = DescriptorBudget::spare(-1);
    if (spare < 0) return most;
    return static_cast<int>(std::clamp(spare / 4, 2L, static_cast<long>(most)));
}

bool DescriptorBudget::exhausted(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

bool DescriptorBudget::outOfDescriptors(int err) { return err == EMFILE || err == ENFILE; }

}  // namespace platform
