#pragma once
// The commands that change items the tree shows: Delete, the multiple
// delete, Duplicate (beside the item or on the desktop) and Save
// hexadecimal. Each finds its items again as their rows showed them, runs
// on the window's one BackgroundWork, tells the tree what changed and says
// what it could not do. The window composes this class with the tree, the
// toolbar, the menus and the panels; what it needs of the window is handed
// in, never read from it.
#include "browser/HexDumpFile.h"
#include "browser/TreeNode.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/ShownItem.h"
#include "platform/writing/TreeRemover.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace platform {
class VolumeList;
}

namespace browser {

class BackgroundWork;
class FolderTree;

class ItemOperations final : public QObject {
    Q_OBJECT
public:
    // What the operations need of the window they serve.
    struct Host {
        // The window their questions and messages stand over.
        QWidget* window = nullptr;
        // The window's one long work, with its progress dialog.
        std::function<BackgroundWork&()> longWork;
        // The volumes the tree lists.
        std::function<std::shared_ptr<const platform::VolumeList>()> volumes;
        // The layout a dump is saved in, as the settings choose it now;
        // nothing for a setting that names none.
        std::function<std::optional<HexDumpFormatter::Layout>()> dumpLayout;
        // Deleting is confirmed: the panels close, and no item is current
        // any more, so no command reaches what takes its name afterwards.
        std::function<void()> itemsGoing;
        // A duplicate made its copies: no row stays current, as after a delete.
        std::function<void()> copiesMade;
    };

    ItemOperations(FolderTree& tree, Host host, QObject* parent = nullptr);

    // After a confirmation sheet, deletes the item as its row showed it.
    void deleteItem(const platform::FolderItem& item);
    // Deletes without asking (the question was asked already).
    void deleteFolder(const platform::FolderItem& folder);
    // After a confirmation sheet, deletes every node of `nodes` as its row
    // showed it, in order; `done` runs once the result is shown.
    void deleteSeveral(const std::vector<TreeNodePtr>& nodes, std::function<void()> done = {});
    // Copies the item under a dated name beside it, or on the desktop.
    void duplicate(const platform::FolderItem& item, bool onDesktop);
    void duplicateSeveral(const std::vector<TreeNodePtr>& nodes, bool onDesktop, std::function<void()> done = {});
    // Saves the file's bytes as hexadecimal text in a file chosen in the
    // save dialog, in the very folder the dialog listed.
    void saveHexa(const platform::FolderItem& item);

    // The messages, as the user reads them.
    static QString notDeletedText(const std::vector<platform::TreeRemover::Failure>& failures);
    static QString notCopiedText(const QStringList& problems);
    // Why a dump was not saved; empty for a saved one. `stopped` tells a
    // stop, which is the user's and not beeped.
    static QString dumpRefusal(const HexDumpFile::Result& r, bool* stopped = nullptr);

private:
    struct DuplicatePlan;
    DuplicatePlan planDuplicate(const platform::FolderItem& item, const platform::ShownItem::Place& place,
                                bool onDesktop) const;
    void duplicateAll(std::vector<DuplicatePlan> plans, int dayOfYear, std::function<void()> done);
    void removeShown(platform::ShownItem held, const platform::FolderItem& item);
    void reportNotDeleted(const std::vector<platform::TreeRemover::Failure>& failures, bool stopped = false,
                          std::uint64_t deleted = 0);
    void reportNotCopied(const QStringList& problems, bool stopped = false, std::uint64_t copied = 0);
    // A stopped run's words (empty when it ran to its end) and what it could
    // not do: said together, beeped only when not the user's stop.
    void reportEnd(const QString& stopped, const QString& problems);
    void reportDump(const HexDumpFile::Result& r);
    platform::ShownItem::Place placeShowing(const platform::FolderItem& item) const;

    FolderTree& tree_;
    Host host_;
};

}  // namespace browser
