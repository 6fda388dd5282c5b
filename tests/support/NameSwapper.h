#pragma once
// Swaps two names of a folder as fast as it can until it is destroyed, the
// way a hostile owner of the folder would while the program reads or changes
// one of the two items.
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class NameSwapper {
public:
    NameSwapper(int dirFd, std::string a, std::string b)
        : thread_([this, dirFd, a = std::move(a), b = std::move(b)] {
              while (!stop_.load(std::memory_order_relaxed))
                  ::renameat2(dirFd, a.c_str(), dirFd, b.c_str(), RENAME_EXCHANGE);
          }) {}
    ~NameSwapper() {
        stop_ = true;
        thread_.join();
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace testsupport
