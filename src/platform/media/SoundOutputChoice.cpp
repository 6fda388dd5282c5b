#include "platform/media/SoundOutputChoice.h"

#include "platform/media/AlsaSoundOutput.h"
#include "platform/media/SoundOutput.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
std::shared_ptr<SoundOutput> g_current;

}  // namespace

std::shared_ptr<SoundOutput> SoundOutputChoice::current() {
    std::lock_guard lock(g_lock);
    if (!g_current) g_current = std::make_shared<AlsaSoundOutput>();
    return g_current;
}

std::shared_ptr<SoundOutput> SoundOutputChoice::setCurrent(std::shared_ptr<SoundOutput> output) {
    std::lock_guard lock(g_lock);
    std::swap(g_current, output);
    return output;
}

}  // namespace platform
