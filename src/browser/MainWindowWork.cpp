// Long file work of the window. The window's thread never waits on a
// listing, a deletion, a copy or a dump: each runs on a worker thread and
// hands its result back as a queued call, which is checked against the tree
// as it is then (a node collapsed or replaced meanwhile takes nothing).
// While a deletion, copy or dump runs, the window takes no input: the
// progress dialog, window-modal once shown, offers the one thing left to
// do, stopping it; until it shows, the same input is refused here but for
// Escape, which stops it. So no command starts in the middle of another, as
// the commands expect.
#include "browser/BackgroundWork.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace browser {

bool MainWindow::workPending() const {
    return tree_->listings().listingsPending() || (work_ && work_->running()) || infosSaving();
}

BackgroundWork& MainWindow::longWork() {
    if (!work_) {
        work_ = new BackgroundWork(this);
        connect(work_, &BackgroundWork::done, this, [this] {
            if (!workPending()) emit workSettled();
        });
    }
    return *work_;
}

bool MainWindow::inputRefused(QObject* watched, QEvent* event) {
    // The kind of event first: this filter sees every event of the program,
    // those of a work being destroyed (its children leaving it) included,
    // when the work must not be looked at.
    bool press = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Drop: press = true; break;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::DragMove: break;
    default: return false;
    }
    const bool working = work_ && work_->running();
    if (!working && !tree_->listings().listingsPending()) return false;
    // A shortcut goes to its menu or toolbar action, not to a widget: the
    // window's commands are refused that way too. The progress dialog is a
    // window of its own, and its input passes.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!qobject_cast<const QAction*>(watched) && !(widget && widget->window() == this)) return false;
    // Escape stops the work from its first moment, before any dialog offers
    // a Cancel.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        if (working) work_->requestStop();
        else if (listingsRunning())
            tree_->listings().stopListings();
        else
            return false;
        return true;
    }
    // A listing leaves the rest of the window's input alone: collapsing the
    // folder or choosing another row is the user's to do meanwhile.
    if (!working) return false;
    // Anything else is refused, but not silently: the dialog that says what
    // runs, and offers to stop it, comes at once.
    if (press) work_->showDialogNow();
    return true;
}

}  // namespace browser
