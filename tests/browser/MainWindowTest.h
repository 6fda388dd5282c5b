#pragma once
// The main window over a scratch home and a fixed list of volumes ("/" and
// one USB stick), deleted at the end of each test.
#include "app/App.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/identity/VolumeList.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QTest>

#include <memory>
#include <vector>

using app::App;
using browser::MainWindow;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindow::setVolumeSource([this] { return volumes; });
    }
    void TearDown() override {
        delete MainWindow::existing();
        MainWindow::setVolumeSource(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MainWindow* open() {
        MainWindow* w = MainWindow::instance();
        w->show();
        return w;
    }
    // A press on the window's first root ("/"), which makes it the current item.
    static void pressFirstRoot(MainWindow* w) {
        const QModelIndex index = w->tree()->model()->indexOf(w->tree()->model()->root(0).get());
        QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w->MyTreeList->visualRect(index).center());
        ASSERT_TRUE(w->MyFolderItem) << "the press made the root current";
    }
    static std::vector<QString> rootNames(MainWindow* w) {
        std::vector<QString> out;
        for (const auto& n : w->tree()->model()->roots()) out.push_back(n->text);
        return out;
    }

    TestDesktop desktop;
    App app;
    std::shared_ptr<const platform::VolumeList> volumes = sampleVolumes({"/media/nobody/USB STICK"});
};
