#pragma once
// One long piece of file work (a deletion, a copy, a dump) run on its own
// thread while the window's thread goes on painting. When it has lasted
// about half a second a window-modal progress dialog shows how far it has
// come; its Cancel button, Escape and its close box ask the work to stop at
// its next item. When the work returns, `finished` runs on the thread that
// started it, once the dialog is gone.
#include "platform/system/WorkControl.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <thread>

class QProgressBar;
class QProgressDialog;
class QTimer;
class QWidget;

class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // What the dialog says about the work so far, read from its control.
    using Describe = std::function<QString(const platform::WorkControl&)>;

    BackgroundWork(QWidget* window, QString title, Describe describe);
    // Asks a running work to stop and waits for it; `finished` does not run.
    ~BackgroundWork() override;

    // Runs `work` on a thread of its own; then `finished` on this object's thread.
    void start(std::function<void(platform::WorkControl&)> work, std::function<void()> finished);
    bool running() const { return running_; }
    platform::WorkControl& control() { return control_; }
    // The dialog while it is shown, or nullptr.
    QProgressDialog* dialog() const { return dialog_; }

    // A count as the program writes numbers: "," between thousands.
    static QString count(std::uint64_t n);

    // How long a work runs before its dialog shows (500 ms; tests use 0).
    static void setShowDelay(int ms);
    static int showDelay();

signals:
    void done();

private:
    void showDialog();
    void refresh();
    void workReturned();

    QPointer<QWidget> window_;
    QString title_;
    Describe describe_;
    platform::WorkControl control_;
    std::thread thread_;
    std::function<void()> finished_;
    bool running_ = false;
    QProgressDialog* dialog_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer* showTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};
