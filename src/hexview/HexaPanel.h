#pragma once
// What the main window needs of either presentation of the hexadecimal
// view, and what the view needs of the main window, without the view ever
// knowing the main window's class.
#include "hexview/HexaWindow.h"
#include "platform/system/FolderItem.h"

#include <functional>
#include <optional>

class QMainWindow;

struct HexaHost {
    QMainWindow* window = nullptr;
    // The item to show on opening: the current item while a tree node is
    // selected, else nothing.
    std::function<std::optional<platform::FolderItem>()> itemToShow;
};

class HexaPanel {
public:
    virtual ~HexaPanel() = default;
    virtual HexaWindow* content() = 0;
    HexaView& view() { return content()->view(); }
    void DisplayHexa(const platform::FolderItem* item) { view().DisplayHexa(item); }
    void ClearDisplay() { view().ClearDisplay(); }
    // Closes and destroys the view; its close handling has run on return.
    virtual void Close() = 0;

protected:
    // What every opening and closing does, in both presentations.
    static void showItemOnOpen(HexaWindow* w, const HexaHost& host);
    static void resetMenuOnClose();
};
