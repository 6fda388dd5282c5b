// The main window's version check: fetching the versions file, finding an
// offer in it, and the download window.
#include "browser/MainWindow.h"

#include "app/App.h"
#include "platform/programs/HandOffCheck.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/DisplayText.h"
#include "platform/qt/DocumentOpener.h"
#include "platform/qt/HTTPSocket.h"
#include "platform/qt/Quit.h"
#include "platform/qt/SpecialFolders.h"
#include "update/UpdateServer.h"
#include "update/UpdateWindow.h"
#include "update/VersionCheck.h"

#include <QFile>

#include <memory>

namespace browser {

namespace {

// The whole fetch, name lookup included, ends within this.
constexpr int kVersionsTimeoutMs = 10000;

update::VersionCheck versionCheck() { return update::VersionCheck(platform::SpecialFolders::Preferences()); }

// The check on request: the menu and the toolbar differ in their failure text.
void updateCheckOnRequest(MainWindow& w, const char* failureText) {
    if (!w.ConnectionAvailable()) {
        platform::Beep();
        platform::MsgBox(failureText, &w);
        return;
    }
    const QString offer = w.CheckUpdate("Vantorel");
    if (offer.isEmpty()) {
        platform::Beep();
        platform::MsgBox("You have the last version available.", &w);
        return;
    }
    w.ShowUpdate(offer);
}

}  // namespace

bool MainWindow::ConnectionAvailable() {
    platform::HTTPSocket socket;
    return versionCheck().ConnectionAvailable([&socket] {
        const QUrl url = update::UpdateServer::versionsUrl();
        // A build without an update host fails at once, without the network.
        if (!url.isValid() || url.isEmpty()) return std::string();
        return socket.get(url, kVersionsTimeoutMs).toStdString();
    });
}

QString MainWindow::CheckUpdate(const QString& name) {
    return QString::fromStdString(versionCheck().CheckUpdate(name.toStdString(), app::App::ShortVersion()));
}

void MainWindow::ShowUpdate(const QString& offer) {
    const update::VersionCheck::Offer o = update::VersionCheck::parseOffer(offer.toStdString());
    NewVersion = QString::fromStdString(o.version);
    NewVersionDate = QString::fromStdString(o.date);
    // Closed whichever way this ends, the quit included.
    std::unique_ptr<update::UpdateWindow> window(new update::UpdateWindow(NewVersion, NewVersionDate, this));
    window->exec();
    if (!window->Validate) return;
    // The package this update unpacked, never one an earlier download left.
    const std::string package = window->installerPackage;
    if (package.empty()) {
        // Quitting now would leave the user with no installer and no program.
        platform::Beep();
        platform::MsgBox("The update holds no installer package \"Vantorel.pkg\".", this);
        return;
    }
    // The program ends here: the cache goes as when the main window closes,
    // or the next start would offer this version again without asking.
    versionCheck().deleteCache();
    // A failure told after the quit would reach no one; nor would where the
    // package is, should the desktop's opener still be at work when the
    // program goes.
    const QString shown = platform::displayText(package);
    // The installer is run, not shown: it must be no other user's to rewrite.
    const platform::HandOffCheck::Answer handOff =
        platform::HandOffCheck::check(package, -1, platform::HandOffCheck::Reach::WayAndItem);
    if (!handOff.safe()) {
        platform::Beep();
        platform::MsgBox(QString::fromUtf8("The installer was not opened: %1. Open \"%2\" to install the new version.")
                             .arg(handOffRefusal(handOff), shown),
                         this);
    } else {
        using Answer = platform::DocumentOpener::Answer;
        switch (platform::documentOpener().openAndConfirm(package)) {
        case Answer::Taken: break;
        case Answer::NotTaken:
            platform::Beep();
            platform::MsgBox(
                QString("The installer could not be opened. Open \"%1\" to install the new version.").arg(shown), this);
            break;
        case Answer::StillOpening:
            platform::MsgBox(QString("The installer is still being opened. Should it not show, open \"%1\" to "
                                     "install the new version.")
                                 .arg(shown),
                             this);
            break;
        }
    }
    // The window goes before the quit; what it still holds is let go of
    // apart from the window's thread.
    window.reset();
    endInfosSaves();
    platform::Quit(0);
}

void MainWindow::startupUpdateCheck() {
    if (!ConnectionAvailable()) {
        platform::Beep();
        platform::MsgBox("Connection failed !", this);
        return;
    }
    const QString offer = CheckUpdate("Vantorel");
    if (!offer.isEmpty()) ShowUpdate(offer);
}

void MainWindow::AppleUpdate_Action() { updateCheckOnRequest(*this, "Connection failed !"); }

void MainWindow::toolUpdateAction() { updateCheckOnRequest(*this, "Conection failed !"); }

}  // namespace browser
