#include "app/Sounds.h"

#include "platform/media/ResourcesFolder.h"

#include <string>

namespace app {

namespace res {
namespace {

struct Holder {
    const char* file;
    bool tried;
    SoundPtr held;
};

Holder gSubmarine{"Submarine.aiff", false, nullptr};
Holder gBasso{"Basso.aiff", false, nullptr};

SoundPtr load(Holder& h) {
    if (h.tried) return h.held;
    // Marked first, so a failure below is never retried.
    h.tried = true;
    const std::string folder = platform::ResourcesFolder::path();
    // As for pictures, the child is the folder plus a fixed file name, so the
    // old runtime's nil-object failure for an unnamable child cannot arise.
    if (!folder.empty()) h.held = platform::Sound::Open(folder + "/" + h.file);
    return h.held;
}

}  // namespace

SoundPtr Submarine() { return load(gSubmarine); }
SoundPtr Basso() { return load(gBasso); }

void releaseSounds() {
    gSubmarine.held.reset();
    gBasso.held.reset();
}

void forgetSounds() {
    for (Holder* h : {&gSubmarine, &gBasso}) {
        h->tried = false;
        h->held.reset();
    }
}

}  // namespace res

}  // namespace app
