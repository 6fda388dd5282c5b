#pragma once
// The program's packaged pictures, one accessor each, named after the item.
//
// A picture is read from the resources folder at its first use and then held
// for the run: every caller gets the same object. A picture that could not be
// read is read again at the next call, until a read succeeds. A masked
// picture's first load also loads (and holds) its mask; a mask asked for on
// its own does not load its owner. Three pictures (Folder, HardDisk, Prog)
// come back with white drawn as transparent. nullptr means "no picture": the
// caller shows none. GUI thread only.
#include "platform/media/Picture.h"

#include <memory>

namespace app {

namespace res {

using PicturePtr = std::shared_ptr<platform::Picture>;

PicturePtr Lumeno();
PicturePtr LumenoMask();
PicturePtr Document();
PicturePtr EjectIcn();
PicturePtr Folder();
PicturePtr HardDisk();
PicturePtr HexaPict();
PicturePtr HexaPictMask();
PicturePtr InfosPict();
PicturePtr InfosPictMask();
PicturePtr OpenPict();
PicturePtr OpenPictMask();
PicturePtr KWM();
PicturePtr PrefsPict();
PicturePtr PrefsPictMask();
PicturePtr Prog();
PicturePtr Forgemark();
PicturePtr ForgemarkMask();
PicturePtr Update();
PicturePtr UpdateMask();
// Spelled with a capital I like the toolbar code that uses it; the files are
// "DelPict.png" and "DelPictMask.png".
PicturePtr DelPIct();
PicturePtr DelPIctMask();
PicturePtr Spotlight();
PicturePtr Spotlight_Mask();
PicturePtr Search();
PicturePtr Search_Mask();
PicturePtr Clock();
PicturePtr Clock_Mask();

// Empties every holder, as at start. For tests, which load pictures from
// folders of their own.
void forgetPictures();

}  // namespace res

}  // namespace app
