#include "browser/ItemOperations.h"

#include "browser/BackgroundWork.h"
#include "browser/BaseName.h"
#include "browser/DuplicateStamp.h"
#include "browser/FolderTree.h"
#include "browser/TreeModel.h"
#include "browser/TreeSelection.h"
#include "platform/identity/HeldFolder.h"
#include "platform/identity/VolumeList.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/queries/ScriptedQueries.h"
#include "platform/system/CountText.h"
#include "platform/system/UniqueFd.h"
#include "platform/writing/TreeCopier.h"
#include "platform/writing/TreeRemover.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace browser {

namespace {

QString deletingText(std::uint64_t done) {
    return QString::fromUtf8("Deleting\u2026 %1 deleted").arg(QString::fromStdString(platform::itemCount(done)));
}

// The extension is a function of the name alone: no query of the item.
NameParts partsOf(const platform::FolderItem& item) {
    return BaseName::split(item.name(), platform::ScriptedQueries::extensionOfName(item.name()));
}

QString errorText(const platform::SystemError& error) { return QString::fromLocal8Bit(error.text().c_str()); }

// Why an item was not copied, in the words of its cause: a refusal of the
// destination's file system is never told as one of permission.
QString notCopiedWhy(const platform::SystemError& error) {
    if (error == EXDEV) return "a volume mounted there is not copied with the folder";
    if (error.is(platform::SystemError::Reason::NotShown)) return kNotShown;
    return errorText(error);
}

}  // namespace

ItemOperations::ItemOperations(FolderTree& tree, Host host, QObject* parent)
    : QObject(parent), tree_(tree), host_(std::move(host)) {}

platform::ShownItem::Place ItemOperations::placeShowing(const platform::FolderItem& item) const {
    const TreeNodePtr row = tree_.selection().rowShowing(item);
    return row ? TreeModel::placeOf(*row) : platform::ShownItem::Place();
}

// ---- Delete ----

void ItemOperations::deleteItem(const platform::FolderItem& shownItem) {
    // A copy: the current item, often the one passed, is forgotten below.
    const platform::FolderItem item = shownItem;
    if (item.isNull()) return;
    // The item is found again as its row showed it, and held from before the
    // question: what the user confirms is what is deleted, whatever is moved
    // or swapped under its name while the sheet is open.
    const TreeNodePtr row = tree_.selection().rowShowing(item);
    platform::ShownItem held = row ? TreeModel::resolve(*row) : platform::ShownItem();
    if (!held.valid()) {
        // Gone or no longer the one shown: said, and nothing passes for
        // deleted; its folder shows what is there now.
        reportNotDeleted({{item.path(), held.error()}});
        tree_.folderChanged(item.parent().path());
        return;
    }
    struct stat st {};
    const bool folder = held.valid() && ::fstat(held.descriptor(), &st) == 0 && S_ISDIR(st.st_mode);
    if (!platform::MessageDialog::confirmWithin(
            host_.window, "Delete",
            QString("Do you really want to delete the ") + (folder ? "folder" : "file") + " '" +
                QString::fromStdString(item.displayName()) + "' ?",
            QString::fromUtf8("Warning\u2026 If you confirm, deleted data will be lost.")))
        return;
    if (host_.itemsGoing) host_.itemsGoing();
    removeShown(std::move(held), item);
}

void ItemOperations::deleteFolder(const platform::FolderItem& folder) {
    if (folder.isNull()) return;
    const TreeNodePtr row = tree_.selection().rowShowing(folder);
    removeShown(row ? TreeModel::resolve(*row) : platform::ShownItem(), folder);
}

void ItemOperations::removeShown(platform::ShownItem held, const platform::FolderItem& item) {
    host_.longWork().run(
        "Delete", [](const platform::WorkControl& c) { return deletingText(c.done()); },
        [held = std::move(held)](platform::WorkControl& control) {
            return platform::TreeRemover::remove(held, &control);
        },
        [this, item](const platform::TreeRemover::Report& report) {
            // What is left of a folder stopped or refused halfway shows as it is now.
            tree_.folderChanged(report.gone ? item.parent().path() : item.path());
            std::vector<platform::TreeRemover::Failure> failures;
            failures.insert(failures.end(), report.notDeleted.begin(), report.notDeleted.end());
            reportNotDeleted(failures, report.stopped, report.deleted);
        });
}

void ItemOperations::deleteSeveral(const std::vector<TreeNodePtr>& nodes, std::function<void()> done) {
    if (!platform::MessageDialog::confirmWithin(
            host_.window, "Delete", "Several items are selected. Do you really want to delete them ?",
            QString::fromUtf8("Warning\u2026 If you confirm, data deleted will be lost.")))
        return;
    if (host_.itemsGoing) host_.itemsGoing();
    // The collection is read as it was at the click; a folder deleted before
    // an item inside it leaves that item already gone, which is no failure.
    // Each item is found again as its row showed it just before it goes.
    std::vector<platform::ShownItem::Place> places;
    std::vector<std::string> paths;
    for (const TreeNodePtr& node : nodes)
        if (node && !node->ItemData.isNull()) {
            places.push_back(TreeModel::placeOf(*node));
            paths.push_back(node->ItemData.path());
        }
    host_.longWork().run(
        "Delete", [](const platform::WorkControl& c) { return deletingText(c.done()); },
        [places, paths](platform::WorkControl& control) {
            std::vector<platform::TreeRemover::Report> reports;
            for (std::size_t i = 0; i < places.size(); ++i) {
                if (control.stopRequested()) break;
                // A row that has no place any more (its folder's row gone) is
                // named by the path it showed.
                if (places[i].rootPath.empty()) {
                    platform::TreeRemover::Report refused;
                    refused.notDeleted.push_back({paths[i], platform::SystemError::Reason::NotShown});
                    reports.push_back(std::move(refused));
                    continue;
                }
                reports.push_back(platform::TreeRemover::remove(platform::ShownItem::resolve(places[i]), &control));
            }
            return reports;
        },
        [this, paths, done = std::move(done)](const std::vector<platform::TreeRemover::Report>& reports) {
            std::vector<platform::TreeRemover::Failure> failures;
            bool stopped = reports.size() < paths.size();
            std::uint64_t deleted = 0;
            // Each folder that changed lists again once, however many of its items went.
            std::set<std::string> changed;
            for (std::size_t i = 0; i < reports.size(); ++i) {
                const platform::TreeRemover::Report& report = reports[i];
                // What is left of a folder stopped or refused halfway shows as it is now.
                changed.insert(report.gone ? platform::FolderItem(paths[i]).parent().path() : paths[i]);
                failures.insert(failures.end(), report.notDeleted.begin(), report.notDeleted.end());
                stopped = stopped || report.stopped;
                deleted += report.deleted;
            }
            for (const std::string& folder : changed) tree_.folderChanged(folder);
            if (done) done();
            reportNotDeleted(failures, stopped, deleted);
        });
}

void ItemOperations::reportNotDeleted(const std::vector<platform::TreeRemover::Failure>& failures, bool stopped,
                                      std::uint64_t deleted) {
    reportEnd(stopped ? QString("Deleting was stopped: %1 deleted, the rest is kept.")
                            .arg(QString::fromStdString(platform::itemCount(deleted)))
                      : QString(),
              failures.empty() ? QString() : notDeletedText(failures));
}

void ItemOperations::reportEnd(const QString& stopped, const QString& problems) {
    if (!stopped.isEmpty()) {
        // A stop is the user's: said, with what it left, but not beeped.
        platform::MsgBox(problems.isEmpty() ? stopped : stopped + "\n\n" + problems, host_.window);
        return;
    }
    if (problems.isEmpty()) return;
    platform::Beep();
    platform::MsgBox(problems, host_.window);
}

QString ItemOperations::notDeletedText(const std::vector<platform::TreeRemover::Failure>& failures) {
    QString text = failures.size() == 1 ? QString("This item could not be deleted:")
                                        : QString("%1 items could not be deleted:").arg(failures.size());
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < failures.size() && i < kShown; ++i) {
        const auto& [path, error] = failures[i];
        const QString why = error == EBUSY
                                ? QString("a volume, or a folder where a volume is mounted, is never deleted")
                            : error.is(platform::SystemError::Reason::NotShown) ? QString(kNotShown)
                            : error == ENOENT ? QString("the item is gone, deleted or moved since it was shown")
                                              : errorText(error);
        text += "\n" + platform::displayText(path) + " (" + why + ")";
    }
    if (failures.size() > kShown) text += QString("\nand %1 more.").arg(failures.size() - kShown);
    return text;
}

// ---- Duplicate ----

// One copy to make: decided on the window's thread, made on the worker.
struct ItemOperations::DuplicatePlan {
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

ItemOperations::DuplicatePlan ItemOperations::planDuplicate(const platform::FolderItem& item,
                                                            const platform::ShownItem::Place& place,
                                                            bool onDesktop) const {
    DuplicatePlan plan;
    plan.source = item.path();
    plan.onDesktop = onDesktop;
    plan.place = place;
    plan.parts = partsOf(item);
    // Named by its full path, as every item of these reports is.
    plan.shown = platform::displayText(item.path());
    // A volume's mount point has a folder above it, but that folder lies on
    // another volume: a volume has no folder of its own to hold its copy.
    const auto volumes = host_.volumes ? host_.volumes() : nullptr;
    const bool volume =
        !onDesktop && ((volumes && volumes->findByMountPoint(item.path()) != nullptr) || item.isVolume());
    plan.folder = onDesktop ? platform::SpecialFolders::Desktop() : volume ? std::string() : item.parent().path();
    if (plan.folder.empty()) plan.problem = plan.shown + " (a volume has no folder to hold its copy)";
    return plan;
}

void ItemOperations::duplicateAll(std::vector<DuplicatePlan> plans, int day, std::function<void()> done) {
    struct Outcome {
        QStringList problems;
        std::uint64_t items = 0;
        bool stopped = false;
        std::vector<std::string> made;  // the copies' paths
    };
    // The folders that receive a copy list again once it is made.
    std::vector<std::string> changed;
    for (const DuplicatePlan& plan : plans)
        if (plan.problem.isEmpty() && std::find(changed.begin(), changed.end(), plan.folder) == changed.end())
            changed.push_back(plan.folder);
    host_.longWork().run(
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
                                            (source.error().is(platform::SystemError::Reason::NotShown) ||
                                                     plan.place.rootPath.empty()
                                                 ? QString(kNotShown)
                                                 : errorText(source.error())) +
                                            ")";
                    continue;
                }
                // Beside the item: into the folder it was found in, never
                // one reached by its path again. The desktop folder is the
                // one place named by a path: the user-dirs file names it.
                platform::HeldFolder desktop;
                int target = source.folderFd();
                if (plan.onDesktop) {
                    desktop = platform::HeldFolder::open(plan.folder);
                    if (!desktop.valid()) {
                        // A home without a desktop folder is common outside
                        // desktop environments: said as such, rather than as
                        // a fault of the item.
                        outcome.problems
                            << (desktop.error() == ENOENT || desktop.error() == ENOTDIR
                                    ? plan.shown +
                                          QString::fromUtf8(" (the desktop folder \u201C%1\u201D does not exist)")
                                              .arg(platform::displayText(plan.folder))
                                    : platform::displayText(plan.folder) + " (" + errorText(desktop.error()) + ")");
                        continue;
                    }
                    target = desktop.fd();
                }
                if (target < 0) {
                    outcome.problems << platform::displayText(plan.folder) + " (" + errorText(EBADF) + ")";
                    continue;
                }
                const platform::TreeCopier::Result r = platform::TreeCopier::copy(
                    source, target, plan.folder,
                    [&](int attempt) { return BaseName::duplicateName(parts, day, ticks, attempt); }, &control);
                outcome.items += r.items;
                outcome.stopped = outcome.stopped || r.stopped;
                if (r.copied) outcome.made.push_back((plan.folder == "/" ? std::string() : plan.folder) + "/" + r.name);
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
                    outcome.problems << platform::displayText(f.path) + " (" + notCopiedWhy(f.error) + ")";
                }
            }
            return outcome;
        },
        [this, changed = std::move(changed), done = std::move(done)](const Outcome& outcome) {
            if (host_.copiesMade) host_.copiesMade();
            // The user sees the copy made, where it is listed.
            if (!outcome.made.empty()) tree_.revealWhenListed(outcome.made.front());
            for (const std::string& folder : changed) tree_.folderChanged(folder);
            if (done) done();
            reportNotCopied(outcome.problems, outcome.stopped, outcome.items);
        });
}

void ItemOperations::duplicate(const platform::FolderItem& item, bool onDesktop) {
    if (item.isNull()) return;
    duplicateAll({planDuplicate(item, placeShowing(item), onDesktop)}, DuplicateStamp::dayOfYear(), {});
}

void ItemOperations::duplicateSeveral(const std::vector<TreeNodePtr>& nodes, bool onDesktop,
                                      std::function<void()> done) {
    // One day of the year for the whole command; the ticks are read per item.
    const int day = DuplicateStamp::dayOfYear();
    std::vector<DuplicatePlan> plans;
    for (const TreeNodePtr& node : nodes)
        if (node && !node->ItemData.isNull())
            plans.push_back(planDuplicate(node->ItemData, TreeModel::placeOf(*node), onDesktop));
    duplicateAll(std::move(plans), day, std::move(done));
}

void ItemOperations::reportNotCopied(const QStringList& problems, bool stopped, std::uint64_t copied) {
    reportEnd(stopped ? QString("Duplicating was stopped: %1 copied, the copy is not complete.")
                            .arg(QString::fromStdString(platform::itemCount(copied)))
                      : QString(),
              problems.isEmpty() ? QString() : notCopiedText(problems));
}

QString ItemOperations::notCopiedText(const QStringList& problems) {
    QString text = problems.size() == 1 ? QString("This item could not be copied:")
                                        : QString("%1 items could not be copied:").arg(problems.size());
    for (int i = 0; i < problems.size() && i < 10; ++i) text += "\n" + problems[i];
    if (problems.size() > 10) text += QString("\nand %1 more.").arg(problems.size() - 10);
    return text;
}

// ---- Save hexadecimal ----

void ItemOperations::saveHexa(const platform::FolderItem& item) {
    if (item.isNull()) return;
    // The file is found again as its row showed it and opened now, before
    // the dialog: the dump is of that file, whatever its name leads to by
    // the time the dialog closes.
    const TreeNodePtr row = tree_.selection().rowShowing(item);
    const platform::ShownItem found = row ? TreeModel::resolve(*row) : platform::ShownItem();
    platform::SystemError openError;
    platform::UniqueFd source = found.openForReading(openError);
    // The dialog opens on the folder the file was found in, held: the dump
    // goes into the folder the dialog lists, never one its path leads to later.
    platform::HeldFolder folder =
        source.valid() ? platform::HeldFolder::of(found.folderFd(), item.parent().path()) : platform::HeldFolder();
    if (!source.valid() || !folder.valid()) {
        HexDumpFile::Result refused;
        if (!source.valid()) {
            refused.status = openError.is(platform::SystemError::Reason::NotShown) ? HexDumpFile::Status::NotShown
                             : openError == ENOTSUP ? HexDumpFile::Status::SourceNotRegular
                                                    : HexDumpFile::Status::SourceUnreadable;
            refused.error = openError;
        } else {
            refused.status = HexDumpFile::Status::TargetUnwritable;
            refused.error = folder.error();
        }
        reportDump(refused);
        return;
    }
    const std::string suggested = BaseName::dumpName(partsOf(item));
    auto chosen = platform::dialogs().saveFile(host_.window, "Save",
                                               QString::fromUtf8("Save hexadecimal content into a text file\u2026"),
                                               "text/plain", platform::displayText(suggested), folder);
    if (!chosen) return;
    const std::optional<HexDumpFormatter::Layout> layout =
        host_.dumpLayout ? host_.dumpLayout() : std::optional<HexDumpFormatter::Layout>();
    if (!layout) return;  // no layout of that number: nothing is written
    const std::string into = chosen->folder.path();
    const platform::ItemIdentity intoShown = platform::ItemIdentity::of(chosen->folder.fd());
    host_.longWork().run(
        "Save",
        [](const platform::WorkControl& c) {
            return QString::fromUtf8("Saving the hexadecimal dump\u2026 %1 of %2 MB")
                .arg(QString::fromStdString(platform::groupedCount(c.done() / 1000000)),
                     QString::fromStdString(platform::groupedCount(c.total() / 1000000)));
        },
        [source = std::move(source), target = std::move(*chosen), layout = *layout](platform::WorkControl& control) {
            return HexDumpFile::save(source.get(), target, layout, &control);
        },
        [this, into, intoShown](const HexDumpFile::Result& result) {
            // The dump shows in its folder wherever that is open, as a copy
            // does; a name that leads elsewhere now shows no folder it went into.
            if (result.status == HexDumpFile::Status::Saved &&
                platform::ItemIdentity::ofPath(into.c_str()).sameItem(intoShown))
                tree_.folderChanged(into);
            reportDump(result);
        });
}

QString ItemOperations::dumpRefusal(const HexDumpFile::Result& r, bool* stopped) {
    if (stopped) *stopped = false;
    QString why;
    switch (r.status) {
    case HexDumpFile::Status::Saved: return {};
    case HexDumpFile::Status::Stopped:
        if (stopped) *stopped = true;
        return "The hexadecimal dump was not saved: it was stopped before its end.\nAny earlier file of "
               "that name is unchanged.";
    case HexDumpFile::Status::SourceNotRegular: why = "only the content of a file can be saved as hexadecimal."; break;
    case HexDumpFile::Status::NotShown: why = QString(kNotShown) + "."; break;
    case HexDumpFile::Status::TargetIsSource: why = "the dump cannot be written over the file it shows."; break;
    case HexDumpFile::Status::SourceUnreadable: why = "the file could not be read (" + errorText(r.error) + ")."; break;
    case HexDumpFile::Status::TargetUnwritable:
        why = "the dump file could not be written (" + errorText(r.error) + ").";
        break;
    case HexDumpFile::Status::TargetNotShown:
        why = "the file of that name is no longer the one the save dialog showed.";
        break;
    }
    return "The hexadecimal dump was not saved: " + why + "\nAny earlier file of that name is unchanged.";
}

void ItemOperations::reportDump(const HexDumpFile::Result& r) {
    bool stopped = false;
    const QString text = dumpRefusal(r, &stopped);
    if (text.isEmpty()) return;
    // A stop is the user's: said, but not beeped.
    if (!stopped) platform::Beep();
    platform::MsgBox(text, host_.window);
}

}  // namespace browser
