// The preferences writer of the main window: the sheet, the save, and
// applying the new settings to the tree and the launcher.
#include "browser/MainWindow.h"

#include "app/App.h"
#include "app/LaunchMenuItem.h"
#include "app/MyMenu.h"
#include "app/PrefsFile.h"
#include "app/PrefsWindow.h"
#include "browser/BrowserTreeView.h"
#include "browser/TreeAppearance.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/qt/Quit.h"

#include <memory>

namespace browser {

void MainWindow::ApplePrefs_Action() { DisplayPrefs(); }

void MainWindow::DisplayPrefs() {
    // The companion panels close before the sheet opens, so a setting that
    // picks a presentation never changes under an open panel.
    infos_.close();
    hexa_.close();
    app::App& app = app::theApp();
    std::unique_ptr<app::PrefsWindow> sheet(new app::PrefsWindow(this, app.settings()));
    sheet->exec();
    platform::giveKeyboardBack(sheet.get(), this);

    if (sheet->Validate) {
        const app::PrefsFile file(app::App::prefsPath());
        if (!file.exists()) {
            sheet.reset();
            platform::Beep();
            platform::MsgBox(
                "Preferences file is missing ! This application will shut down, and a new preferences "
                "file will be created at the next launch.",
                this);
            endInfosSaves();
            platform::Quit(0);
        }
        sheet->values().storeInto(app.settings());
        // A file that could not be read at start is never written over in
        // that run; a failed write must not pass for a save either.
        if (app.prefsFileProtected) {
            platform::Beep();
            platform::MsgBox(
                "The preferences are not saved: the preferences file could not be read at start and "
                "is left as it is. The new settings apply until the program quits.",
                this);
        } else if (!app.savePreferences()) {
            platform::Beep();
            platform::MsgBox("The preferences could not be saved. The new settings apply until the program quits.",
                             this);
        }
        MyTreeList->applyAppearance(TreeAppearance::fromSettings(app));
        tellTreeTheSettings();
        ReadVolumes();
    }

    app::LaunchMenuItem::removeAll(app::OptionLaunch());
    app.InitMenuLaunch();
}

}  // namespace browser
