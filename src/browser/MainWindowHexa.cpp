// The main window's side of the hexadecimal view: opening it in the
// presentation the settings name, the show/hide command, and what a change
// of the tree's selection or a collapse does to an open view.
#include "browser/MainWindow.h"

#include "app/App.h"
#include "app/MyMenu.h"
#include "browser/BrowserTreeView.h"
#include "hexview/HexaWindowDrawer.h"
#include "hexview/HexaWindowFloat.h"

#include <QAction>
#include <QItemSelectionModel>

namespace {
bool nodeSelected(const BrowserTreeView* tree) {
    return tree && tree->selectionModel() && tree->selectionModel()->hasSelection();
}
} // namespace

bool MainWindow::WithinHexaLimit(std::int64_t length) {
    const App& app = theApp();
    return !app.FlagLimitHexa || length <= static_cast<std::int64_t>(app.SizeMaxHexa) * 1000;
}

HexaPanel* MainWindow::hexaPanel() const {
    if (theApp().FlagHexaDrawer) return HexaWindowDrawer::existing();
    return HexaWindowFloat::existing();
}

void MainWindow::ShowHexa() {
    HexaWindowIsOpen = true;
    if (QAction* a = MyMenu::instance().item("OptionHexa")) a->setText("Hide hexadecimal…");
    HexaHost host;
    host.window = this;
    host.itemToShow = [this]() -> std::optional<platform::FolderItem> {
        if (!nodeSelected(MyTreeList)) return std::nullopt;
        return MyFolderItem;
    };
    auto closed = [this] { HexaWindowIsOpen = false; };
    // A load repaints the information panel, which reads nothing again.
    auto loaded = [this] {
        if (InfosWindowIsOpen) update();
    };
    HexaPanel* panel;
    if (theApp().FlagHexaDrawer) {
        const bool fresh = !HexaWindowDrawer::existing();
        HexaWindowDrawer* d = HexaWindowDrawer::ShowWithin(host);
        if (fresh) {
            connect(d, &HexaWindowDrawer::Closed, this, closed);
            connect(&d->view(), &HexaView::loaded, this, loaded);
        }
        panel = d;
    } else {
        const bool fresh = !HexaWindowFloat::existing();
        HexaWindowFloat* f = HexaWindowFloat::Show(host);
        if (fresh) {
            connect(f, &HexaWindowFloat::Closed, this, closed);
            connect(&f->view(), &HexaView::loaded, this, loaded);
        }
        panel = f;
    }
    if (!nodeSelected(MyTreeList)) panel->ClearDisplay();
}

void MainWindow::CloseHexa() {
    if (!HexaWindowIsOpen) return;
    if (HexaPanel* p = hexaPanel()) p->Close();
    HexaWindowIsOpen = false;
}

void MainWindow::_OptionHexa_Action() {
    if (!HexaWindowIsOpen) ShowHexa();
    else CloseHexa();
}

void MainWindow::HexaSelectionChanged() {
    if (!HexaWindowIsOpen) return;
    HexaPanel* p = hexaPanel();
    if (!p) return;
    if (MyFolderItem && !WithinHexaLimit(MyFolderItem->length())) {
        CloseHexa();
        return;
    }
    HexaView& v = p->view();
    const platform::FolderItem* item = MyFolderItem ? &*MyFolderItem : nullptr;
    // Loading empties the view, drops the selection and goes back to the
    // first row; then an edit in progress ends without writing.
    v.DisplayHexa(item);
    v.endEdit();
}

void MainWindow::HexaClearDisplay() {
    if (!HexaWindowIsOpen) return;
    if (HexaPanel* p = hexaPanel()) p->ClearDisplay();
}
