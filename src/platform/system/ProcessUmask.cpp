#include "platform/system/ProcessUmask.h"

#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

mode_t processUmask() {
    // umask() can only be read by setting it, which races with other threads
    // creating files; the kernel shows it in the status file.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
                std::fclose(f);
                return static_cast<mode_t>(value & 0777);
            }
        }
        std::fclose(f);
    }
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    const mode_t value = ::umask(077);
    ::umask(value);
    return value;
}

}  // namespace platform
