#include "platform/qt/Dialogs.h"

#include "platform/qt/FolderChooserDialog.h"
#include "platform/qt/Launcher.h"
#include "platform/qt/OpenDialogs.h"
#include "platform/qt/SaveFileDialog.h"

#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSettings>
#include <QSortFilterProxyModel>

namespace platform {
namespace {

// Shows folders (to walk into) and what the launcher can start; name
// filters alone cannot say "has an execute bit".
class ApplicationFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* fs = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!fs) return true;
        const QModelIndex i = fs->index(row, 0, parent);
        if (fs->isDir(i)) return true;
        return isLaunchable(QFile::encodeName(fs->filePath(i)).toStdString());
    }
};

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
    std::optional<std::string> selectFolder(QWidget* parent, const QString& actionCaption,
                                            const QString& prompt) override {
        // Not Qt's file dialog: its folder model sorts, filters and adds every
        // entry on the window's thread, seconds for a folder of 400,000. It
        // starts where the last choice was made in this run.
        static std::string last = QFile::encodeName(QDir::currentPath()).toStdString();
        FolderChooserDialog dlg(parent, prompt, actionCaption, last);
        dlg.setWindowModality(Qt::WindowModal);
        const int answer = dlg.exec();
        giveKeyboardBack(&dlg, parent);
        if (answer != QDialog::Accepted) return std::nullopt;
        last = dlg.folder();
        return dlg.chosenPath();
    }

    std::optional<std::string> chooseApplication(QWidget* parent, const QString& actionCaption, const QString& prompt,
                                                 const std::string& initialFolder) override {
        keepToolkitSettingsOutOfTheUsersConfiguration();
        QFileDialog dlg(parent, prompt, QFile::decodeName(QByteArray::fromStdString(initialFolder)));
        // The filtering proxy needs Qt's own dialog, not the desktop's.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg.setProxyModel(new ApplicationFilter(&dlg));
        // The one filter names what the chooser lists; "*" lets the proxy decide.
        dlg.setOption(QFileDialog::HideNameFilterDetails, true);
        dlg.setNameFilter(QStringLiteral("Folders, desktop entries and programs (*)"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setLabelText(QFileDialog::Accept, actionCaption);
        dlg.setWindowModality(Qt::ApplicationModal);
        const int answer = dlg.exec();
        giveKeyboardBack(&dlg, parent);
        if (answer != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return QFile::encodeName(dlg.selectedFiles().constFirst()).toStdString();
    }

    std::optional<std::uint32_t> selectColor(QWidget* parent, std::uint32_t initial, const QString& prompt) override {
        keepToolkitSettingsOutOfTheUsersConfiguration();
        const QColor c = QColorDialog::getColor(QColor::fromRgb(QRgb(initial)), parent, prompt);
        if (!c.isValid()) return std::nullopt;
        return std::uint32_t(c.rgb() & 0xFFFFFF);
    }
    std::optional<std::string> saveFile(QWidget* parent, const QString& actionCaption, const QString& prompt,
                                        const QString& mimeFilter, const QString& suggestedName,
                                        const std::string& folder) override {
        // Not Qt's file dialog: its folder model sorts, filters and adds every
        // entry on the window's thread, seconds for a folder of 400,000.
        SaveFileDialog dlg(parent, prompt, actionCaption, mimeFilter, suggestedName, folder);
        dlg.setWindowModality(Qt::WindowModal);
        const int answer = dlg.exec();
        giveKeyboardBack(&dlg, parent);
        if (answer != QDialog::Accepted) return std::nullopt;
        return dlg.chosenPath();
    }
};

DesktopDialogs g_desktop;
Dialogs* g_current = &g_desktop;

}  // namespace

Dialogs& dialogs() { return *g_current; }
void setDialogs(Dialogs* d) { g_current = d ? d : &g_desktop; }

}  // namespace platform
