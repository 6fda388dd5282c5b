// The main window's search: the criteria sheet, the query text built from
// it, and the run whose results replace the tree's roots.
#include "browser/MainWindow.h"

#include "app/TheToolBar.h"
#include "browser/BackgroundWork.h"
#include "browser/SearchRows.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/MimeContentTypes.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/search/SpotlightQuery.h"
#include "platform/system/CountText.h"
#include "search/QueryBuilder.h"
#include "search/SearchRunner.h"
#include "search/SpotlightWindow.h"
#include "search/WaitWindow.h"

#include <QAction>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace browser {

void MainWindow::ShowSpotlight() {
    // The companion panels close before the sheet opens.
    infos_.close();
    hexa_.close();
    search::SpotlightWindow* sheet = search::SpotlightWindow::instance(this);
    sheet->ShowModal();
    platform::giveKeyboardBack(sheet, this);
    if (sheet->Validate) {
        const search::QueryBuilder::Result built = search::QueryBuilder::build(sheet->criteria());
        if (!built.error.isEmpty()) {
            platform::Beep();
            platform::MsgBox(built.error, this);
        } else if (!built.query.isEmpty()) {
            ExecuteQuery(built.query);
        }
    }
    sheet->Close();
}

namespace {
MainWindow::SearchRootsSource& searchRootsSource() {
    static MainWindow::SearchRootsSource source;
    return source;
}
}  // namespace

void MainWindow::setSearchRootsSource(SearchRootsSource source) { searchRootsSource() = std::move(source); }

namespace {
std::function<void()>& searchFoundProbe() {
    static std::function<void()> probe;
    return probe;
}
}  // namespace

void MainWindow::setSearchFoundProbeForTesting(std::function<void()> probe) { searchFoundProbe() = std::move(probe); }

std::vector<std::string> MainWindow::searchRoots() const {
    if (searchRootsSource()) return searchRootsSource()();
    const auto list = volumes();
    return platform::SpotlightQuery::defaultRoots(list.get());
}

void MainWindow::ExecuteQuery(const QString& text) {
    platform::SpotlightQuery query;
    tree_->clearRoots();
    search::WaitWindow* wait = search::WaitWindow::instance(this);
    wait->show();

    query.Synchronous = true;
    query.Query = text.toStdString();
    query.scope.roots = searchRoots();
    query.scope.types = &platform::MimeContentTypes::instance();
    query.scope.firstDayOfWeek = int(QLocale().firstDayOfWeek());
    // Escape or the wait window's close box stops the walk before its next
    // entry; what it found until then is shown, in the order a whole run
    // would show it, and a message says how far it went.
    platform::WorkControl stop;
    platform::SearchProgress progress;
    query.scope.stop = &stop;
    query.scope.progress = &progress;
    // The volume watch would list the volumes into the tree in the middle
    // of the run; it waits until the results are in.
    const bool watching = MyTimer && MyTimer->isActive();
    if (MyTimer) MyTimer->stop();
    QString failure;
    std::vector<TreeNodePtr> found;
    try {
        // The rows are made off the window thread too: a search may find
        // a million items.
        search::SearchRunner::run(
            [&query, &found] {
                query.Run();
                if (searchFoundProbe()) searchFoundProbe()();
                found = searchRows::of(query);
            },
            wait, &stop, &progress);
    } catch (const std::exception& e) {
        // A SpotlightException is one of these: its message is shown alike.
        failure = QString::fromStdString(e.what());
    }

    tree_->showFindings(std::move(found));
    wait->Close();

    // resetAfterNewRoots empties the information panel, closes the
    // hexadecimal view and clears the flags.
    resetAfterNewRoots(true);
    if (watching) MyTimer->start();

    if (!failure.isEmpty()) {
        platform::Beep();
        platform::MsgBox("Search error : " + failure, this);
    } else if (query.stopped()) {
        const std::uint64_t examined = progress.examined.load();
        platform::MsgBox("The search was stopped after " + QString::fromStdString(platform::itemCount(examined)) +
                             ": " + QString::fromStdString(platform::groupedCount(std::uint64_t(tree_->rootCount()))) +
                             " found.",
                         this);
    }
}

}  // namespace browser
