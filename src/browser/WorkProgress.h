#pragma once
// The progress dialog of a long piece of work, whatever runs it. When the
// work has lasted about half a second a window-modal dialog shows how far it
// has come, unless another dialog is open: then once that one is closed.
// Its Cancel button, Escape and its close box ask the work to stop. While
// it is hidden nothing of the window is blocked.
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QProgressBar;
class QProgressDialog;
class QTimer;
class QWidget;

namespace browser {

class WorkProgress : public QObject {
    Q_OBJECT
public:
    // How far the work has come, read on the window's thread while the
    // dialog shows: items done, their total (0 when unknown) and its text.
    struct Source {
        std::function<std::uint64_t()> done;
        std::function<std::uint64_t()> total;
        std::function<QString()> describe;
    };

    WorkProgress(QWidget* window, QString title, Source source);
    // The dialog goes with it.
    ~WorkProgress() override;

    // Shows the dialog once the work has lasted showDelay() from now.
    void arm();
    // Shows it at once, or as soon as the dialog the user has open is
    // closed, never over it: input the work refuses is answered by the dialog
    // that says why, rather than lost without a word.
    void showNow();
    // The work is over: the dialog goes and never comes, now, whenever this
    // object itself goes. Its deletion may wait on an outer event loop (a
    // message box opened meanwhile runs its own), where a dialog still armed
    // would come up, window-modal, over the box and take its input.
    void dismiss();
    // The same as the dialog's Cancel: `stopAsked` is emitted once.
    void requestStop();
    bool stopping() const { return stopping_; }
    // The dialog while it is shown, or nullptr.
    QProgressDialog* dialog() const { return dialog_; }

    // How long a work runs before its dialog shows (500 ms; tests use 0).
    static void setShowDelay(int ms);
    static int showDelay();

signals:
    // Cancel, Escape or the close box, or requestStop(): the work should
    // stop at its next item.
    void stopAsked();

private:
    void refresh();

    QPointer<QWidget> window_;
    QString title_;
    Source source_;
    bool stopping_ = false;
    bool dismissed_ = false;
    // Waiting for the dialog the user has open to close.
    bool waiting_ = false;
    QProgressDialog* dialog_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QTimer* showTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};

}  // namespace browser
