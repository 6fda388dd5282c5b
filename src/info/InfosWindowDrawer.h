#pragma once
// The information panel as a drawer: a dock on the main window's left,
// neither movable nor floatable. The main window grows by its width while
// it is shown. Closed, never hidden; the next use builds a new one.
#include <QDockWidget>

#include <optional>

#include "platform/system/FolderItem.h"

class QMainWindow;

namespace info {

class InfosPanel;

class InfosWindowDrawer : public QDockWidget {
    Q_OBJECT
public:
    // The open drawer, or a new one (its Open runs).
    static InfosWindowDrawer* instance();
    static InfosWindowDrawer* existing();
    ~InfosWindowDrawer() override;

    // Attaches the drawer to `main` and shows it; edge 3 is the left side.
    void ShowWithin(QMainWindow* main, int edge = 3);
    void DisplayInfos(const std::optional<platform::FolderItem>& item);
    void ClearDisplay();
    void Close();

    InfosPanel* panel() const { return panel_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    InfosWindowDrawer();
    void Event_Open();
    void Event_Close();

    InfosPanel* panel_ = nullptr;
    QMainWindow* main_ = nullptr;
    int grownBy_ = 0;
    bool closed_ = false;
};

}  // namespace info
