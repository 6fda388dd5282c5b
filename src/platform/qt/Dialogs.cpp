#include "platform/qt/Dialogs.h"

#include "platform/qt/ItemChooserDialog.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/qt/SaveFileDialog.h"
#include "platform/qt/SpecialFolders.h"
#include "platform/qt/WindowDecorations.h"

#include <QColorDialog>
#include <QSettings>

namespace platform {
namespace {

// Qt's dialogs keep their own settings (history, last folder, custom
// colours) in a file of theirs. The preferences file is the only file the
// program keeps, and a run leaves nothing else behind, not even when it is
// killed: those settings go to a folder that cannot be made, so every write
// of them fails quietly and every read finds nothing. Within a run the
// dialogs still remember in memory.
void keepToolkitSettingsOutOfTheUsersConfiguration() {
    static const bool moved = [] {
        const QString nowhere = QStringLiteral("/proc/vantorel-keeps-no-dialog-settings");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
        return true;
    }();
    (void)moved;
}

class DesktopDialogs final : public Dialogs {
public:
    std::optional<HeldFolder> selectFolder(QWidget* parent, const QString& actionCaption,
                                           const QString& prompt) override {
        // Not Qt's file dialog: its folder model sorts, filters and adds every
        // entry on the window's thread, seconds for a folder of 400,000. It
        // opens on the last folder chosen in this run, held since, under the
        // name it has now; else, or once that folder is removed, on the home
        // folder, never where the program happened to be started from.
        const std::string lastPath = last_.pathNow();
        HeldFolder start =
            lastPath.empty() ? HeldFolder::open(SpecialFolders::home()) : HeldFolder::of(last_.fd(), lastPath);
        ItemChooserDialog dlg(parent, ItemChooserDialog::Kind::Folder, prompt, actionCaption, std::move(start));
        dlg.setWindowModality(Qt::WindowModal);
        const int answer = dlg.exec();
        giveKeyboardBack(&dlg, parent);
        if (answer != QDialog::Accepted) return std::nullopt;
        HeldFolder chosen = std::move(dlg.takeChosen().folder);
        last_ = chosen.duplicate();
        return chosen;
    }

    std::optional<ChosenEntry> chooseApplication(QWidget* parent, const QString& actionCaption, const QString& prompt,
                                                 const std::string& initialFolder) override {
        ItemChooserDialog dlg(parent, ItemChooserDialog::Kind::Application, prompt, actionCaption,
                              HeldFolder::open(initialFolder));
        dlg.setWindowModality(Qt::ApplicationModal);
        const int answer = dlg.exec();
        giveKeyboardBack(&dlg, parent);
        if (answer != QDialog::Accepted) return std::nullopt;
        return dlg.takeChosen();
    }

    std::optional<std::uint32_t> selectColor(QWidget* parent, std::uint32_t initial, const QString& prompt) override {
        keepToolkitSettingsOutOfTheUsersConfiguration();
        QColorDialog dlg(QColor::fromRgb(QRgb(initial)), parent);
        if (!prompt.isEmpty()) dlg.setWindowTitle(prompt);
        // Closing it is its Cancel.
        WindowDecorations::apply(dlg, WindowDecorations::Kind::ClosableSheet);
        if (dlg.exec() != QDialog::Accepted) return std::nullopt;
        const QColor c = dlg.selectedColor();
        if (!c.isValid()) return std::nullopt;
        return std::uint32_t(c.rgb() & 0xFFFFFF);
    }
    std::optional<ChosenEntry> saveFile(QWidget* parent, const QString& actionCaption, const QString& prompt,
                                        const QString& mimeFilter, const QString& suggestedName,
                                        const HeldFolder& folder) override {
        // Not Qt's file dialog: its folder model sorts, filters and adds every
        // entry on the window's thread, seconds for a folder of 400,000.
        SaveFileDialog dlg(parent, prompt, actionCaption, mimeFilter, suggestedName, folder.duplicate());
        dlg.setWindowModality(Qt::WindowModal);
        const int answer = dlg.exec();
        giveKeyboardBack(&dlg, parent);
        if (answer != QDialog::Accepted) return std::nullopt;
        return dlg.takeChosen();
    }

private:
    HeldFolder last_;
};

DesktopDialogs g_desktop;
Dialogs* g_current = &g_desktop;

}  // namespace

Dialogs& dialogs() { return *g_current; }
void setDialogs(Dialogs* d) { g_current = d ? d : &g_desktop; }

}  // namespace platform
