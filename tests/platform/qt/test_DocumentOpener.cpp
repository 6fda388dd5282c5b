// What the desktop's opener is handed for a file (the name's own bytes), and
// whether it says a program took the file.
#include "platform/qt/DocumentOpener.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>

#include "support/CoreTestSupport.h"

#include <string>
#include <vector>

namespace {

using Answer = platform::DocumentOpener::Answer;

// The desktop's opener is found on PATH; each case puts a stand-in there
// that answers as the real one does when a program took the file (exit 0)
// or none was found (a failure status), or leaves none at all.
class ConfirmedOpen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* p = std::getenv("PATH");
        savedPath = p ? p : "";
        ::setenv("PATH", dir.path().c_str(), 1);
        ASSERT_TRUE(coretest::writeFile(dir / "Vantorel.pkg", "installer"));
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }
    void opener(const char* target) { ASSERT_EQ(::symlink(target, (dir / "xdg-open").c_str()), 0); }

    testsupport::ScratchFolder dir;
    std::string savedPath;
    platform::DocumentOpener& desktop() {
        platform::setDocumentOpener(nullptr);
        return platform::documentOpener();
    }
};

TEST_F(ConfirmedOpen, AProgramTookTheFile) {
    opener("/bin/true");
    EXPECT_EQ(desktop().openAndConfirm(dir / "Vantorel.pkg"), Answer::Taken);
}

TEST_F(ConfirmedOpen, NoProgramForTheFileIsAFailure) {
    opener("/bin/false");
    EXPECT_EQ(desktop().openAndConfirm(dir / "Vantorel.pkg"), Answer::NotTaken);
}

// The desktop's opener takes its time to answer: the windows must go on
// painting meanwhile.
TEST_F(ConfirmedOpen, TheWaitForTheAnswerLeavesTheEventLoopRunning) {
    ASSERT_TRUE(coretest::writeFile(dir / "slow-opener", "#!/bin/sh\n/bin/sleep 1\nexit 0\n"));
    ASSERT_EQ(::chmod((dir / "slow-opener").c_str(), 0755), 0);
    opener((dir / "slow-opener").c_str());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    EXPECT_EQ(desktop().openAndConfirm(dir / "Vantorel.pkg"), Answer::Taken);
    EXPECT_GE(ticks, 5) << "the event loop stood still while the opener was awaited";
}

TEST_F(ConfirmedOpen, NoOpenerAtAllIsAFailure) {
    EXPECT_EQ(desktop().openAndConfirm(dir / "Vantorel.pkg"), Answer::NotTaken);
}

// The answer comes back later on the asking thread, which is never held
// while the desktop's opener runs; a link of another scheme is never opened.
TEST_F(ConfirmedOpen, TheAnswerComesLaterWithoutHoldingTheAskingThread) {
    ASSERT_TRUE(coretest::writeFile(dir / "slow-open", "#!/bin/sh\nsleep 1\nexit 3\n"));
    ASSERT_EQ(::chmod((dir / "slow-open").c_str(), 0755), 0);
    opener((dir / "slow-open").c_str());
    const struct {
        std::string target;
        bool isLink;
    } cases[] = {{dir / "Vantorel.pkg", false}, {"mailto:someone@example.org", true}, {"file:///etc/passwd", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        QObject context;
        std::vector<bool> answers;
        const auto asked = std::chrono::steady_clock::now();
        desktop().openThenTell(c.target, c.isLink, &context, [&](bool taken) { answers.push_back(taken); });
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
        EXPECT_TRUE(answers.empty()) << "answered before the desktop did";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 10000));
        EXPECT_EQ(answers, std::vector<bool>{false});
    }
    // Once the asker is gone, its answer is dropped.
    bool answered = false;
    {
        QObject context;
        desktop().openThenTell(dir / "Vantorel.pkg", false, &context, [&](bool) { answered = true; });
    }
    QTest::qWait(1500);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// An opener that gives up only after the first answer's wait is over: it
// says so however late, and is never left behind as a zombie. The stand-in
// writes its process number, then waits for the test's word (or half a
// minute), so it is surely still running when the first few seconds are past.
class LateOpener : public ConfirmedOpen {
protected:
    void SetUp() override {
        ConfirmedOpen::SetUp();
        // PATH holds the stand-in alone: every other program by its path.
        ASSERT_TRUE(coretest::writeFile(dir / "late-open",
                                        "#!/bin/sh\necho $$ > '" + (dir / "late-open.pid") + "'\n" + "while [ ! -e '" +
                                            (dir / "late-open.go") +
                                            "' ] && [ $((i += 1)) -lt 600 ]; do /bin/sleep 0.05; done\nexit 3\n",
                                        0755));
        opener((dir / "late-open").c_str());
    }
    pid_t openerPid() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !coretest::readFile(dir / "late-open.pid").empty(); }, 10000));
        return std::atoi(coretest::readFile(dir / "late-open.pid").c_str());
    }
    void letItEnd() { ASSERT_TRUE(coretest::writeFile(dir / "late-open.go", "")); }
    // The process's state letter in /proc, or 0 when it is gone (reaped).
    static char state(pid_t pid) {
        const std::string stat = coretest::readFile("/proc/" + std::to_string(pid) + "/stat");
        const auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
    }
    // Ended and reaped, never left a zombie, while the event loop runs.
    static bool reaped(pid_t pid) {
        (void)QTest::qWaitFor([&] { return state(pid) == 0 || state(pid) == 'Z'; }, 20000);
        // A zombie is reaped by the owner's next turn of the event loop at the latest.
        (void)QTest::qWaitFor([&] { return state(pid) == 0; }, 2000);
        return state(pid) == 0;
    }
};

TEST_F(LateOpener, AFailureAfterTheFirstSecondsIsStillTold) {
    QObject context;
    std::vector<bool> answers;
    desktop().openThenTell(dir / "Vantorel.pkg", false, &context, [&](bool taken) { answers.push_back(taken); });
    const pid_t pid = openerPid();
    // Longer than any first wait for the desktop's answer.
    QTest::qWait(6000);
    EXPECT_TRUE(answers.empty()) << "an opener still running was taken for a program that took the file";
    letItEnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 20000));
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_TRUE(reaped(pid)) << "the opener was left a zombie";
}

TEST_F(LateOpener, AnOpenerStillRunningAfterTheConfirmedWaitIsReapedLater) {
    // An opener still running when the installer's wait is over is said to
    // be (the program quits next); it must not stay a zombie meanwhile.
    EXPECT_EQ(desktop().openAndConfirm(dir / "Vantorel.pkg"), Answer::StillOpening);
    const pid_t pid = openerPid();
    letItEnd();
    EXPECT_TRUE(reaped(pid)) << "the opener was left a zombie";
}

TEST_F(LateOpener, TheOpenerIsReapedWhenItsAskerIsGone) {
    bool answered = false;
    {
        QObject context;
        desktop().openThenTell(dir / "Vantorel.pkg", false, &context, [&](bool) { answered = true; });
    }
    const pid_t pid = openerPid();
    letItEnd();
    EXPECT_TRUE(reaped(pid)) << "the opener was left a zombie";
    EXPECT_FALSE(answered);
}

// Stands in for the desktop's handler of file links.
class FileLinks : public QObject {
    Q_OBJECT
public:
    std::vector<QByteArray> received;
public slots:
    void handle(const QUrl& url) { received.push_back(url.toEncoded()); }
};

struct LinkCase {
    const char* name;
    std::string path;
    QByteArray url;
};

const LinkCase kLinkCases[] = {
    {"NotUtf8", "/tmp/bad\xFFutf8", "file:///tmp/bad%FFutf8"},
    {"AccentSpaceHashAndQuestionMark", "/tmp/caf\xC3\xA9 #1?.txt", "file:///tmp/caf%C3%A9%20%231%3F.txt"},
    {"PercentSign", "/tmp/100%", "file:///tmp/100%25"},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DocumentOpenerLinks : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override { QDesktopServices::setUrlHandler("file", &links, "handle"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }
    FileLinks links;
};

TEST_P(DocumentOpenerLinks, AFileGoesToTheOpenerByItsOwnBytes) {
    const LinkCase& c = GetParam();
    EXPECT_TRUE(platform::documentOpener().open(c.path));
    ASSERT_EQ(links.received.size(), 1u);
    EXPECT_EQ(links.received[0], c.url);
    // Decoded back, the link names the very bytes of the file.
    EXPECT_EQ(QByteArray::fromPercentEncoding(links.received[0].mid(7)).toStdString(), c.path);
}

INSTANTIATE_TEST_SUITE_P(Paths, DocumentOpenerLinks, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "test_DocumentOpener.moc"
