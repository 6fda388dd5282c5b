// Deleting the current item or every selected one, after a confirmation
// sheet. What cannot be deleted is said, and only the rows of items that are
// really gone leave the tree.
#include "browser/BackgroundWork.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/MessageDialog.h"
#include "platform/system/CountText.h"
#include "platform/system/TreeRemover.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace browser {

namespace {

QString deletingText(std::uint64_t done) {
    return QString::fromUtf8("Deleting\u2026 %1 deleted").arg(QString::fromStdString(platform::itemCount(done)));
}

}  // namespace

void MainWindow::DeleteItem(const platform::FolderItem& shownItem) {
    // A copy: the current item, often the one passed, is forgotten below.
    const platform::FolderItem item = shownItem;
    if (item.isNull()) return;
    // The item is found again as its row showed it, and held from before the
    // question: what the user confirms is what is deleted, whatever is moved
    // or swapped under its name while the sheet is open.
    const TreeNodePtr row = tree_->rowShowing(item);
    platform::ShownItem held = row ? TreeModel::resolve(*row) : platform::ShownItem();
    if (!held.valid()) {
        // Gone or no longer the one shown: said, and nothing passes for
        // deleted; its folder shows what is there now.
        reportNotDeleted({{item.path(), row ? held.error() : ESTALE}});
        tree_->relistFolderOf(item);
        return;
    }
    struct stat st {};
    const bool folder = held.valid() && ::fstat(held.descriptor(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!platform::MessageDialog::confirmWithin(
            this, "Delete",
            QString("Do you really want to delete the ") + (folder ? "folder" : "file") + " '" +
                QString::fromStdString(item.displayName()) + "' ?",
            QString::fromUtf8("Warning\u2026 If you confirm, deleted data will be lost.")))
        return;
    infos_.close();
    hexa_.close();
    // The row is going: no item is current until the next press, so no
    // command can reach whatever takes its name afterwards.
    forgetCurrentItem();
    removeShown(std::move(held), item);
}

void MainWindow::DeleteFolder(const platform::FolderItem& folder) {
    if (folder.isNull()) return;
    const TreeNodePtr row = tree_->rowShowing(folder);
    removeShown(row ? TreeModel::resolve(*row) : platform::ShownItem(), folder);
}

void MainWindow::removeShown(platform::ShownItem held, const platform::FolderItem& item) {
    longWork().run(
        "Delete", [](const platform::WorkControl& c) { return deletingText(c.done()); },
        [held = std::move(held)](platform::WorkControl& control) {
            return platform::TreeRemover::remove(held, &control);
        },
        [this, item](const platform::TreeRemover::Report& report) {
            if (report.gone) removeNodesOf(item);
            // What is left of a folder stopped or refused halfway shows as it is now.
            else
                tree_->relistExpandedNodesOf(item.path());
            std::vector<std::pair<std::string, int>> failures;
            for (const auto& f : report.notDeleted) failures.emplace_back(f.path, f.error);
            reportNotDeleted(failures, report.stopped, report.deleted);
        });
}

void MainWindow::MultipleDeleteItem() {
    if (!platform::MessageDialog::confirmWithin(
            this, "Delete", "Several items are selected. Do you really want to delete them ?",
            QString::fromUtf8("Warning\u2026 If you confirm, data deleted will be lost.")))
        return;
    infos_.close();
    hexa_.close();
    forgetCurrentItem();
    // The collection is read as it was at the click; a folder deleted before
    // an item inside it leaves that item already gone, which is no failure.
    // Each item is found again as its row showed it just before it goes.
    const std::vector<TreeNodePtr> nodes = MyCollection;
    std::vector<platform::ShownItem::Place> places;
    std::vector<std::string> paths;
    for (const TreeNodePtr& node : nodes)
        if (node && !node->ItemData.isNull()) {
            places.push_back(TreeModel::placeOf(*node));
            paths.push_back(node->ItemData.path());
        }
    longWork().run(
        "Delete", [](const platform::WorkControl& c) { return deletingText(c.done()); },
        [places, paths](platform::WorkControl& control) {
            std::vector<platform::TreeRemover::Report> reports;
            for (std::size_t i = 0; i < places.size(); ++i) {
                if (control.stopRequested()) break;
                // A row that has no place any more (its folder's row gone) is
                // named by the path it showed.
                if (places[i].rootPath.empty()) {
                    platform::TreeRemover::Report refused;
                    refused.notDeleted.push_back({paths[i], ESTALE});
                    reports.push_back(std::move(refused));
                    continue;
                }
                reports.push_back(platform::TreeRemover::remove(platform::ShownItem::resolve(places[i]), &control));
            }
            return reports;
        },
        [this, paths](const std::vector<platform::TreeRemover::Report>& reports) {
            std::vector<std::pair<std::string, int>> failures;
            bool stopped = reports.size() < paths.size();
            std::uint64_t deleted = 0;
            for (std::size_t i = 0; i < reports.size(); ++i) {
                const platform::TreeRemover::Report& report = reports[i];
                if (report.gone) removeNodesOf(platform::FolderItem(paths[i]));
                for (const auto& f : report.notDeleted) failures.emplace_back(f.path, f.error);
                stopped = stopped || report.stopped;
                deleted += report.deleted;
            }
            for (std::size_t i = 0; i < reports.size(); ++i)
                if (!reports[i].gone) tree_->relistExpandedNodesOf(paths[i]);
            MyCollection.clear();
            reportNotDeleted(failures, stopped, deleted);
        });
}

void MainWindow::removeNodesOf(const platform::FolderItem& item) { tree_->removeRowsOf(item.path()); }

void MainWindow::reportNotDeleted(const std::vector<std::pair<std::string, int>>& failures, bool stopped,
                                  std::uint64_t deleted) {
    if (stopped) {
        // A stop is the user's: said, with what it left, but not beeped.
        QString text = QString("Deleting was stopped: %1 deleted, the rest is kept.")
                           .arg(QString::fromStdString(platform::itemCount(deleted)));
        if (!failures.empty()) text += "\n\n" + notDeletedText(failures);
        platform::MsgBox(text, this);
        return;
    }
    if (failures.empty()) return;
    platform::Beep();
    platform::MsgBox(notDeletedText(failures), this);
}

QString MainWindow::notDeletedText(const std::vector<std::pair<std::string, int>>& failures) {
    QString text = failures.size() == 1 ? QString("This item could not be deleted:")
                                        : QString("%1 items could not be deleted:").arg(failures.size());
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < failures.size() && i < kShown; ++i) {
        const auto& [path, error] = failures[i];
        const QString why = error == EBUSY
                                ? QString("a volume, or a folder where a volume is mounted, is never deleted")
                            : error == ESTALE ? QString(kNotShown)
                            : error == ENOENT ? QString("the item is gone, deleted or moved since it was shown")
                                              : QString::fromLocal8Bit(std::strerror(error));
        text += "\n" + platform::displayText(path) + " (" + why + ")";
    }
    if (failures.size() > kShown) text += QString("\nand %1 more.").arg(failures.size() - kShown);
    return text;
}

}  // namespace browser
