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

#include <cstring>

namespace browser {

namespace {

// Every node in the tree that holds the item at `path`.
void collectNodes(const std::vector<TreeNodePtr>& nodes, const std::string& path, std::vector<TreeNodePtr>& out) {
    for (const TreeNodePtr& n : nodes) {
        if (n->ItemData.path() == path) out.push_back(n);
        else
            collectNodes(n->children, path, out);
    }
}

QString deletingText(std::uint64_t done) {
    return QString::fromUtf8("Deleting\u2026 %1 deleted").arg(QString::fromStdString(platform::itemCount(done)));
}

}  // namespace

void MainWindow::DeleteItem(const platform::FolderItem& item) {
    if (item.isNull()) return;
    const bool folder = item.isDirectory();
    if (!platform::MessageDialog::confirmWithin(
            this, "Delete",
            QString("Do you really want to delete the ") + (folder ? "folder" : "file") + " '" +
                QString::fromStdString(item.displayName()) + "' ?",
            QString::fromUtf8("Warning\u2026 If you confirm, deleted data will be lost.")))
        return;
    infos_.close();
    hexa_.close();
    DeleteFolder(item);
}

void MainWindow::DeleteFolder(const platform::FolderItem& folder) {
    if (folder.isNull()) return;
    auto report = std::make_shared<platform::TreeRemover::Report>();
    const std::string path = folder.path();
    startWork(
        "Delete", [](const platform::WorkControl& c) { return deletingText(c.done()); },
        [report, path](platform::WorkControl& control) { *report = platform::TreeRemover::remove(path, &control); },
        [this, report, folder] {
            if (report->gone) removeNodesOf(folder);
            // What is left of a folder stopped or refused halfway shows as it is now.
            else
                relistExpandedNodesOf(folder.path());
            std::vector<std::pair<std::string, int>> failures;
            for (const auto& f : report->notDeleted) failures.emplace_back(f.path, f.error);
            reportNotDeleted(failures, report->stopped, report->deleted);
        });
}

void MainWindow::MultipleDeleteItem() {
    if (!platform::MessageDialog::confirmWithin(
            this, "Delete", "Several items are selected. Do you really want to delete them ?",
            QString::fromUtf8("Warning\u2026 If you confirm, data deleted will be lost.")))
        return;
    infos_.close();
    hexa_.close();
    // The collection is read as it was at the click; a folder deleted before
    // an item inside it leaves that item already gone, which is no failure.
    const std::vector<TreeNodePtr> nodes = MyCollection;
    std::vector<std::string> paths;
    for (const TreeNodePtr& node : nodes)
        if (node && !node->ItemData.isNull()) paths.push_back(node->ItemData.path());
    auto reports = std::make_shared<std::vector<platform::TreeRemover::Report>>();
    startWork(
        "Delete", [](const platform::WorkControl& c) { return deletingText(c.done()); },
        [reports, paths](platform::WorkControl& control) {
            for (const std::string& p : paths) {
                if (control.stopRequested()) break;
                reports->push_back(platform::TreeRemover::remove(p, &control));
            }
        },
        [this, reports, paths] {
            std::vector<std::pair<std::string, int>> failures;
            bool stopped = reports->size() < paths.size();
            std::uint64_t deleted = 0;
            for (std::size_t i = 0; i < reports->size(); ++i) {
                const platform::TreeRemover::Report& report = (*reports)[i];
                if (report.gone) removeNodesOf(platform::FolderItem(paths[i]));
                for (const auto& f : report.notDeleted) failures.emplace_back(f.path, f.error);
                stopped = stopped || report.stopped;
                deleted += report.deleted;
            }
            refreshCurrentNode();
            MyCollection.clear();
            reportNotDeleted(failures, stopped, deleted);
        });
}

void MainWindow::removeNodesOf(const platform::FolderItem& item) {
    std::vector<TreeNodePtr> found;
    collectNodes(model_->roots(), item.path(), found);
    for (const TreeNodePtr& n : found) model_->RemoveNode(n);
}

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
                                : QString::fromLocal8Bit(std::strerror(error));
        text += "\n" + platform::displayText(path) + " (" + why + ")";
    }
    if (failures.size() > kShown) text += QString("\nand %1 more.").arg(failures.size() - kShown);
    return text;
}

}  // namespace browser
