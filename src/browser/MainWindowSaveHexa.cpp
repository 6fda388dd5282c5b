// Saving the current file's bytes as hexadecimal text in a file the user
// names. Every layout is made here, never by running another program.
#include "app/App.h"
#include "browser/BackgroundWork.h"
#include "browser/BaseName.h"
#include "browser/HexDumpFile.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/Alerts.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/DisplayText.h"
#include "platform/system/CountText.h"
#include "platform/system/ScriptedQueries.h"
#include "platform/system/ShownItem.h"
#include "platform/system/UniqueFd.h"

#include <cerrno>
#include <cstring>

namespace browser {

void MainWindow::SaveHexa(const platform::FolderItem& item) {
    if (item.isNull()) return;
    // The file is found again as its row showed it and opened now, before
    // the dialog: the dump is of that file, whatever its name leads to by
    // the time the dialog closes.
    const TreeNodePtr row = tree_->rowShowing(item);
    const platform::ShownItem found = row ? TreeModel::resolve(*row) : platform::ShownItem();
    int openError = 0;
    platform::UniqueFd source = found.openForReading(openError);
    if (!source.valid()) {
        HexDumpFile::Result refused;
        refused.status = openError == ESTALE    ? HexDumpFile::Status::NotShown
                         : openError == ENOTSUP ? HexDumpFile::Status::SourceNotRegular
                                                : HexDumpFile::Status::SourceUnreadable;
        refused.error = openError;
        reportDump(refused);
        return;
    }
    const std::string ext = platform::ScriptedQueries::GetExtensionOfFile({item.path()});
    const std::string suggested = BaseName::dumpName(BaseName::split(item.name(), ext));
    const auto chosen =
        platform::dialogs().saveFile(this, "Save", QString::fromUtf8("Save hexadecimal content into a text file\u2026"),
                                     "text/plain", platform::displayText(suggested), item.parent().path());
    if (!chosen) return;
    HexDumpFormatter::Layout layout;
    switch (app::theApp().ValueDataHexa) {
    case 0: layout = HexDumpFormatter::Layout::Raw; break;
    case 1: layout = HexDumpFormatter::Layout::Canonical; break;
    case 2: layout = HexDumpFormatter::Layout::CanonicalSqueezed; break;
    default: return;  // no layout of that number: nothing is written
    }
    longWork().run(
        "Save",
        [](const platform::WorkControl& c) {
            return QString::fromUtf8("Saving the hexadecimal dump\u2026 %1 of %2 MB")
                .arg(QString::fromStdString(platform::groupedCount(c.done() / 1000000)),
                     QString::fromStdString(platform::groupedCount(c.total() / 1000000)));
        },
        [source = std::move(source), target = *chosen, layout](platform::WorkControl& control) {
            return HexDumpFile::save(source.get(), target, layout, &control);
        },
        [this](const HexDumpFile::Result& result) { reportDump(result); });
}

void MainWindow::reportDump(const HexDumpFile::Result& r) {
    QString why;
    switch (r.status) {
    case HexDumpFile::Status::Saved: return;
    case HexDumpFile::Status::Stopped:
        // A stop is the user's: said, but not beeped.
        platform::MsgBox(
            "The hexadecimal dump was not saved: it was stopped before its end.\nAny earlier file of "
            "that name is unchanged.",
            this);
        return;
    case HexDumpFile::Status::SourceNotRegular: why = "only the content of a file can be saved as hexadecimal."; break;
    case HexDumpFile::Status::NotShown: why = QString(kNotShown) + "."; break;
    case HexDumpFile::Status::TargetIsSource: why = "the dump cannot be written over the file it shows."; break;
    case HexDumpFile::Status::SourceUnreadable:
        why = "the file could not be read (" + QString::fromLocal8Bit(std::strerror(r.error)) + ").";
        break;
    case HexDumpFile::Status::TargetUnwritable:
        why = "the dump file could not be written (" + QString::fromLocal8Bit(std::strerror(r.error)) + ").";
        break;
    }
    platform::Beep();
    platform::MsgBox("The hexadecimal dump was not saved: " + why + "\nAny earlier file of that name is unchanged.",
                     this);
}

}  // namespace browser
