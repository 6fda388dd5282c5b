#pragma once
// Where sounds go when played. The program plays through the desktop's audio
// output (AlsaSoundOutput); tests put a recorder in its place
// (SoundOutputChoice).

namespace platform {

class Sound;

class SoundOutput {
public:
    virtual ~SoundOutput();

    // Starts `sound` and returns without waiting for it; must not block the
    // GUI thread, whatever state the audio device is in.
    virtual void Play(const Sound& sound) = 0;
};

}  // namespace platform
