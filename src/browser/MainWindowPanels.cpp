// The main window's side of the companion panels: what each needs of the
// window, opening the presentation the settings name, and what a panel's
// closing, saves and loads ask of the window.
#include "browser/MainWindow.h"

#include "app/App.h"
#include "app/MyMenu.h"
#include "browser/BrowserTreeView.h"
#include "hexview/HexaWindowDrawer.h"
#include "hexview/HexaWindowFloat.h"
#include "info/InfosContent.h"
#include "info/InfosWindowDrawer.h"
#include "info/InfosWindowFloat.h"

#include <QAction>
#include <QItemSelectionModel>

#include <type_traits>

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
    host.currentItem = [this] { return tree_->resolveCurrent(); };
    host.nodeSelected = [this] {
        const QItemSelectionModel* sel = MyTreeList ? MyTreeList->selectionModel() : nullptr;
        return sel && !sel->selectedRows().isEmpty();
    };
    host.volumes = [this] { return volumes(); };
    return host;
}

info::InfosPresentation* MainWindow::infosPanel() const {
    return dynamic_cast<info::InfosPresentation*>(infos_.panel());
}

hexview::HexaPresentation* MainWindow::hexaPanel() const {
    return dynamic_cast<hexview::HexaPresentation*>(hexa_.panel());
}

panels::CompanionPanel* MainWindow::ShowInfos(bool drawer) {
    auto wire = [this](auto* shown) {
        panels::CompanionPanel* panel = shown;
        connect(shown, &std::remove_pointer_t<decltype(shown)>::closed, this,
                [this, panel] { infos_.panelClosed(panel); });
        connect(shown->content(), &info::InfosContent::volumeSaved, this, [this] { ReadVolumes(); });
        // The node last expanded lists its folder again, so a new name or an
        // item made hidden shows; a node no longer in the tree is left alone.
        connect(shown->content(), &info::InfosContent::itemSaved, this, [this] { refreshCurrentNode(); });
    };
    info::InfosPresentation* shown;
    if (drawer) {
        auto* d = new info::InfosWindowDrawer(panelHost());
        wire(d);
        d->ShowWithin(this, 3);
        shown = d;
    } else {
        auto* f = new info::InfosWindowFloat(panelHost());
        wire(f);
        f->Show();
        shown = f;
    }
    if (SelectedIndex() == -1) shown->ClearDisplay();
    return shown;
}

panels::CompanionPanel* MainWindow::ShowHexa(bool drawer) {
    auto wire = [this](auto* shown) {
        panels::CompanionPanel* panel = shown;
        connect(shown, &std::remove_pointer_t<decltype(shown)>::closed, this,
                [this, panel] { hexa_.panelClosed(panel); });
        // A load repaints the information panel, which reads nothing again.
        connect(&shown->presenter(), &hexview::HexaPresenter::loaded, this, [this] {
            if (infos_.isOpen()) update();
        });
    };
    hexview::HexaPresentation* shown;
    if (drawer) {
        auto* d = new hexview::HexaWindowDrawer(panelHost());
        wire(d);
        d->ShowWithin(this, 2);
        shown = d;
    } else {
        auto* f = new hexview::HexaWindowFloat(panelHost());
        wire(f);
        f->Show();
        shown = f;
    }
    if (!panelHost().nodeSelected()) shown->ClearDisplay();
    return shown;
}

}  // namespace browser
