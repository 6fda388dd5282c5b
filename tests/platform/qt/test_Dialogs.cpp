#include "platform/qt/Dialogs.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <fstream>
#include <set>

namespace {

// The real application chooser lists folders, desktop entries and executables
// only: a plain document is not offered.
TEST(Dialogs, ApplicationChooserOffersFoldersAndApplicationsOnly) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::ofstream(root + "/editor.desktop") << "[Desktop Entry]\nName=Editor\nExec=true\n";
    std::ofstream(root + "/tool") << "#!/bin/sh\n";
    ::chmod((root + "/tool").c_str(), 0755);
    std::ofstream(root + "/notes.txt") << "x";
    ::mkdir((root + "/sub").c_str(), 0755);

    std::set<QString> listed;
    bool seen = false;
    int lastCount = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        auto* view = dlg->findChild<QAbstractItemView*>("listView");
        if (!view || !view->model()) return;
        QAbstractItemModel* m = view->model();
        const QModelIndex parent = view->rootIndex();
        // The listing loads in the background: wait until it stops growing.
        const int count = m->rowCount(parent);
        const bool settled = count >= 3 && count == lastCount;
        lastCount = count;
        if (!settled) return;
        poll.stop();
        seen = true;
        for (int r = 0; r < m->rowCount(parent); ++r) listed.insert(m->index(r, 0, parent).data().toString());
        EXPECT_EQ(dlg->labelText(QFileDialog::Accept), "Add");
        auto* filter = dlg->findChild<QComboBox*>("fileTypeCombo");
        EXPECT_TRUE(filter && filter->isVisible());
        if (filter) {
            EXPECT_EQ(filter->currentText(), "Folders, desktop entries and programs");
        }
        dlg->reject();
    });
    poll.start();
    QTimer::singleShot(10000, [] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dlg->reject();
    });
    const auto chosen = platform::dialogs().chooseApplication(nullptr, "Add", "Select", root);
    EXPECT_FALSE(chosen.has_value());
    ASSERT_TRUE(seen);
    EXPECT_EQ(listed, (std::set<QString>{"editor.desktop", "sub", "tool"}));
}

// The real colour picker starts on the given colour and answers 0xRRGGBB, or
// nothing when dismissed.
TEST(Dialogs, ColourPickerAnswersThePickedColour) {
    for (bool confirm : {true, false}) {
        QColor startedOn;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            poll.stop();
            startedOn = dlg->currentColor();
            dlg->setCurrentColor(QColor(0x33, 0x66, 0x99));
            if (confirm) dlg->accept();
            else
                dlg->reject();
        });
        poll.start();
        const auto picked = platform::dialogs().selectColor(nullptr, 0x999999, QString());
        EXPECT_EQ(startedOn, QColor(0x99, 0x99, 0x99));
        EXPECT_EQ(picked, confirm ? std::optional<std::uint32_t>(0x336699) : std::nullopt);
    }
}

// The file dialogs keep their history and last folder out of the user's
// configuration folder, where the preferences file is the only one of ours.
TEST(Dialogs, FileDialogsWriteNothingIntoTheUsersConfiguration) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QFileInfo before(config + "/QtProject.conf");
    const bool existed = before.exists();
    const QDateTime changed = existed ? before.lastModified() : QDateTime();
    QTemporaryDir dir;
    auto chooseWhenShown = [&dir] {
        QTimer::singleShot(50, [&dir] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            dlg->setDirectory(dir.path());
            dlg->selectFile(dir.path());
            QMetaObject::invokeMethod(dlg, "accept");
        });
    };
    chooseWhenShown();
    EXPECT_TRUE(platform::dialogs().selectFolder(nullptr, "Select", "Select a root folder…").has_value());
    QTest::qWait(100);
    const QFileInfo after(config + "/QtProject.conf");
    EXPECT_EQ(after.exists(), existed);
    if (existed) {
        EXPECT_EQ(after.lastModified(), changed);
    }
    const QString kept = QSettings(QSettings::UserScope, "QtProject").fileName();
    EXPECT_FALSE(kept.startsWith(config + "/"));
    // Nor anywhere else: the run would leave it behind when it ends, as a
    // quit or a kill ends it, without unwinding.
    EXPECT_FALSE(QFileInfo::exists(kept)) << kept.toStdString();
}

}  // namespace
