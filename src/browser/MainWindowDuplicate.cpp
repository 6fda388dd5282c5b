// Duplicating the current item or every selected one under a dated name,
// beside it or on the Desktop. A copy never replaces anything: a name
// already taken gets a number after it.
#include "browser/BackgroundWork.h"
#include "browser/BaseName.h"
#include "browser/DuplicateStamp.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/system/CountText.h"
#include "platform/system/PathKind.h"
#include "platform/system/ScriptedQueries.h"
#include "platform/system/ShownItem.h"
#include "platform/system/TreeCopier.h"
#include "platform/system/UniqueFd.h"
#include "platform/system/VolumeList.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace browser {

namespace {

NameParts partsOf(const platform::FolderItem& item) {
    const std::string ext = platform::ScriptedQueries::GetExtensionOfFile({item.path()});
    return BaseName::split(item.name(), ext);
}

}  // namespace

// One copy to make: decided on the window's thread, made on the worker.
struct MainWindow::DuplicatePlan {
    std::string source;
    // Where its row showed it: the copy reads the item found there again,
    // and only when it is the one shown.
    platform::ShownItem::Place place;
    bool onDesktop = false;
    std::string folder;  // empty: refused, `problem` says why
    NameParts parts;
    QString shown;
    QString problem;
};

MainWindow::DuplicatePlan MainWindow::planDuplicate(const platform::FolderItem& item, bool onDesktop) const {
    DuplicatePlan plan;
    plan.source = item.path();
    plan.onDesktop = onDesktop;
    if (const TreeNodePtr row = tree_->rowShowing(item)) plan.place = TreeModel::placeOf(*row);
    plan.parts = partsOf(item);
    // Named by its full path, as every item of these reports is.
    plan.shown = platform::displayText(item.path());
    // A volume's mount point has a folder above it, but that folder lies on
    // another volume: a volume has no folder of its own to hold its copy.
    const bool volume = !onDesktop && (volumes()->findByMountPoint(item.path()) != nullptr || item.isVolume());
    plan.folder = onDesktop ? platform::SpecialFolders::Desktop() : volume ? std::string() : item.parent().path();
    if (plan.folder.empty()) plan.problem = plan.shown + " (a volume has no folder to hold its copy)";
    // A home without a desktop folder is common outside desktop
    // environments: said as such, rather than as a fault of the item.
    else if (onDesktop && !platform::isFolder(plan.folder))
        plan.problem =
            plan.shown +
            QString::fromUtf8(" (the desktop folder “%1” does not exist)").arg(platform::displayText(plan.folder));
    return plan;
}

void MainWindow::duplicateAll(std::vector<DuplicatePlan> plans, int day, bool emptyCollection) {
    struct Outcome {
        QStringList problems;
        std::uint64_t items = 0;
        bool stopped = false;
    };
    std::vector<std::string> folders;
    for (const DuplicatePlan& plan : plans) folders.push_back(plan.folder);
    longWork().run(
        "Duplicate",
        [](const platform::WorkControl& c) {
            return QString::fromUtf8("Duplicating\u2026 %1 copied")
                .arg(QString::fromStdString(platform::itemCount(c.done())));
        },
        [plans = std::move(plans), day](platform::WorkControl& control) {
            Outcome outcome;
            for (const DuplicatePlan& plan : plans) {
                if (control.stopRequested()) {
                    outcome.stopped = true;
                    break;
                }
                if (!plan.problem.isEmpty()) {
                    outcome.problems << plan.problem;
                    continue;
                }
                // The tick count is read for each item as its copy starts.
                const std::uint32_t ticks = DuplicateStamp::ticks();
                const NameParts& parts = plan.parts;
                const platform::ShownItem source = platform::ShownItem::resolve(plan.place);
                if (!source.valid()) {
                    outcome.problems << plan.shown + " (" +
                                            (source.error() == ESTALE || plan.place.rootPath.empty()
                                                 ? QString(kNotShown)
                                                 : QString::fromLocal8Bit(std::strerror(source.error()))) +
                                            ")";
                    continue;
                }
                // Beside the item: into the folder it was found in, never
                // one reached by its path again.
                platform::UniqueFd desktop;
                int target = source.folderFd();
                if (plan.onDesktop) {
                    desktop.reset(::open(plan.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                    target = desktop.get();
                }
                if (target < 0) {
                    outcome.problems << platform::displayText(plan.folder) + " (" +
                                            QString::fromLocal8Bit(std::strerror(errno)) + ")";
                    continue;
                }
                const platform::TreeCopier::Result r = platform::TreeCopier::copy(
                    source, target, plan.folder,
                    [&](int attempt) { return BaseName::duplicateName(parts, day, ticks, attempt); }, &control);
                outcome.items += r.items;
                outcome.stopped = outcome.stopped || r.stopped;
                if (r.intoItself) {
                    outcome.problems << plan.shown + " (a folder cannot be copied into itself)";
                    continue;
                }
                if (r.placeUnknown) {
                    outcome.problems << plan.shown +
                                            " (it cannot be told whether the destination lies outside the folder: "
                                            "a folder on its way cannot be searched)";
                    continue;
                }
                for (const auto& f : r.notCopied) {
                    const QString why = f.error == EXDEV
                                            ? QString("a volume mounted there is not copied with the folder")
                                        : f.error == ESTALE ? QString(kNotShown)
                                                            : QString::fromLocal8Bit(std::strerror(f.error));
                    outcome.problems << platform::displayText(f.path) + " (" + why + ")";
                }
            }
            return outcome;
        },
        [this, emptyCollection, folders](const Outcome& outcome) {
            // The copies show in the folders that hold them; no row stays
            // current, as after a delete.
            forgetCurrentItem();
            for (const std::string& folder : folders) tree_->relistExpandedNodesOf(folder);
            if (emptyCollection) MyCollection.clear();
            reportNotCopied(outcome.problems, outcome.stopped, outcome.items);
        });
}

void MainWindow::DuplicateItem(const platform::FolderItem& item, bool onDesktop) {
    if (item.isNull()) return;
    duplicateAll({planDuplicate(item, onDesktop)}, DuplicateStamp::dayOfYear(), false);
}

void MainWindow::MultipleDuplicateItem(bool onDesktop) {
    // One day of the year for the whole command; the ticks are read per item.
    const int day = DuplicateStamp::dayOfYear();
    std::vector<DuplicatePlan> plans;
    for (const TreeNodePtr& node : MyCollection)
        if (node && !node->ItemData.isNull()) {
            plans.push_back(planDuplicate(node->ItemData, onDesktop));
            plans.back().place = TreeModel::placeOf(*node);
        }
    duplicateAll(std::move(plans), day, true);
}

void MainWindow::reportNotCopied(const QStringList& problems, bool stopped, std::uint64_t copied) {
    if (stopped) {
        // A stop is the user's: said, with what it made, but not beeped.
        QString text = QString("Duplicating was stopped: %1 copied, the copy is not complete.")
                           .arg(QString::fromStdString(platform::itemCount(copied)));
        if (!problems.isEmpty()) text += "\n\n" + notCopiedText(problems);
        platform::MsgBox(text, this);
        return;
    }
    if (problems.isEmpty()) return;
    platform::Beep();
    platform::MsgBox(notCopiedText(problems), this);
}

QString MainWindow::notCopiedText(const QStringList& problems) {
    QString text = problems.size() == 1 ? QString("This item could not be copied:")
                                        : QString("%1 items could not be copied:").arg(problems.size());
    for (int i = 0; i < problems.size() && i < 10; ++i) text += "\n" + problems[i];
    if (problems.size() > 10) text += QString("\nand %1 more.").arg(problems.size() - 10);
    return text;
}

}  // namespace browser
