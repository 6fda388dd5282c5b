#pragma once
// The information panel as a floating tool window, placed left of the main
// window when it opens. Closed, never hidden, also by its close box.
#include <QWidget>

#include <optional>

#include "info/InfosPresentation.h"
#include "panels/PanelHost.h"

namespace info {

class InfosWindowFloat : public QWidget, public InfosPresentation {
    Q_OBJECT
public:
    // The open window, or a new one (its Open runs) beside `host`'s window.
    static InfosWindowFloat* instance(const panels::PanelHost& host);
    static InfosWindowFloat* existing();
    ~InfosWindowFloat() override;

    void Show();
    void Close();
    void closePanel() override { Close(); }

signals:
    // The window closed, whatever closed it.
    void Closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    explicit InfosWindowFloat(const panels::PanelHost& host);
    void Event_Open(QWidget* main);
    void Event_Close();
};

}  // namespace info
