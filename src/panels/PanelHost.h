#pragma once
// What a companion panel needs of the main window, which it never includes:
// the window it stands beside, the current item, whether a tree node is
// selected and the volumes the tree lists. Each panel is given one when it
// opens, so it reads these at the moment of each action.
#include "platform/system/FolderItem.h"

#include <functional>
#include <memory>
#include <optional>

class QMainWindow;

namespace platform {
class VolumeList;
}

namespace panels {

struct PanelHost {
    QMainWindow* window = nullptr;
    // The current item (nothing until the first press on a node).
    std::function<std::optional<platform::FolderItem>()> currentItem;
    // Whether a node of the tree is selected.
    std::function<bool()> nodeSelected;
    // The volumes the tree lists: a volume is acted on by its entry here.
    std::function<std::shared_ptr<const platform::VolumeList>()> volumes;

    std::optional<platform::FolderItem> current() const { return currentItem ? currentItem() : std::nullopt; }
    // What a panel shows as it opens: the current item while a node is
    // selected, else nothing.
    std::optional<platform::FolderItem> itemToShow() const {
        if (!nodeSelected || !nodeSelected()) return std::nullopt;
        return current();
    }
    std::shared_ptr<const platform::VolumeList> volumeList() const { return volumes ? volumes() : nullptr; }
};

}  // namespace panels
