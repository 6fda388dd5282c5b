#include "platform/media/AlsaSoundOutput.h"

#include "platform/media/Sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

// ALSA writes its failures to stderr by default; a machine without audio
// would print them at every sound. No device is an ordinary state here.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsaErrors); });
}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

}  // namespace

AlsaSoundOutput::AlsaSoundOutput(std::string device) : device_(std::move(device)) {
    silenceAlsaOnce();
    worker_ = std::thread([this] { Run(); });
}

AlsaSoundOutput::~AlsaSoundOutput() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

void AlsaSoundOutput::Play(const Sound& sound) {
    {
        std::lock_guard lock(lock_);
        if (stopping_ || queue_.size() >= kMaxQueued) return;
        queue_.push_back({sound.samples(), sound.channels(), sound.sampleRate()});
    }
    wake_.notify_one();
}

bool AlsaSoundOutput::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    return idle_.wait_for(lock, timeout, [this] { return stopping_ || (queue_.empty() && !playing_); });
}

void AlsaSoundOutput::Run() {
    for (;;) {
        Pending next;
        {
            std::unique_lock lock(lock_);
            playing_ = false;
            if (queue_.empty()) idle_.notify_all();
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) break;
            next = std::move(queue_.front());
            queue_.pop_front();
            playing_ = true;
        }
        playOne(next);
    }
    idle_.notify_all();
}

void AlsaSoundOutput::playOne(const Pending& pending) {
    if (!pending.samples || pending.samples->empty()) return;
    snd_pcm_t* raw = nullptr;
    // Opened non-blocking: a device held by another program must not park
    // the worker (and with it the program's exit) inside open.
    if (snd_pcm_open(&raw, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0 || raw == nullptr) return;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(raw);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0) return;
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(pending.channels), static_cast<unsigned>(pending.sampleRate),
                           1 /* resample when the device needs it */, 100000 /* us of latency */) < 0)
        return;

    const std::int16_t* data = pending.samples->data();
    const snd_pcm_uframes_t total = pending.samples->size() / static_cast<size_t>(pending.channels);
    // Short slices, so that closing the program is not held up by a sound.
    const snd_pcm_uframes_t slice =
        std::max<snd_pcm_uframes_t>(1, static_cast<snd_pcm_uframes_t>(pending.sampleRate) / 20);
    snd_pcm_uframes_t done = 0;
    while (done < total) {
        {
            std::lock_guard lock(lock_);
            if (stopping_) {
                snd_pcm_drop(pcm.get());
                return;
            }
        }
        const snd_pcm_uframes_t count = std::min(slice, total - done);
        snd_pcm_sframes_t written =
            snd_pcm_writei(pcm.get(), data + done * static_cast<size_t>(pending.channels), count);
        if (written < 0) written = snd_pcm_recover(pcm.get(), static_cast<int>(written), 1);
        if (written < 0) return;  // the device went away: the rest of this sound is lost, not retried
        done += static_cast<snd_pcm_uframes_t>(written);
    }
    snd_pcm_drain(pcm.get());
}

}  // namespace platform
