#pragma once
// What the information panel needs to know of the main window, which it
// never includes: the current item and whether a tree node is selected.
// The main window installs itself; the panel tells it what happened
// through signals (closed, saved).
#include <memory>
#include <optional>

#include "platform/system/FolderItem.h"

class QWidget;

namespace platform {
class VolumeList;
}

namespace info {

class InfosHost {
public:
    virtual ~InfosHost() = default;
    // MainWindow.MyFolderItem.
    virtual std::optional<platform::FolderItem> currentItem() const = 0;
    // MainWindow.MyTreeList.SelectedIndex > -1.
    virtual bool hasSelectedNode() const = 0;
    // The main window, beside which the panel stands.
    virtual QWidget* hostWindow() const = 0;
    // The volumes the tree lists: a volume is acted on by its entry here.
    virtual std::shared_ptr<const platform::VolumeList> volumes() const = 0;
};

// The host in use (nullptr before the main window exists).
InfosHost* infosHost();
void setInfosHost(InfosHost* host);

}  // namespace info
