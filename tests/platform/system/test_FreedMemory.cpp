// What a big piece of work freed goes back to the system when asked, even
// when it was allocated and freed on another thread (as a folder's rows
// are) and the allocator cannot simply shrink its heap's end.
#include "platform/system/FreedMemory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

TEST(FreedMemory, SmallBlocksFreedOnAnotherThreadGoBack) {
    constexpr std::size_t kBlock = 200;
    constexpr std::size_t kBlocks = (96u << 20) / kBlock;
    std::unique_ptr<char[]> fence;
    double before = 0;
    // Many small blocks, as rows are, then one kept after them: the freed
    // ones lie below a live block, where no heap end can be cut off.
    std::thread([&] {
        std::vector<char*> blocks(kBlocks);
        for (char*& b : blocks) {
            b = static_cast<char*>(std::malloc(kBlock));
            for (std::size_t k = 0; k < kBlock; k += 64) b[k] = 1;
        }
        fence = std::make_unique<char[]>(kBlock);
        for (char* b : blocks) std::free(b);
    }).join();
    before = residentMiB();
    platform::giveBackFreedMemory();
    const double after = residentMiB();
    EXPECT_LT(after, before - 48) << "resident " << before << " MiB before, " << after << " MiB after";
}

}  // namespace
