#pragma once
// The program's two packaged sounds, one accessor each.
//
// Each sound file is tried once per run, at the sound's first use: a sound
// that could not be read stays missing (nullptr) until the program ends, even
// if the file appears later. GUI thread only.
#include "platform/media/Sound.h"

#include <memory>

namespace app {

namespace res {

using SoundPtr = std::shared_ptr<platform::Sound>;

SoundPtr Submarine();
SoundPtr Basso();

// Lets go of the held sounds once the event loop has ended; later calls
// answer nullptr without reading the files again.
void releaseSounds();

// Back to the state at start: nothing held, nothing tried. For tests.
void forgetSounds();

}  // namespace res

}  // namespace app
