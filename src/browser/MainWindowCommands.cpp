// The main window's commands as the user reaches them: the menu bar, the
// toolbar and its drop-down, the tree's contextual menu and double click;
// which menu items are enabled; and the small commands that belong to no
// other part (file manager restart, contacts, user guide).
#include "browser/MainWindow.h"

#include "app/App.h"
#include "app/MakerContacts.h"
#include "app/MyMenu.h"
#include "app/TheToolBar.h"
#include "browser/CommandAvailability.h"
#include "browser/TreeModel.h"
#include "platform/identity/ShownItem.h"
#include "platform/media/ResourcesFolder.h"
#include "platform/programs/FileManagerRestart.h"
#include "platform/programs/HandOffCheck.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/DocumentOpener.h"
#include "platform/qt/MessageDialog.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/system/PathKind.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace browser {

// Each menu item is found by name and tied to its handler, every menu refreshes the enabled states
// as it opens, and the tree's double click, contextual menu and key moves are routed to the
// handlers below.
void MainWindow::connectCommands() {
    const app::MyMenu& m = app::MyMenu::instance();
    // Each menu item's name is paired with the handler its trigger runs. A name the menu lacks
    // yields no action and is skipped by the null check below rather than connected.
    const std::pair<const char*, void (MainWindow::*)()> handlers[] = {
        {"OptionFind", &MainWindow::OptionFind_Action},
        {"OptionDuplicate", &MainWindow::OptionDuplicate_Action},
        {"OptionDuplicateDesktop", &MainWindow::OptionDuplicateDesktop_Action},
        {"OptionSaveHexa", &MainWindow::OptionSaveHexa_Action},
        {"OptionDelete", &MainWindow::OptionDelete_Action},
        {"OptionFinder", &MainWindow::OptionFinder_Action},
        {"AppleUpdate", &MainWindow::AppleUpdate_Action},
        {"ContactMail", &MainWindow::ContactMail_Action},
        {"ContactSite", &MainWindow::ContactSite_Action},
        {"HelpGuide", &MainWindow::HelpGuide_Action},
    };
    for (const auto& [name, handler] : handlers)
        if (QAction* a = m.item(name)) connect(a, &QAction::triggered, this, handler);
    // A menu re-reads the flags just before it opens, so its items match the selection even where
    // no handler refreshed them.
    for (QMenu* menu : m.menus()) connect(menu, &QMenu::aboutToShow, this, &MainWindow::Event_EnableMenuItems);

    // A double click carries no position. MyTreeList_NodeDoubleClick ignores x and y, so zeros
    // stand in.
    connect(tree_, &FolderTree::rowDoubleClicked, this,
            [this](const TreeNodePtr& node) { MyTreeList_NodeDoubleClick(node, 0, 0); });
    connect(tree_, &FolderTree::contextualMenuAsked, this, &MainWindow::showContextualMenu);
    // A key that moves the selection runs the press handler, then refreshes the menu items, since
    // no menu opening will do it.
    connect(&tree_->selection(), &TreeSelection::keyMoved, this, [this](const TreeNodePtr& node) {
        MyTreeList_AfterMouseDown(node, 0);
        Event_EnableMenuItems();
    });
    // Shortcuts are matched without the menu showing: the states are made
    // current just before, whatever code changed the flags.
    qApp->installEventFilter(this);
}

// The filter is installed on the whole application, so it sees every object's events. Input that a
// running work refuses is swallowed before anything else handles it. ShortcutOverride comes before
// a shortcut is matched, so the states are refreshed then.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (inputRefused(watched, event)) return true;
    if (event->type() == QEvent::ShortcutOverride) Event_EnableMenuItems();
    return QMainWindow::eventFilter(watched, event);
}

// Which items are off is CommandAvailability's rule. Here each governed item is enabled exactly
// when it is not in the off list. Items it does not govern are left as they are, and names the
// menu lacks are skipped.
void MainWindow::Event_EnableMenuItems() {
    const app::App& app = app::theApp();
    const QStringList off = CommandAvailability::disabledMenuItems(flags(), app.SpotlightIsAvailable, app.FlagDelete);
    const app::MyMenu& m = app::MyMenu::instance();
    for (const QString& name : CommandAvailability::governedMenuItems())
        if (QAction* a = m.item(name)) a->setEnabled(!off.contains(name));
}

// ---- Toolbar ----

void MainWindow::MyToolBar_Open() {
    // MyToolBar_DropDownMenuAction tells the two entries apart by their text, so renaming one here
    // needs the same change there.
    auto* menu = new QMenu(MyToolBar);
    menu->addAction("Volumes");
    menu->addAction("Folder…");
    MyToolBar->setDropDownMenu(menu);
    // With deleting turned off in the settings, the delete button starts disabled. Only that
    // button is named in the change.
    if (!app::theApp().FlagDelete) applyButtons({.ToolDel = ButtonChange::Disable});
    if (!app::theApp().SpotlightIsAvailable) MyToolBar->ToolSearch->setEnabled(false);
}

// Any entry other than "Volumes" opens the folder chooser.
void MainWindow::MyToolBar_DropDownMenuAction(QAction*, QAction* menuItem) {
    if (menuItem->text() == QLatin1String("Volumes")) ReadVolumes();
    else
        ReadFolder();
}

// Buttons are told apart by their object names. A null action or an unknown name does nothing.
void MainWindow::MyToolBar_Action(QAction* item) {
    if (!item) return;
    const QString name = item->objectName();
    if (name == QLatin1String("ToolInfos")) infos_.toggle();
    else if (name == QLatin1String("ToolHexa"))
        hexa_.toggle();
    else if (name == QLatin1String("ToolSearch"))
        ShowSpotlight();
    else if (name == QLatin1String("ToolDel"))
        deleteCurrent();
    else if (name == QLatin1String("ToolUpdate"))
        toolUpdateAction();
    else if (name == QLatin1String("ToolPrefs"))
        DisplayPrefs();
}

// ---- Item commands ----

ItemOperations::Host MainWindow::itemOperationsHost() {
    // This runs while itemOps_ is being built, before infos_ and hexa_ are constructed. The
    // lambdas capture only this and touch those members when they are called later. The layout and
    // volumes are likewise read at each operation, not when the host is built.
    ItemOperations::Host host;
    host.window = this;
    host.longWork = [this]() -> BackgroundWork& { return longWork(); };
    host.volumes = [this] { return volumes(); };
    // ValueDataHexa 0 is raw, 1 canonical and 2 squeezed. Any other value, 3 for example, gives no
    // layout.
    host.dumpLayout = []() -> std::optional<HexDumpFormatter::Layout> {
        switch (app::theApp().ValueDataHexa) {
        case 0: return HexDumpFormatter::Layout::Raw;
        case 1: return HexDumpFormatter::Layout::Canonical;
        case 2: return HexDumpFormatter::Layout::CanonicalSqueezed;
        default: return std::nullopt;
        }
    };
    // The rows are going: no item is current until the next press.
    host.itemsGoing = [this] {
        infos_.close();
        hexa_.close();
        forgetCurrentItem();
    };
    // After copies only the current item is forgotten; unlike after a delete, the panels stay
    // open.
    host.copiesMade = [this] { forgetCurrentItem(); };
    return host;
}

// The collection is the one read at the last press; once the work is done
// it is emptied.
void MainWindow::MultipleDeleteItem() {
    // The collection is handed over as it stands now. It is cleared only once the result has been
    // shown, so it stays whole while the work runs.
    itemOps_.deleteSeveral(MyCollection, [this] { MyCollection.clear(); });
}

void MainWindow::MultipleDuplicateItem(bool onDesktop) {
    itemOps_.duplicateSeveral(MyCollection, onDesktop, [this] { MyCollection.clear(); });
}

// With several rows selected the collection is used and MyFolderItem is ignored. With one row and
// no current item, nothing happens.
void MainWindow::deleteCurrent() {
    if (flags().FlagMultipleSelection()) MultipleDeleteItem();
    else if (MyFolderItem)
        DeleteItem(*MyFolderItem);
}

void MainWindow::duplicateCurrent(bool onDesktop) {
    if (flags().FlagMultipleSelection()) MultipleDuplicateItem(onDesktop);
    else if (MyFolderItem)
        DuplicateItem(*MyFolderItem, onDesktop);
}

void MainWindow::OptionFind_Action() { ShowSpotlight(); }
void MainWindow::OptionDuplicate_Action() { duplicateCurrent(false); }
void MainWindow::OptionDuplicateDesktop_Action() { duplicateCurrent(true); }
void MainWindow::OptionDelete_Action() { deleteCurrent(); }

// The dump acts on the current item alone, even while several rows are selected.
void MainWindow::OptionSaveHexa_Action() {
    if (MyFolderItem) SaveHexa(*MyFolderItem);
}

// ---- Small commands ----

void MainWindow::OptionFinder_Action() {
    // Declining the confirmation does nothing.
    if (!platform::MessageDialog::confirmWithin(
            this, "Restart", "Do you really want to restart File Manager ?",
            QString::fromUtf8("This action can make current operations fail\u2026")))
        return;
    // A restart that ended nothing says why, as an open that nothing took does.
    const std::string notRestarted = platform::FileManagerRestart::message(platform::FileManagerRestart().restart());
    // An empty message stands for a restart that went through; only a non-empty one is beeped and
    // shown.
    if (notRestarted.empty()) return;
    platform::Beep();
    platform::MsgBox(QString::fromStdString(notRestarted), this);
}

// Gives the reason clause that callers place after "was not opened: ". A Safe verdict gives an
// empty text; callers test safe() first.
QString MainWindow::handOffRefusal(const platform::HandOffCheck::Answer& answer) {
    using Verdict = platform::HandOffCheck::Verdict;
    switch (answer.verdict) {
    case Verdict::Safe: break;
    case Verdict::OtherItem: return kNotShown;
    case Verdict::ChangeableByOthers:
        return QString::fromUtf8(
                   "the folder \u201c%1\u201d on its way can be changed by another user, who could make "
                   "it lead to another item")
            .arg(platform::displayText(answer.place));
    case Verdict::ItemChangeableByOthers:
        return QString::fromUtf8("\u201c%1\u201d can be changed by another user, who could make it do something else")
            .arg(platform::displayText(answer.place));
    case Verdict::Unreadable:
        // A vanished path gets plain words; any other error is given in the system's own text.
        if (answer.error == ENOENT) return "it is no longer there";
        return QString::fromUtf8("its way cannot be checked (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(answer.error)));
    }
    // Reached for Safe, and for a verdict value outside the enumeration.
    return {};
}

void MainWindow::openOrSay(const std::string& target, bool isLink, const QString& notOpened) {
    // The desktop's answer may take a few seconds: the window goes on, and
    // the message waits for any dialog opened meanwhile.
    platform::documentOpener().openThenTell(target, isLink, this, [this, notOpened](bool taken) {
        if (taken) return;
        platform::whenNoDialogOpen(this, [this, notOpened] {
            platform::Beep();
            platform::MsgBox(notOpened, this);
        });
    });
}

void MainWindow::ContactMail_Action() {
    // The message carries the address itself, so the user can still write when no mail program
    // takes the link.
    openOrSay(std::string("mailto:") + app::maker::kContactMail, true,
              QString("No mail program could be opened. The address to write to is %1.").arg(app::maker::kContactMail));
}

void MainWindow::ContactSite_Action() {
    openOrSay(app::maker::kWebSite, true,
              QString("No web browser could be opened. The site's address is %1.").arg(app::maker::kWebSite));
}

void MainWindow::HelpGuide_Action() {
    // The guide is a rich-text bundle: a folder whose text is TXT.rtf.
    const std::string resources = platform::ResourcesFolder::path();
    // With no resources folder the guide path stays empty and falls through to the missing-file
    // message.
    const std::string guide = resources.empty() ? std::string() : resources + "/UserGuide.rtfd";
    if (!guide.empty() && platform::isFolder(guide) && platform::isRegularFile(guide + "/TXT.rtf")) {
        // The file is checked before the desktop is handed its path. On a refusal the reason is
        // said and nothing is opened.
        const platform::HandOffCheck::Answer handOff = platform::HandOffCheck::check(guide + "/TXT.rtf");
        if (!handOff.safe()) {
            platform::Beep();
            platform::MsgBox(QString::fromUtf8("The user guide was not opened: %1.").arg(handOffRefusal(handOff)),
                             this);
            return;
        }
        openOrSay(guide + "/TXT.rtf", false,
                  QString::fromUtf8("The user guide could not be opened: no program opens \u201c%1\u201d.")
                      .arg(platform::displayText(guide + "/TXT.rtf")));
        return;
    }
    // Reached when there is no resources path, the bundle is not a folder, or TXT.rtf is not a
    // regular file.
    platform::Beep();
    platform::MsgBox("User Guide file is missing ! It must be in the current path.", this);
}

// ---- The tree ----

void MainWindow::MyTreeList_NodeDoubleClick(const TreeNodePtr& node, int, int) {
    // A double click on no node is ignored.
    if (!node) return;
    const platform::FolderItem& item = node->ItemData;
    // NodeActionFolder chooses the action: 0 expands or collapses, 1 opens the item, 2 opens its
    // enclosing folder. Any other value does nothing.
    const int action = app::theApp().NodeActionFolder;
    if (action == 1 || action == 2) {
        // What is handed to the desktop is what the row showed, found again
        // without following a link on the way; and the desktop, which looks
        // the path up again by itself, is handed it only where no other user
        // can make it lead elsewhere meanwhile.
        const platform::ShownItem found = TreeModel::resolve(*node);
        using platform::HandOffCheck;
        HandOffCheck::Answer handOff;
        // A row that no longer resolves is refused as another item. Action 1 checks the item's
        // path against the descriptor found. Action 2 checks the parent's path against the found
        // folder's descriptor when there is one and the item has a parent. Otherwise the verdict
        // is Safe.
        if (!found.valid()) handOff.verdict = HandOffCheck::Verdict::OtherItem;
        else if (action == 1)
            handOff = HandOffCheck::check(item.path(), found.descriptor());
        else if (found.folderFd() >= 0 && !item.parent().isNull())
            handOff = HandOffCheck::check(item.parent().path(), found.folderFd());
        else
            handOff.verdict = HandOffCheck::Verdict::Safe;  // nothing is handed over
        if (!handOff.safe()) {
            platform::Beep();
            platform::MsgBox(QString::fromUtf8("\u201c%1\u201d was not opened: %2.")
                                 .arg(platform::displayText(item.path()), handOffRefusal(handOff)),
                             this);
            return;
        }
    }
    // Reached only when no check ran or its verdict was safe.
    switch (action) {
    case 0:
        // A file has nothing to list.
        if (node->hasExpander) SetExpanded(node, !isExpanded(node));
        break;
    case 1:
        openOrSay(item.path(), false,
                  QString::fromUtf8("\u201c%1\u201d could not be opened: no program opens it.")
                      .arg(platform::displayText(item.path())));
        break;
    case 2: {
        // A volume is shown as a root of its own: there is no folder to open
        // around it.
        const platform::FolderItem parent = item.parent();
        // A disk, or an item with no parent, beeps instead of opening anything.
        if (item.macType() == "disk" || parent.isNull()) platform::Beep();
        else
            openOrSay(parent.path(), false,
                      QString::fromUtf8("The folder \u201c%1\u201d could not be opened: no program opens it.")
                          .arg(platform::displayText(parent.path())));
        break;
    }
    default: break;
    }
}

bool MainWindow::MyTreeList_ConstructContextualMenu(QMenu* base, int, int) {
    const app::App& app = app::theApp();
    // An empty list means no menu is shown. A "-" entry is a separator.
    const QStringList entries = CommandAvailability::contextualEntries(rowSelected(), flags(), app.FlagDelete);
    if (entries.isEmpty()) return false;
    for (const QString& text : entries) {
        if (text == QLatin1String("-")) base->addSeparator();
        else
            base->addAction(text);
    }
    return true;
}

// Entries are matched by the text contextualEntries gave them. A null entry or unknown text does
// nothing, yet true is still returned.
bool MainWindow::MyTreeList_ContextualMenuAction(QAction* entry) {
    const QString text = entry ? entry->text() : QString();
    if (text == QLatin1String("Duplicate")) duplicateCurrent(false);
    else if (text == QLatin1String("Duplicate on desktop"))
        duplicateCurrent(true);
    else if (text == QLatin1String("Save hexadecimal"))
        OptionSaveHexa_Action();
    else if (text == QLatin1String("Delete"))
        deleteCurrent();
    return true;
}

void MainWindow::showContextualMenu(const QPoint& globalPos) {
    // The window is the menu's parent and the menu deletes itself on closing. A menu that got no
    // entries is deleted at once and never shown.
    auto* menu = new QMenu(this);
    menu->setObjectName("ContextualMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Every entry shows, a separator at the end included.
    menu->setSeparatorsCollapsible(false);
    if (!MyTreeList_ConstructContextualMenu(menu, globalPos.x(), globalPos.y())) {
        delete menu;
        return;
    }
    connect(menu, &QMenu::triggered, this, [this](QAction* entry) { MyTreeList_ContextualMenuAction(entry); });
    // popup does not block: the entry's command runs later from the triggered signal.
    menu->popup(globalPos);
}

}  // namespace browser
