#pragma once
// What a companion panel needs of the main window, which it never includes:
// the window it stands beside, the current item, whether a tree node is
// selected and the volumes the tree lists. Each panel is given one when it
// opens, so it reads these at the moment of each action.
#include "platform/identity/HeldItem.h"

#include <functional>
#include <memory>

class QMainWindow;

namespace platform {
class VolumeList;
}

namespace panels {

struct PanelHost {
    QMainWindow* window = nullptr;
    // The current item, held as its row found it: nothing until the first
    // press on a node, nor once the row no longer finds the item it showed.
    // Each call finds it anew; what a panel keeps, it keeps from this hold.
    std::function<platform::HeldItem()> currentItem;
    // Whether a node of the tree is selected.
    std::function<bool()> nodeSelected;
    // The volumes the tree lists: a volume is acted on by its entry here.
    std::function<std::shared_ptr<const platform::VolumeList>()> volumes;
    // The settings a panel obeys, read at each use: whether it may change
    // the item it shows ("Modifications allowed"), and whether the
    // information panel sums a folder's size ("Folder's size"). Unset, no.
    std::function<bool()> modificationsAllowed;
    std::function<bool()> folderSizes;
    // An item (not a volume) a panel changed through its hold, told once the
    // change is made, whatever the user has pressed since: the tree shows it.
    std::function<void(const platform::HeldItem& changed)> itemChanged;

    platform::HeldItem current() const { return currentItem ? currentItem() : platform::HeldItem(); }
    // What a panel shows as it opens: the current item while a node is
    // selected, else nothing.
    platform::HeldItem itemToShow() const {
        if (!nodeSelected || !nodeSelected()) return {};
        return current();
    }
    std::shared_ptr<const platform::VolumeList> volumeList() const { return volumes ? volumes() : nullptr; }
    bool mayModify() const { return modificationsAllowed && modificationsAllowed(); }
    bool sumsFolderSizes() const { return folderSizes && folderSizes(); }
    void changed(const platform::HeldItem& item) const {
        if (itemChanged) itemChanged(item);
    }
};

}  // namespace panels
