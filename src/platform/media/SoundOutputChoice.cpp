/*
 * Holds the process-wide output choice under one mutex: an output set explicitly, else one the
 * maker makes lazily on the first call to current().
 */
#include "platform/media/SoundOutputChoice.h"

#include "platform/media/SoundOutput.h"

#include <mutex>

namespace platform {
namespace {

std::mutex g_lock;
std::shared_ptr<SoundOutput> g_current;
std::function<std::shared_ptr<SoundOutput>()> g_maker;

}  // namespace

std::shared_ptr<SoundOutput> SoundOutputChoice::current() {
    std::lock_guard lock(g_lock);
    // The maker runs under the lock; if it returns null, nothing is kept, and the maker is tried
    // again on the next call.
    if (!g_current && g_maker) g_current = g_maker();
    return g_current;
}

void SoundOutputChoice::setMaker(std::function<std::shared_ptr<SoundOutput>()> maker) {
    std::lock_guard lock(g_lock);
    g_maker = std::move(maker);
}

std::shared_ptr<SoundOutput> SoundOutputChoice::setCurrent(std::shared_ptr<SoundOutput> output) {
    std::lock_guard lock(g_lock);
    // After the swap, `output` holds the previous one; setting null makes the next current() call
    // the maker again.
    std::swap(g_current, output);
    return output;
}

}  // namespace platform
