#pragma once
// Plays sounds through ALSA's "default" device, which desktops route to
// PulseAudio or PipeWire, on a worker thread of its own.
//
// Play() only queues the samples. The worker opens the device for each sound
// and closes it after, so the program holds no device while silent and picks
// up one plugged in later. With no device, opening fails and the sound is
// dropped: silence, no message.
#include "platform/media/SoundOutput.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class AlsaSoundOutput : public SoundOutput {
public:
    explicit AlsaSoundOutput(std::string device = "default");
    // Stops a sound in progress, drops the queue and joins the worker.
    ~AlsaSoundOutput() override;

    AlsaSoundOutput(const AlsaSoundOutput&) = delete;
    AlsaSoundOutput& operator=(const AlsaSoundOutput&) = delete;

    void Play(const Sound& sound) override;

    // Waits until every queued sound has been played (or dropped for want of
    // a device); false when `timeout` passed first. Lets a caller finish a
    // sound before it ends the program.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

    // Sounds waiting beyond this are dropped: a burst of refused keys must
    // not queue up seconds of thuds.
    static constexpr size_t kMaxQueued = 3;

private:
    struct Pending {
        std::shared_ptr<const std::vector<std::int16_t>> samples;
        int channels;
        int sampleRate;
    };

    void Run();
    void playOne(const Pending& pending);

    std::string device_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Pending> queue_;
    bool playing_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace platform
