// Deleting the current item or every selected one, after a confirmation
// sheet. What cannot be deleted is said, and only the rows of items that are
// really gone leave the tree.
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/MessageDialog.h"
#include "platform/system/TreeRemover.h"

#include <QFile>

#include <cstring>

namespace {

// Every node in the tree that holds the item at `path`.
void collectNodes(const std::vector<TreeNodePtr>& nodes, const std::string& path, std::vector<TreeNodePtr>& out) {
    for (const TreeNodePtr& n : nodes) {
        if (n->ItemData.path() == path) out.push_back(n);
        else collectNodes(n->children, path, out);
    }
}

QString shownPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

} // namespace

void MainWindow::DeleteItem(const platform::FolderItem& item) {
    if (item.isNull()) return;
    const bool folder = item.isDirectory();
    if (!platform::MessageDialog::ConfirmWithin(
            this, "Delete",
            QString("Do you really want to delete the ") + (folder ? "folder" : "file") + " '" +
                QString::fromStdString(item.displayName()) + "' ?",
            QString::fromUtf8("Warning\u2026 If you confirm, deleted data will be lost.")))
        return;
    if (InfosWindowIsOpen) closeInfosPanel();
    if (HexaWindowIsOpen) closeHexaPanel();
    DeleteFolder(item);
}

void MainWindow::DeleteFolder(const platform::FolderItem& folder) {
    if (folder.isNull()) return;
    const platform::TreeRemover::Report report = platform::TreeRemover::remove(folder.path());
    if (report.gone) removeNodesOf(folder);
    std::vector<std::pair<std::string, int>> failures;
    for (const auto& f : report.notDeleted) failures.emplace_back(f.path, f.error);
    reportNotDeleted(failures);
}

void MainWindow::MultipleDeleteItem() {
    if (!platform::MessageDialog::ConfirmWithin(
            this, "Delete", "Several items are selected. Do you really want to delete them ?",
            QString::fromUtf8("Warning\u2026 If you confirm, data deleted will be lost.")))
        return;
    if (InfosWindowIsOpen) closeInfosPanel();
    if (HexaWindowIsOpen) closeHexaPanel();
    std::vector<std::pair<std::string, int>> failures;
    // The collection is read as it was at the click; a folder deleted before
    // an item inside it leaves that item already gone, which is no failure.
    const std::vector<TreeNodePtr> nodes = MyCollection;
    for (const TreeNodePtr& node : nodes) {
        if (!node || node->ItemData.isNull()) continue;
        const platform::TreeRemover::Report report = platform::TreeRemover::remove(node->ItemData.path());
        if (report.gone) removeNodesOf(node->ItemData);
        for (const auto& f : report.notDeleted) failures.emplace_back(f.path, f.error);
    }
    RefreshCurrentNode();
    MyCollection.clear();
    reportNotDeleted(failures);
}

void MainWindow::removeNodesOf(const platform::FolderItem& item) {
    std::vector<TreeNodePtr> found;
    collectNodes(model_->roots(), item.path(), found);
    for (const TreeNodePtr& n : found) model_->RemoveNode(n);
}

void MainWindow::reportNotDeleted(const std::vector<std::pair<std::string, int>>& failures) {
    if (failures.empty()) return;
    QString text = failures.size() == 1 ? QString("This item could not be deleted:")
                                        : QString("%1 items could not be deleted:").arg(failures.size());
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < failures.size() && i < kShown; ++i) {
        const auto& [path, error] = failures[i];
        const QString why = error == EBUSY ? QString("a volume, or a folder where a volume is mounted, is never deleted")
                                           : QString::fromLocal8Bit(std::strerror(error));
        text += "\n" + shownPath(path) + " (" + why + ")";
    }
    if (failures.size() > kShown) text += QString("\nand %1 more.").arg(failures.size() - kShown);
    platform::Beep();
    platform::MsgBox(text);
}
