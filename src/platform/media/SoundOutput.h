#pragma once
// Where sounds go when played. The program plays through the desktop's audio
// output (AlsaSoundOutput); tests put a recorder in its place.
#include <memory>

namespace platform {

class Sound;

class SoundOutput {
public:
    virtual ~SoundOutput();

    // Starts `sound` and returns without waiting for it; must not block the
    // GUI thread, whatever state the audio device is in.
    virtual void Play(const Sound& sound) = 0;

    // The output Sound::Play uses: the one set last, else a shared
    // AlsaSoundOutput on the "default" device made on first use.
    static std::shared_ptr<SoundOutput> current();

    // Replaces the current output and gives back the one it replaces (which
    // may be null when the default was never made); null goes back to the default.
    static std::shared_ptr<SoundOutput> setCurrent(std::shared_ptr<SoundOutput> output);
};

}  // namespace platform
