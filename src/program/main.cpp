#include "app/App.h"
#include "app/MyFileTypes.h"
#include "app/MyMenu.h"
#include "browser/MainWindow.h"
#include "platform/identity/FolderItem.h"
#include "platform/macfiles/FinderInfo.h"
#include "platform/media/AlsaSoundOutput.h"
#include "platform/media/SoundOutputChoice.h"
#include "platform/qt/FocusMoveRepaint.h"
#include "platform/qt/GroupMinimiseGuard.h"
#include "platform/qt/ModalFocusGuard.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Vantorel");
    platform::GroupMinimiseGuard minimiseGuard;
    platform::ModalFocusGuard modalFocusGuard;
    platform::FocusMoveRepaint focusMoveRepaint;
    // The program reads no command line; the arguments go to Qt alone.
    // Kind codes of plain files come from their Finder information, kept in
    // an extended attribute or, where the file system has none, a companion.
    platform::FolderItem::setFinderInfoReader(&platform::readFinderInfo);
    // Sounds go to the desktop's audio output, opened when the first plays.
    platform::SoundOutputChoice::setMaker([] { return std::make_shared<platform::AlsaSoundOutput>(); });
    app::MyFileTypes::Initialize();
    app::App::OpenMainWindow = &browser::MainWindow::openShown;
    app::App app;
    app::MyMenu::instance();
    app.Event_Open();
    app.Event_NewDocument();
    return 0;
}
