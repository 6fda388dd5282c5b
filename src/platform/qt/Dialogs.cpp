#include "platform/qt/Dialogs.h"

#include <QFile>
#include <QFileDialog>

namespace platform {
namespace {

class DesktopDialogs final : public Dialogs {
public:
    std::optional<std::string> selectFolder(QWidget* parent, const QString& actionCaption,
                                            const QString& prompt) override {
        QFileDialog dlg(parent, prompt);
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        dlg.setLabelText(QFileDialog::Accept, actionCaption);
        dlg.setWindowModality(Qt::WindowModal);
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
        return QFile::encodeName(dlg.selectedFiles().constFirst()).toStdString();
    }
};

DesktopDialogs g_desktop;
Dialogs* g_current = &g_desktop;

} // namespace

Dialogs& dialogs() { return *g_current; }
void setDialogs(Dialogs* d) { g_current = d ? d : &g_desktop; }

} // namespace platform
