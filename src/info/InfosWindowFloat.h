#pragma once
// The information panel as a floating tool window, placed left of the main
// window when it opens. Closed, never hidden, also by its close box.
#include <QWidget>

#include <optional>

#include "platform/system/FolderItem.h"

namespace info {

class InfosPanel;

class InfosWindowFloat : public QWidget {
    Q_OBJECT
public:
    static InfosWindowFloat* instance();
    static InfosWindowFloat* existing();
    ~InfosWindowFloat() override;

    void Show();
    void DisplayInfos(const std::optional<platform::FolderItem>& item);
    void ClearDisplay();
    void Close();

    InfosPanel* panel() const { return panel_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    InfosWindowFloat();
    void Event_Open();
    void Event_Close();

    InfosPanel* panel_ = nullptr;
    bool closed_ = false;
};

}  // namespace info
