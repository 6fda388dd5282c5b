// The main window's side of the companion panels: what each needs of the
// window, opening the presentation the settings name, and what a panel's
// closing, saves and loads ask of the window.
#include "browser/MainWindow.h"

#include "app/App.h"
#include "app/MyMenu.h"
#include "browser/BrowserTreeView.h"
#include "hexview/HexaContent.h"
#include "info/HiddenListCarrier.h"
#include "info/InfosContent.h"
#include "panels/PanelDrawer.h"
#include "panels/PanelWindow.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QItemSelectionModel>

namespace browser {

bool MainWindow::infosInDrawer() { return app::theApp().FlagInfoDrawer; }

bool MainWindow::hexaInDrawer() { return app::theApp().FlagHexaDrawer; }

namespace {

// A panel's menu item says what choosing it does: it follows the panel's
// open flag, and nothing else writes it.
struct PanelItem {
    const char* name;
    const char* whenClosed;
    const char* whenOpen;
};

constexpr PanelItem kInfosItem{"OptionInfos", "Show informations…", "Hide informations…"};
constexpr PanelItem kHexaItem{"OptionHexa", "Show hexadecimal…", "Hide hexadecimal…"};

void writeItemText(const PanelItem& item, bool open) {
    if (QAction* a = app::MyMenu::instance().item(QLatin1String(item.name)))
        a->setText(QString::fromUtf8(open ? item.whenOpen : item.whenClosed));
}

}  // namespace

void MainWindow::infosOpenChanged(bool open) { writeItemText(kInfosItem, open); }

void MainWindow::hexaOpenChanged(bool open) { writeItemText(kHexaItem, open); }

panels::PanelHost MainWindow::panelHost() {
    panels::PanelHost host;
    host.window = this;
    // A panel is given the current item only while its row finds it as
    // shown, and held as found.
    host.currentItem = [this] { return tree_->selection().resolveCurrent(); };
    host.nodeSelected = [this] { return rowSelected(); };
    host.volumes = [this] { return volumes(); };
    // The settings as they stand at each use: a Save in Preferences applies
    // to a panel left open.
    host.modificationsAllowed = [] { return app::theApp().FlagModify; };
    host.folderSizes = [] { return app::theApp().FlagSizeFolder; };
    // The folder that holds a changed item lists again, so a new name, an
    // item made hidden or a new mode shows, whatever row was pressed since;
    // its row stays current only if it still is.
    host.itemChanged = [this](const platform::HeldItem& changed) {
        tree_->folderChanged(changed.item().parent().path(),
                             FolderTree::SavedItem{platform::ItemIdentity::of(changed.descriptor()), changed.name()});
    };
    return host;
}

panels::PanelPresentation* MainWindow::infosPanel() const {
    return dynamic_cast<panels::PanelPresentation*>(infos_.panel());
}

void MainWindow::endInfosSaves() {
    // A save under way is made, and reported, before the program ends.
    while (infosSaving()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Lines another program goes on writing into a list of hidden items a
    // save replaced reach no list once the program has ended: never lost
    // without a word.
    const std::vector<std::string> folders = info::HiddenListCarrier::letGo();
    if (folders.empty()) return;
    QString text =
        "Another program still has, or may still have, the former list of hidden items (\".hidden\") of "
        "these folders open for writing. Vantorel replaced that list, and from now on what the other program "
        "writes there will not be in the folder's list:";
    for (const std::string& f : folders) text += "\n" + platform::displayText(f);
    platform::Beep();
    platform::MsgBox(text);
}

bool MainWindow::infosSaving() const { return info::InfosContent::saving(); }

panels::PanelPresentation* MainWindow::hexaPanel() const {
    return dynamic_cast<panels::PanelPresentation*>(hexa_.panel());
}

panels::PanelContent* MainWindow::newInfosContent(bool drawer) {
    auto* content = new info::InfosContent(panelHost(), !drawer);
    connect(content, &info::InfosContent::volumeSaved, this, [this] { ReadVolumes(); });
    // A save runs off the window's thread: once reported, the window's work
    // may be settled.
    connect(content, &info::InfosContent::mainSaveReported, this, [this] {
        if (!workPending()) emit workSettled();
    });
    return content;
}

panels::PanelContent* MainWindow::newHexaContent() {
    auto* content = new hexview::HexaContent([] { return app::theApp().FlagModify; });
    // A load repaints the information panel, which reads nothing again: its
    // own window, which a floating panel does not share with this one.
    connect(&content->presenter(), &hexview::HexaPresenter::loaded, this, [this] {
        if (panels::PanelPresentation* infos = infosPanel()) infos->content()->window()->update();
    });
    return content;
}

panels::CompanionPanel* MainWindow::showPanel(panels::PanelSwitch& panelSwitch, panels::PanelContent* content,
                                              bool drawer) {
    const panels::PanelHost host = panelHost();
    panels::PanelPresentation* shown =
        drawer ? static_cast<panels::PanelPresentation*>(new panels::PanelDrawer(host, content))
               : new panels::PanelWindow(host, content);
    // The window closes both panels before it goes, so the switch outlives this.
    shown->whenClosed([&panelSwitch, shown] { panelSwitch.panelClosed(shown); });
    shown->open();
    if (!host.nodeSelected()) shown->clear();
    return shown;
}

}  // namespace browser
