#pragma once
// Which output sounds go to: the one set last, else the one the program's
// maker makes on first use (the desktop's, set where the program starts), else
// none, and sounds are silent. Kept apart from the outputs, and making none of
// them itself, so that the desktop's output and a test's recorder both stand
// beside the choice between them, not above or below it.
#include <functional>
#include <memory>

namespace platform {

class SoundOutput;

class SoundOutputChoice {
public:
    // The output Sound::Play uses; null when there is none.
    static std::shared_ptr<SoundOutput> current();

    // Makes the output used when none is set, at first use.
    static void setMaker(std::function<std::shared_ptr<SoundOutput>()> maker);

    // Replaces the current output and gives back the one it replaces (which
    // may be null when the maker's was never made); null goes back to the maker's.
    static std::shared_ptr<SoundOutput> setCurrent(std::shared_ptr<SoundOutput> output);
};

}  // namespace platform
