/*
 * Tests for the search sheet window and the wait window, run against a fake desktop that records
 * alerts. The fixture takes the single sheet window from instance() and, after each test, closes
 * it and flushes deferred deletions so the next test gets a window in its first state. The sheet
 * tests cover the initial layout, how ticking enables rows, the parenthesis toggles, the OK check
 * on parenthesis counts and how criteria() reads the controls. The wait tests drive
 * SearchRunner::run. While the work runs, the window thread must keep handling events, a stop
 * asked for through Escape or the close box must reach the work's WorkControl, and the
 * SearchProgress counts must appear in the window. A failure thrown by the work must come back to
 * the caller and be written to the debug log.
 */
#include "platform/system/DebugLog.h"
#include "search/ParenLabel.h"
#include "search/SearchRunner.h"
#include "search/SpotlightWindow.h"
#include "search/WaitWindow.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using search::ParenLabel;
using search::SearchCriteria;
using search::SearchRunner;
using search::SpotlightWindow;
using search::WaitWindow;

namespace {

class Sheet : public ::testing::Test {
protected:
    void SetUp() override { w = SpotlightWindow::instance(); }
    void TearDown() override {
        // existing() yields the window only if one is still alive, so a test that already closed
        // it is not closed twice.
        if (SpotlightWindow::existing()) SpotlightWindow::existing()->Close();
        // Close leaves the window to be deleted later. Flushing DeferredDelete here makes that
        // deletion happen before the next test asks instance() for a window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The click lands inside the label so that its own mouse handling toggles the parenthesis.
    void press(ParenLabel* label) { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5)); }
    // Checks that a row's controls are either all enabled or all disabled, and that its value
    // field agrees. Row 3 is the date row, whose value is the date combo box. A row whose LinkMenu
    // is null has no link menu, and that menu is left out of the check.
    bool rowEnabled(int i) {
        bool all = w->TypeMenu[i]->isEnabled() && w->CondMenu[i]->isEnabled() && w->ParIn[i]->isEnabled() &&
                   w->ParOut[i]->isEnabled();
        bool none = !w->TypeMenu[i]->isEnabled() && !w->CondMenu[i]->isEnabled() && !w->ParIn[i]->isEnabled() &&
                    !w->ParOut[i]->isEnabled();
        QWidget* value = i < 3 ? static_cast<QWidget*>(w->LabelEdit[i]) : w->LabelDateEDit;
        if (w->LinkMenu[i]) {
            all = all && w->LinkMenu[i]->isEnabled();
            none = none && !w->LinkMenu[i]->isEnabled();
        }
        EXPECT_TRUE(all || none) << "row " << i << " is half enabled";
        EXPECT_EQ(value->isEnabled(), all) << "row " << i;
        return all;
    }

    // Records beeps and alert titles that the sheet raises, read by the OK test.
    TestDesktop desktop;
    SpotlightWindow* w = nullptr;
};

TEST_F(Sheet, OpensInTheLayoutsFirstState) {
    // Row 2's checkbox starts disabled until row 1 is ticked. Grey 0x7F text marks a parenthesis
    // that is off. Row 0 has no closing parenthesis and the date row no opening one, so those
    // labels are hidden.
    EXPECT_EQ(w->size(), QSize(658, 427));
    EXPECT_EQ(w->windowTitle(), "Vantorel") << "titled by the program, never \"Untitled\"";
    EXPECT_FALSE(w->Validate);
    EXPECT_TRUE(w->ActCB[0]->isChecked() && w->ActCB[0]->isEnabled());
    EXPECT_TRUE(!w->ActCB[1]->isChecked() && w->ActCB[1]->isEnabled());
    EXPECT_TRUE(!w->ActCB[2]->isChecked() && !w->ActCB[2]->isEnabled());
    EXPECT_TRUE(!w->ActCB[3]->isChecked() && w->ActCB[3]->isEnabled());
    EXPECT_TRUE(rowEnabled(0));
    EXPECT_FALSE(rowEnabled(1));
    EXPECT_FALSE(rowEnabled(2));
    EXPECT_FALSE(rowEnabled(3));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(w->ArrayParIn[i] || w->ArrayParOut[i]);
        EXPECT_EQ(w->ParIn[i]->textColour(), QColor(0x7F, 0x7F, 0x7F));
        EXPECT_EQ(w->ParOut[i]->textColour(), QColor(0x7F, 0x7F, 0x7F));
    }
    EXPECT_TRUE(w->ParOut[0]->isHidden());
    EXPECT_TRUE(w->ParIn[3]->isHidden());
    EXPECT_EQ(w->TypeMenu[0]->count(), 5);
    EXPECT_EQ(w->CondMenu[0]->itemText(5), "[…]");
    EXPECT_EQ(w->TypeMenu[3]->itemText(2), "Last use");
    EXPECT_EQ(w->CondMenu[3]->itemText(1), ">");
    EXPECT_EQ(w->LabelDateEDit->currentText(), "Today");
    EXPECT_TRUE(w->LabelDateEDit->isEditable());
    EXPECT_TRUE(w->CaseCB->isChecked());
    EXPECT_EQ(w->InvisibleMenu->currentText(), "Visible items");
    EXPECT_TRUE(w->ExitBtn[1]->isDefault());
}

TEST_F(Sheet, TickingAndUntickingRows) {
    // Ticking row 1 enables row 2's checkbox.
    w->ActCB[1]->click();
    EXPECT_TRUE(rowEnabled(1));
    EXPECT_TRUE(w->ActCB[2]->isEnabled());
    // Unticking row 0 only disables row 1's checkbox: row 1 keeps its tick and its controls stay
    // enabled.
    w->ActCB[0]->click();
    EXPECT_FALSE(rowEnabled(0));
    EXPECT_FALSE(w->ActCB[1]->isEnabled());
    EXPECT_TRUE(w->ActCB[1]->isChecked()) << "row 1 stays as it was";
    EXPECT_TRUE(rowEnabled(1));
    w->ActCB[3]->click();
    EXPECT_TRUE(rowEnabled(3)) << "the date row is free of the others";
}

TEST_F(Sheet, ParenthesesToggleAndColour) {
    press(w->ParIn[0]);
    EXPECT_TRUE(w->ArrayParIn[0]);
    EXPECT_EQ(w->ParIn[0]->textColour(), QColor(0, 0, 0));
    press(w->ParIn[0]);
    EXPECT_FALSE(w->ArrayParIn[0]);
    EXPECT_EQ(w->ParIn[0]->textColour(), QColor(0x7F, 0x7F, 0x7F));
    // Called directly with a row index, the handler returns false and still sets the flag.
    EXPECT_FALSE(w->ParOut_MouseDown(2, 0, 0));
    EXPECT_TRUE(w->ArrayParOut[2]);
}

// OK only compares the number of "(" with the number of ")" set. A flag counts whether its row is
// ticked or its label hidden. A mismatch beeps, raises "Parentheses error !", leaves Validate
// false and keeps the window open.
TEST_F(Sheet, OkChecksOnlyTheCounts) {
    w->ActCB[1]->click();
    press(w->ParIn[1]);
    w->ExitBtn[1]->click();
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "Parentheses error !"}));
    EXPECT_FALSE(w->Validate);
    w->ActCB[1]->click();  // unticked, but its "(" still counts
    w->ActCB[2]->setEnabled(true);
    // Row 0's hidden ")" balances the "(" set on row 1 above, so the counts now match.
    w->ParOut_MouseDown(0, 0, 0);  // a hidden one counts too
    w->show();
    w->ExitBtn[1]->click();
    EXPECT_TRUE(w->Validate);
    // A passing OK sets Validate and hides the window.
    EXPECT_TRUE(w->isHidden());
}

TEST_F(Sheet, CancelAfterAFailedOk) {
    // A lone "(" on row 1 makes the next OK fail.
    w->ParIn_MouseDown(1, 0, 0);
    w->show();
    w->ExitBtn[1]->click();
    EXPECT_FALSE(w->isHidden());
    // Cancel hides the window even after a failed OK and leaves Validate false.
    w->ExitBtn[0]->click();
    EXPECT_FALSE(w->Validate);
    EXPECT_TRUE(w->isHidden());
}

// criteria() copies menu indexes as they are into attribute and op. It keeps the typed value
// untrimmed (" x "). Row 2 stays unticked because it was never clicked.
TEST_F(Sheet, CriteriaReadTheControls) {
    w->LabelEdit[0]->setText("report");
    w->TypeMenu[0]->setCurrentIndex(1);
    w->CondMenu[0]->setCurrentIndex(2);
    w->ActCB[1]->click();
    w->LinkMenu[1]->setCurrentIndex(1);
    w->LabelEdit[1]->setText(" x ");
    w->ParIn_MouseDown(1, 0, 0);
    w->ParOut_MouseDown(1, 0, 0);
    w->ActCB[3]->click();
    w->CondMenu[3]->setCurrentIndex(2);
    w->LabelDateEDit->setEditText("2008-05-12");
    // The case box starts checked, so one click makes the search case-sensitive.
    w->CaseCB->click();
    w->InvisibleMenu->setCurrentIndex(2);
    const SearchCriteria c = w->criteria();
    EXPECT_EQ(c.rows[0].value, "report");
    EXPECT_EQ(c.rows[0].attribute, 1);
    EXPECT_EQ(c.rows[0].op, 2);
    EXPECT_TRUE(c.rows[1].ticked);
    EXPECT_EQ(c.rows[1].link, 1);
    EXPECT_EQ(c.rows[1].value, " x ");
    EXPECT_TRUE(c.rows[1].parIn && c.rows[1].parOut);
    EXPECT_FALSE(c.rows[2].ticked);
    EXPECT_TRUE(c.dateTicked);
    EXPECT_EQ(c.dateOp, "<") << "the operator's text, not its index";
    EXPECT_EQ(c.dateValue, "2008-05-12");
    EXPECT_FALSE(c.caseInsensitive);
    EXPECT_EQ(c.visibility, 2);
}

TEST_F(Sheet, ClosingStartsTheNextSearchAfresh) {
    w->ParIn_MouseDown(2, 0, 0);
    w->LabelEdit[0]->setText("old");
    w->Close();
    // Only once the old window is deleted does instance() build a new one, with its parentheses
    // cleared and its fields empty.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = SpotlightWindow::instance();
    EXPECT_FALSE(w->ArrayParIn[2]);
    EXPECT_TRUE(w->LabelEdit[0]->text().isEmpty());
}

TEST(Wait, WindowKeepsPaintingWhileTheWorkRuns) {
    TestDesktop desktop;
    WaitWindow* wait = WaitWindow::instance();
    wait->show();
    EXPECT_EQ(wait->size(), QSize(368, 98));
    EXPECT_TRUE(wait->isModal());
    // The work ends only once the window thread has run three timer ticks
    // meanwhile; a window thread blocked on the work would never run them.
    std::atomic<int> ticks{0};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    bool gaveUp = false;
    SearchRunner::run([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ticks < 3 && !(gaveUp = std::chrono::steady_clock::now() > deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_FALSE(gaveUp) << "the window thread kept running its events";
    QSignalSpy stops(wait, &WaitWindow::stopRequested);
    // A plain close() only emits stopRequested once and leaves the window shown.
    wait->close();
    EXPECT_TRUE(wait->isVisible()) << "the close box asks for a stop; the window stays until the work has stopped";
    EXPECT_EQ(stops.count(), 1);
    // Close() clears the single instance at once, before the deferred deletion runs.
    wait->Close();
    EXPECT_EQ(WaitWindow::existing(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Works until the stop flag is set, counting as it goes; gives up after
// twenty seconds so that a stop that never comes fails the test, not the run.
void countUntilStopped(const platform::WorkControl& stop, platform::SearchProgress& progress, bool& gaveUp) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop.stopRequested() && !(gaveUp = std::chrono::steady_clock::now() > deadline)) {
        ++progress.examined;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(Wait, EscapeAndTheCloseBoxStopTheWork) {
    // Both ways of asking for a stop are run, each with its own desktop and window.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        TestDesktop desktop;
        WaitWindow* wait = WaitWindow::instance();
        wait->show();
        platform::WorkControl stop;
        platform::SearchProgress progress;
        // The callback given to whenModal plays the user, pressing Escape or the close box on the
        // window named "WaitWindow".
        whenModal("WaitWindow", [escape](QWidget* w) {
            if (escape) QTest::keyClick(w, Qt::Key_Escape);
            else
                w->close();
        });
        bool gaveUp = false;
        // Passing the window, stop flag and progress lets the window's stop request set the flag
        // that ends countUntilStopped.
        SearchRunner::run([&] { countUntilStopped(stop, progress, gaveUp); }, wait, &stop, &progress);
        EXPECT_FALSE(gaveUp) << "the stop reached the work";
        EXPECT_TRUE(wait->stopWasRequested());
        // After a stop is asked for, the window shows "Stopping…" in place of the counts.
        EXPECT_EQ(wait->progressText->text(), "Stopping…");
        EXPECT_TRUE(wait->isVisible()) << "the caller closes it once the work is done";
        wait->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(Wait, CountsShowWhileTheWorkRuns) {
    TestDesktop desktop;
    WaitWindow* wait = WaitWindow::instance();
    wait->show();
    EXPECT_TRUE(wait->progressText->text().isEmpty());
    platform::WorkControl stop;
    platform::SearchProgress progress;
    // The work goes on until the window has shown its counts: the window
    // thread reads the label, the work only the flag.
    std::atomic<bool> shown{false};
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The counts are shown with thousands separators, as in 1234567 examined becoming
        // "1,234,567".
        if (wait->progressText->text() == "1,234,567 items examined, 89 found") shown = true;
    });
    look.start(5);
    bool gaveUp = false;
    SearchRunner::run(
        [&] {
            // The counts are set before the wait starts, so the window can only show them while
            // the work is still running.
            progress.examined = 1234567;
            progress.found = 89;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!shown && !(gaveUp = std::chrono::steady_clock::now() > deadline))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        wait, &stop, &progress);
    EXPECT_FALSE(gaveUp) << "the counts were shown during the work";
    // An ordinary run never sets the stop flag on its own.
    EXPECT_FALSE(stop.stopRequested());
    EXPECT_EQ(wait->StaticText1->text(), "Searching… Please wait.");
    wait->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(Wait, FailureOfTheWorkComesBackToTheCaller) {
    // Whatever the work throws is thrown again from run() in the caller, with its type kept.
    EXPECT_THROW(SearchRunner::run([] { throw std::runtime_error("no"); }), std::runtime_error);
}

// The caller shows the failure's own text; the developer's log also names
// where it was caught, whatever was thrown.
TEST(Wait, FailureOfTheWorkIsLoggedWithItsText) {
    // Log lines reach stderr only when the debug log is on. Stderr is captured so that both lines
    // can be compared whole.
    ASSERT_TRUE(platform::debugLogEnabled()) << "ctest runs this program with VANTOREL_DEBUG set";
    testing::internal::CaptureStderr();
    std::string shown;
    try {
        SearchRunner::run([] { throw std::runtime_error("the volume went away"); });
    } catch (const std::runtime_error& e) {
        shown = e.what();
    }
    bool otherKind = false;
    try {
        // A value that is not a standard exception is rethrown as itself. Having no text, it is
        // logged as "an exception of no standard type".
        SearchRunner::run([] { throw 42; });
    } catch (int) {
        otherKind = true;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "the volume went away");
    EXPECT_TRUE(otherKind);
    EXPECT_EQ(log,
              "vantorel: SearchRunner::run: the volume went away\n"
              "vantorel: SearchRunner::run: an exception of no standard type\n");
}

}  // namespace
