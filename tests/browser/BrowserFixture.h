#pragma once
// A main window over a temporary folder, driven as a person would: presses
// on rows, expanders switched, the companion panels recorded.
#include "app/App.h"
#include "app/TheToolBar.h"
#include "browser/BrowserTreeView.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/identity/VolumeList.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

using app::App;
using browser::MainWindow;
using browser::TreeNodePtr;

// What the browser asked of the companion panels, in order: each panel
// opens as a recording one in place of its real presentations.
struct RecordedPanels {
    struct Recorder : panels::CompanionPanel {
        Recorder(std::vector<std::string>& calls, std::string show, std::string name)
            : calls(calls), show(std::move(show)), name(std::move(name)) {}
        void showItem(const platform::HeldItem& i) override { calls.push_back(show + " " + i.name()); }
        void clear() override { calls.push_back("Clear" + name); }
        void closePanel() override {
            calls.push_back("Close" + name);
            open = false;
        }
        bool isOpen() const override { return open; }
        std::vector<std::string>& calls;
        std::string show, name;
        bool open = false;
    };
    std::vector<std::string> calls;
    Recorder infos{calls, "DisplayInfos", "Infos"};
    Recorder hexa{calls, "RefreshHexa", "Hexa"};
    void install(MainWindow* w) {
        w->infosSwitch().setOpener([this](bool) {
            infos.open = true;
            return &infos;
        });
        w->hexaSwitch().setOpener([this](bool) {
            hexa.open = true;
            return &hexa;
        });
    }
    bool saw(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MainWindow::setVolumeSource([this] { return volumes; });
        app.FlagDelete = false;
        ASSERT_TRUE(tmp.isValid());
        root = QFile::encodeName(tmp.path()).toStdString();
    }
    void TearDown() override {
        delete MainWindow::existing();
        MainWindow::setVolumeSource(nullptr);
    }

    // The window with `folder` (the temporary folder by default) as its only root.
    MainWindow* openOn(const std::string& folder = {}) {
        desktop.dialogs.folders.push_back(folder.empty() ? root : folder);
        w = MainWindow::instance();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        // The start-up update check runs once the window is on screen; a test
        // starts after it, so its answer never mixes with the test's own.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->startupCheckPending(); }));
        w->ReadFolder();
        if (recordPanels) panels.install(w);
        return w;
    }
    TreeNodePtr rootNode() const { return w->tree()->model()->root(0); }
    // The window opened on the temporary folder and its tree expanded down to
    // `rel` ("a/b/name"): the row of `rel`.
    TreeNodePtr openDownTo(const std::string& rel) {
        openOn();
        TreeNodePtr node = rootNode();
        for (size_t from = 0;;) {
            expand(node);
            const size_t slash = rel.find('/', from);
            node = child(node, rel.substr(from, slash - from));
            if (slash == std::string::npos) return node;
            from = slash + 1;
        }
    }
    TreeNodePtr child(const TreeNodePtr& parent, const std::string& name) const {
        for (const auto& c : parent->children)
            if (c->ItemData.name() == name) return c;
        ADD_FAILURE() << "no child " << name;
        return nullptr;
    }
    std::vector<std::string> childNames(const TreeNodePtr& parent) const {
        std::vector<std::string> out;
        for (const auto& c : parent->children) out.push_back(c->ItemData.name());
        return out;
    }
    void expand(const TreeNodePtr& node) {
        w->SetExpanded(node, true);
        settle();
    }
    // Lets the window's work run to its end: listings, deletions, copies and
    // dumps show their results on the window's thread, after the command.
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !w->workPending(); }, 60000)) << "work still pending";
        QApplication::processEvents();
    }
    QPoint centreOf(const TreeNodePtr& node) const {
        w->MyTreeList->scrollTo(w->tree()->model()->indexOf(node.get()));
        return w->MyTreeList->visualRect(w->tree()->model()->indexOf(node.get())).center();
    }
    // A press and release on the row, as the mouse would.
    void click(const TreeNodePtr& node, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, mods, centreOf(node));
    }
    void clickEmptySpace() {
        const QPoint below(5, w->MyTreeList->viewport()->height() - 3);
        ASSERT_FALSE(w->MyTreeList->indexAt(below).isValid());
        QTest::mouseClick(w->MyTreeList->viewport(), Qt::LeftButton, Qt::NoModifier, below);
    }

    std::string path(const std::string& rel) const { return root + "/" + rel; }
    void file(const std::string& rel, std::size_t size = 0, mode_t mode = 0644) {
        std::ofstream(path(rel), std::ios::binary) << std::string(size, 'x');
        ::chmod(path(rel).c_str(), mode);
    }
    void folder(const std::string& rel) { ::mkdir(path(rel).c_str(), 0755); }

    TestDesktop desktop;
    App app;
    std::shared_ptr<const platform::VolumeList> volumes = sampleVolumes({});
    QTemporaryDir tmp;
    std::string root;
    MainWindow* w = nullptr;
    RecordedPanels panels;
    // False: the window opens its real panels.
    bool recordPanels = true;
};
