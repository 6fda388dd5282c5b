/*
 * Loads each packaged picture from the resources folder on demand and keeps it in a file-level
 * holder. Every accessor passes its own holder to load, which returns the held picture or tries to
 * open the file. When a holder has a mask accessor, load calls it on the first successful open, so
 * the mask goes through its own holder and is held as well. forgetPictures empties every holder
 * listed in kAll.
 */
#include "app/Pictures.h"

#include "platform/media/ResourcesFolder.h"

#include <string>

namespace app {

namespace res {
namespace {

// One picture's file name, the accessor of its mask (nullptr when it has none), whether it is
// drawn transparent, and the picture once loaded.
struct Holder {
    const char* file;
    PicturePtr (*mask)();
    bool transparent;
    PicturePtr held;
};

PicturePtr load(Holder& h) {
    if (h.held) return h.held;
    const std::string folder = platform::ResourcesFolder::path();
    // An empty folder path gives nullptr without touching held, so a later call tries again.
    if (folder.empty()) return nullptr;
    // The runtime this program was first written for raised a nil-object
    // failure when it could not name a child item. Here the child is the
    // folder plus a fixed plain file name, which can always be formed, so
    // that failure cannot arise: a missing file is simply "no picture".
    h.held = platform::Picture::Open(folder + "/" + h.file);
    // A failed open leaves held empty, which is what makes the next call read the file again.
    if (h.held) {
        if (h.mask) {
            // A missing mask leaves the picture drawn without one.
            const PicturePtr mask = h.mask();
            // The mask's own holder keeps it. A later LumenoMask call, for instance, returns the
            // same object without reading the file again.
            h.held->applyMask(mask.get());
        }
        // Only the Folder, HardDisk and Prog holders set this flag.
        if (h.transparent) h.held->setTransparent(1);
    }
    return h.held;
}

// Each holder starts empty. An owner names its mask by accessor, not by holder, so the holders do
// not depend on each other's order here.
Holder gLumeno{"Lumeno.png", &LumenoMask, false, nullptr};
Holder gLumenoMask{"LumenoMask.png", nullptr, false, nullptr};
Holder gDocument{"Document.png", nullptr, false, nullptr};
Holder gEjectIcn{"EjectIcn.png", nullptr, false, nullptr};
Holder gFolder{"Folder.png", nullptr, true, nullptr};
Holder gHardDisk{"HardDisk.png", nullptr, true, nullptr};
Holder gHexaPict{"HexaPict.png", &HexaPictMask, false, nullptr};
Holder gHexaPictMask{"HexaPictMask.png", nullptr, false, nullptr};
Holder gInfosPict{"InfosPict.png", &InfosPictMask, false, nullptr};
Holder gInfosPictMask{"InfosPictMask.png", nullptr, false, nullptr};
Holder gOpenPict{"OpenPict.png", &OpenPictMask, false, nullptr};
Holder gOpenPictMask{"OpenPictMask.png", nullptr, false, nullptr};
Holder gKWM{"KWM.png", nullptr, false, nullptr};
Holder gPrefsPict{"PrefsPict.png", &PrefsPictMask, false, nullptr};
Holder gPrefsPictMask{"PrefsPictMask.png", nullptr, false, nullptr};
Holder gProg{"Prog.png", nullptr, true, nullptr};
Holder gForgemark{"Forgemark.png", &ForgemarkMask, false, nullptr};
Holder gForgemarkMask{"ForgemarkMask.png", nullptr, false, nullptr};
Holder gUpdate{"Update.png", &UpdateMask, false, nullptr};
Holder gUpdateMask{"UpdateMask.png", nullptr, false, nullptr};
Holder gDelPIct{"DelPict.png", &DelPIctMask, false, nullptr};
Holder gDelPIctMask{"DelPictMask.png", nullptr, false, nullptr};
Holder gSpotlight{"Spotlight.png", &Spotlight_Mask, false, nullptr};
Holder gSpotlight_Mask{"Spotlight_Mask.png", nullptr, false, nullptr};
Holder gSearch{"Search.png", &Search_Mask, false, nullptr};
Holder gSearch_Mask{"Search_Mask.png", nullptr, false, nullptr};
Holder gClock{"Clock.png", &Clock_Mask, false, nullptr};
Holder gClock_Mask{"Clock_Mask.png", nullptr, false, nullptr};

// All 28 holders. forgetPictures reaches only the holders listed here, so a holder added above
// must also be listed here to be emptied.
Holder* const kAll[] = {
    &gLumeno,        &gLumenoMask, &gDocument,       &gEjectIcn,      &gFolder,       &gHardDisk,   &gHexaPict,
    &gHexaPictMask,  &gInfosPict,  &gInfosPictMask,  &gOpenPict,      &gOpenPictMask, &gKWM,        &gPrefsPict,
    &gPrefsPictMask, &gProg,       &gForgemark,      &gForgemarkMask, &gUpdate,       &gUpdateMask, &gDelPIct,
    &gDelPIctMask,   &gSpotlight,  &gSpotlight_Mask, &gSearch,        &gSearch_Mask,  &gClock,      &gClock_Mask,
};

}  // namespace

PicturePtr Lumeno() { return load(gLumeno); }
PicturePtr LumenoMask() { return load(gLumenoMask); }
PicturePtr Document() { return load(gDocument); }
PicturePtr EjectIcn() { return load(gEjectIcn); }
PicturePtr Folder() { return load(gFolder); }
PicturePtr HardDisk() { return load(gHardDisk); }
PicturePtr HexaPict() { return load(gHexaPict); }
PicturePtr HexaPictMask() { return load(gHexaPictMask); }
PicturePtr InfosPict() { return load(gInfosPict); }
PicturePtr InfosPictMask() { return load(gInfosPictMask); }
PicturePtr OpenPict() { return load(gOpenPict); }
PicturePtr OpenPictMask() { return load(gOpenPictMask); }
PicturePtr KWM() { return load(gKWM); }
PicturePtr PrefsPict() { return load(gPrefsPict); }
PicturePtr PrefsPictMask() { return load(gPrefsPictMask); }
PicturePtr Prog() { return load(gProg); }
PicturePtr Forgemark() { return load(gForgemark); }
PicturePtr ForgemarkMask() { return load(gForgemarkMask); }
PicturePtr Update() { return load(gUpdate); }
PicturePtr UpdateMask() { return load(gUpdateMask); }
PicturePtr DelPIct() { return load(gDelPIct); }
PicturePtr DelPIctMask() { return load(gDelPIctMask); }
PicturePtr Spotlight() { return load(gSpotlight); }
PicturePtr Spotlight_Mask() { return load(gSpotlight_Mask); }
PicturePtr Search() { return load(gSearch); }
PicturePtr Search_Mask() { return load(gSearch_Mask); }
PicturePtr Clock() { return load(gClock); }
PicturePtr Clock_Mask() { return load(gClock_Mask); }

void forgetPictures() {
    // Resetting held drops only the holder's share. Callers that still hold a picture keep it
    // alive, and the next accessor call reads the file afresh.
    for (Holder* h : kAll) h->held.reset();
}

}  // namespace res

}  // namespace app
