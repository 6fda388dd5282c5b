#pragma once
// Which output sounds go to: the one set last, else a shared AlsaSoundOutput
// on the "default" device made on first use. Kept apart from the outputs, so
// that the desktop's output and a test's recorder both stand below the choice
// between them.
#include <memory>

namespace platform {

class SoundOutput;

class SoundOutputChoice {
public:
    // The output Sound::Play uses.
    static std::shared_ptr<SoundOutput> current();

    // Replaces the current output and gives back the one it replaces (which
    // may be null when the default was never made); null goes back to the default.
    static std::shared_ptr<SoundOutput> setCurrent(std::shared_ptr<SoundOutput> output);
};

}  // namespace platform
