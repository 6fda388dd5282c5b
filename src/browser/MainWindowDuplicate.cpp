// Duplicating the current item or every selected one under a dated name,
// beside it or on the Desktop. A copy never replaces anything: a name
// already taken gets a number after it.
#include "browser/BaseName.h"
#include "browser/DuplicateStamp.h"
#include "browser/MainWindow.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/system/ScriptedQueries.h"
#include "platform/system/TreeCopier.h"
#include "platform/system/VolumeList.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

NameParts partsOf(const platform::FolderItem& item) {
    const std::string ext = platform::ScriptedQueries::GetExtensionOfFile({item.path()});
    return BaseName::split(item.name(), ext);
}

} // namespace

bool MainWindow::duplicateOne(const platform::FolderItem& item, bool onDesktop, int day, QStringList& problems) {
    if (item.isNull()) return false;
    const NameParts parts = partsOf(item);
    const std::uint32_t ticks = DuplicateStamp::ticks();
    // A volume's mount point has a folder above it, but that folder lies on
    // another volume: a volume has no folder of its own to hold its copy.
    const bool volume = !onDesktop && (volumes()->findByMountPoint(item.path()) != nullptr || item.isVolume());
    const std::string folder = onDesktop ? platform::SpecialFolders::Desktop()
                               : volume  ? std::string()
                                         : item.parent().path();
    // Named by its full path, as every item of these reports is.
    const QString shown = QFile::decodeName(QByteArray::fromStdString(item.path()));
    if (folder.empty()) {
        problems << shown + " (a volume has no folder to hold its copy)";
        return false;
    }
    const platform::TreeCopier::Result r = platform::TreeCopier::copy(
        item.path(), folder, [&](int attempt) { return BaseName::duplicateName(parts, day, ticks, attempt); });
    if (r.intoItself) {
        problems << shown + " (a folder cannot be copied into itself)";
        return false;
    }
    for (const auto& f : r.notCopied) {
        const QString why = f.error == EXDEV ? QString("a volume mounted there is not copied with the folder")
                                             : QString::fromLocal8Bit(std::strerror(f.error));
        problems << QFile::decodeName(QByteArray::fromStdString(f.path)) + " (" + why + ")";
    }
    return r.copied;
}

void MainWindow::DuplicateItem(const platform::FolderItem& item, bool onDesktop) {
    QStringList problems;
    duplicateOne(item, onDesktop, DuplicateStamp::dayOfYear(), problems);
    RefreshCurrentNode();
    reportNotCopied(problems);
}

void MainWindow::MultipleDuplicateItem(bool onDesktop) {
    // One day of the year for the whole command; the ticks are read per item.
    const int day = DuplicateStamp::dayOfYear();
    QStringList problems;
    const std::vector<TreeNodePtr> nodes = MyCollection;
    for (const TreeNodePtr& node : nodes)
        if (node) duplicateOne(node->ItemData, onDesktop, day, problems);
    RefreshCurrentNode();
    MyCollection.clear();
    reportNotCopied(problems);
}

void MainWindow::reportNotCopied(const QStringList& problems) {
    if (problems.isEmpty()) return;
    QString text = problems.size() == 1 ? QString("This item could not be copied:")
                                        : QString("%1 items could not be copied:").arg(problems.size());
    for (int i = 0; i < problems.size() && i < 10; ++i) text += "\n" + problems[i];
    if (problems.size() > 10) text += QString("\nand %1 more.").arg(problems.size() - 10);
    platform::Beep();
    platform::MsgBox(text);
}
