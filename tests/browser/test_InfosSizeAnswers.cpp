// A folder's size is summed after the panel shows it; a walk that fails says
// so. The answer for an item the panel no longer shows, because the user
// pressed another row or the panel closed, is dropped with its message.
#include "BrowserFixture.h"

#include "info/FolderSizeTask.h"
#include "info/InfosContent.h"
#include "info/InfosPresenter.h"
#include "panels/PanelPresentation.h"
#include "search/SpotlightWindow.h"
#include "support/PermissionsBind.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

class SizeAnswers : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        recordPanels = false;
        app.FlagSizeFolder = true;
        app.FlagInfoDrawer = true;
        // A tree with something to walk before the refusal at its bottom.
        std::string rel = "deep";
        folder(rel);
        for (int level = 0; level < 20; ++level) {
            for (int i = 0; i < 20; ++i) file(rel + "/f" + std::to_string(i), 10);
            rel += "/d";
            folder(rel);
        }
        folder(rel + "/closed");
        ::chmod(path(rel + "/closed").c_str(), 0);
        file("other", 3);
        openOn();
        expand(rootNode());
        w->infosSwitch().open();
        panel = w->infosPanel()->content<info::InfosContent>();
        task = panel->findChild<info::FolderSizeTask*>();
        ASSERT_NE(task, nullptr);
    }
    void TearDown() override {
        reopenClosed();
        BrowserFixture::TearDown();
    }
    // Lets the temporary folder be removed.
    void reopenClosed() {
        std::string rel = "deep";
        for (int level = 0; level < 20; ++level) rel += "/d";
        ::chmod(path(rel + "/closed").c_str(), 0755);
    }
    // Clicks the failing folder; its size is still being summed on return,
    // since no event has been handled since.
    void clickDeep() {
        click(child(rootNode(), "deep"));
        ASSERT_EQ(panel->FileSize->text(), info::InfosPresenter::kCalculating);
    }

    info::InfosContent* panel = nullptr;
    QPointer<info::FolderSizeTask> task;
};

TEST_F(SizeAnswers, StayingOnTheFolderHearsTheRefusal) {
    PermissionsBind bind;
    ASSERT_TRUE(bind.active());
    clickDeep();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !desktop.alerts.messages.empty(); }, 60000));
    EXPECT_EQ(desktop.alerts.messages, (std::vector<QString>{"You have not authorizations to read this item."}));
    EXPECT_EQ(panel->FileSize->text(), info::InfosPresenter::kNotAvailable);
}

TEST_F(SizeAnswers, AnotherRowDropsTheAnswerWithItsMessage) {
    PermissionsBind bind;
    ASSERT_TRUE(bind.active());
    clickDeep();
    click(child(rootNode(), "other"));
    const QString otherSize = panel->FileSize->text();
    // The walk has ended, and whatever it had posted is handled now.
    EXPECT_FALSE(task->running());
    QApplication::processEvents();
    EXPECT_TRUE(desktop.alerts.messages.empty());
    EXPECT_EQ(panel->FileSize->text(), otherSize);
    EXPECT_NE(otherSize, info::InfosPresenter::kCalculating);
}

TEST_F(SizeAnswers, APanelClosedForASheetSaysNothingOverIt) {
    PermissionsBind bind;
    ASSERT_TRUE(bind.active());
    app.SpotlightIsAvailable = true;
    clickDeep();
    // Find… closes the panel and shows its sheet: the closed panel is only
    // destroyed once the sheet has gone, and its walk must not speak to the
    // user over the sheet meanwhile.
    bool walkEnded = false;
    std::vector<QString> heardUnderSheet;
    whenModal("SpotlightWindow", [&](QWidget* sheet) {
        // Either the closing stopped the walk, or its answer comes while the
        // sheet is up.
        // (Not QTest::qWait: it would destroy the closed panel, which the
        // sheet's own event loop does not do.)
        QElapsedTimer waited;
        waited.start();
        while (task && task->running() && desktop.alerts.messages.empty() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        walkEnded = task && !task->running();
        heardUnderSheet = desktop.alerts.messages;
        static_cast<search::SpotlightWindow*>(sheet)->ExitBtn[0]->click();  // Cancel
    });
    // From the window's event loop, as the menu item runs it: the panel
    // closed there is destroyed only once that loop has control again.
    QEventLoop windowLoop;
    QTimer::singleShot(0, w, [&] {
        w->ShowSpotlight();
        windowLoop.quit();
    });
    windowLoop.exec();
    EXPECT_FALSE(w->infosSwitch().isOpen());
    EXPECT_TRUE(walkEnded) << "the walk goes on for a panel that closed";
    EXPECT_TRUE(heardUnderSheet.empty());
    QApplication::processEvents();
    EXPECT_TRUE(desktop.alerts.messages.empty());
}

}  // namespace
