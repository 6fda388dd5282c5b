#include "platform/qt/HTTPSocket.h"
#include "support/CoreTestSupport.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

namespace {

using platform::HTTPSocket;
using Reason = platform::SystemError::Reason;

// Why the download the spy watched failed.
platform::SystemError why(const QSignalSpy& errors) { return errors[0][0].value<platform::SystemError>(); }

QUrl at(const LocalHttpServer& s, const char* path) {
    QUrl u = s.base();
    u.setPath(path);
    return u;
}

TEST(HTTPSocketGet, OnlyA2xxAnswerIsABody) {
    LocalHttpServer server;
    server.route("/ok", {200, "body"});
    server.route("/empty", {204, ""});
    server.route("/error", {500, "error page"});
    server.route("/big", {200, QByteArray(5000, 'b')});
    HTTPSocket socket;
    EXPECT_EQ(socket.get(at(server, "/ok"), 5000), "body");
    EXPECT_EQ(socket.get(at(server, "/error"), 5000), "");
    EXPECT_EQ(socket.get(at(server, "/missing"), 5000), "");
    EXPECT_EQ(socket.get(at(server, "/empty"), 5000), "");
    EXPECT_EQ(socket.get(at(server, "/big"), 5000, 4096), "") << "a body past the limit is refused";
    EXPECT_EQ(socket.get(QUrl("file:///etc/passwd"), 5000), "") << "HTTP only";
}

TEST(HTTPSocketGet, TheDeadlineEndsAServerThatNeverAnswers) {
    LocalHttpServer server;
    server.route("/hang", {200, "", true, -1, true});
    HTTPSocket socket;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(socket.get(at(server, "/hang"), 300), "");
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(socket.get(QUrl("http://127.0.0.1:1/versions.txt"), 10000), "") << "refused at once";
}

class Download : public ::testing::Test {
protected:
    LocalHttpServer server;
    testsupport::ScratchFolder dir;
    HTTPSocket socket;
    QSignalSpy progress{&socket, &HTTPSocket::receiveProgress};
    QSignalSpy errors{&socket, &HTTPSocket::errorOccurred};
    QSignalSpy refused{&socket, &HTTPSocket::answerRefused};
    QSignalSpy done{&socket, &HTTPSocket::downloadComplete};

    void waitEnd() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() + refused.count() + done.count() > 0; }, 10000));
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        return out;
    }
};

TEST_F(Download, TheFileTakesItsNameWhenComplete) {
    const QByteArray body(3000000, 'x');
    server.route("/f", {200, body});
    ASSERT_TRUE(coretest::writeFile(dir / "Vantorel.zip", "old"));
    socket.getToFile(at(server, "/f"), dir.path(), "Vantorel.zip");
    waitEnd();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][1].toInt(), 200);
    EXPECT_EQ(coretest::readFile(dir / "Vantorel.zip"), body.toStdString());
    EXPECT_EQ(names(), std::vector<std::string>{"Vantorel.zip"}) << "no temporary file left";
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.last()[0].toLongLong(), 3000000);
    EXPECT_EQ(progress.last()[1].toLongLong(), 3000000);
}

TEST_F(Download, NoLengthGivesATotalOfZero) {
    server.route("/f", {200, "abc", false});
    socket.getToFile(at(server, "/f"), dir.path(), "out");
    waitEnd();
    ASSERT_EQ(done.count(), 1);
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.last()[1].toLongLong(), 0);
}

struct FailureCase {
    const char* name;
    LocalHttpServer::Route route;
    QUrl url;
    int status;                 // the server's answer, 0 for a failure below HTTP
    platform::SystemError why;  // the client's reason then
};

const FailureCase kFailureCases[] = {
    {"NotFound", {404, "not here"}, {}, 404, {}},
    // A status the client's own codes once shared a number with.
    {"StatusOfTheServer", {108, "body"}, {}, 108, {}},
    {"CutShort", {200, QByteArray(100000, 'c'), true, 10}, {}, 0, Reason::LostConnection},
    {"Refused", {}, QUrl("http://127.0.0.1:1/f"), 0, Reason::LostConnection},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class DownloadFailure : public Download, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, LeavesWhatStoodThereAndNoTemporaryFile) {
    const FailureCase& c = GetParam();
    ASSERT_TRUE(coretest::writeFile(dir / "out", "previous"));
    server.route("/f", c.route);
    socket.getToFile(c.url.isEmpty() ? at(server, "/f") : c.url, dir.path(), "out");
    waitEnd();
    if (c.status != 0) {
        ASSERT_EQ(refused.count(), 1);
        EXPECT_EQ(refused[0][0].toInt(), c.status);
        EXPECT_EQ(errors.count(), 0);
    } else {
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(why(errors), c.why) << why(errors).text();
        EXPECT_EQ(refused.count(), 0);
    }
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(coretest::readFile(dir / "out"), "previous");
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(Failures, DownloadFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Download, AMissingFolderIsNotWritable) {
    server.route("/f", LocalHttpServer::Route{});
    socket.getToFile(at(server, "/f"), dir / "missing-folder", "out");
    errors.clear();
    waitEnd();
    EXPECT_EQ(why(errors), platform::SystemError(Reason::FileNotWritable));
}

// A body larger than the caller allows ends the download as soon as that is
// known, announced or not, and leaves nothing of it behind.
TEST_F(Download, ABodyPastTheCeilingIsRefusedAtOnce) {
    ASSERT_TRUE(coretest::writeFile(dir / "out", "previous"));
    for (bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        errors.clear();
        server.route("/f", {200, QByteArray(3000000, 'x'), announced});
        socket.getToFile(at(server, "/f"), dir.path(), "out", 100000);
        waitEnd();
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(why(errors), platform::SystemError(Reason::TooLarge));
        EXPECT_EQ(done.count(), 0);
        EXPECT_EQ(coretest::readFile(dir / "out"), "previous");
        EXPECT_EQ(names(), std::vector<std::string>{"out"});
    }
    errors.clear();
    server.route("/f", {200, QByteArray(100000, 'x')});
    socket.getToFile(at(server, "/f"), dir.path(), "out", 100000);
    waitEnd();
    EXPECT_EQ(done.count(), 1) << "a body of the ceiling's size is whole";
}

// A server that goes silent ends the download once nothing came for the
// stall limit, whether it stopped in the body or never answered; one that
// is slow but keeps sending is never cut off, however long it takes.
TEST_F(Download, SilenceForTheStallLimitEndsTheDownload) {
    ASSERT_TRUE(coretest::writeFile(dir / "out", "previous"));
    LocalHttpServer::Route stalled{200, QByteArray(100, 's')};
    stalled.announcedLength = 1000000;
    stalled.keepOpen = true;
    LocalHttpServer::Route silent{200, ""};
    silent.hang = true;
    socket.setStallLimit(300);
    for (const auto& [what, route] : {std::pair{"in the body", stalled}, std::pair{"before answering", silent}}) {
        SCOPED_TRACE(what);
        errors.clear();
        server.route("/f", route);
        socket.getToFile(at(server, "/f"), dir.path(), "out");
        waitEnd();
        EXPECT_EQ(errors.count(), 1);
        if (!errors.isEmpty()) {
            EXPECT_EQ(why(errors), platform::SystemError(Reason::LostConnection));
        }
        EXPECT_EQ(done.count(), 0);
        EXPECT_FALSE(socket.isDownloading());
        EXPECT_EQ(coretest::readFile(dir / "out"), "previous");
        EXPECT_EQ(names(), std::vector<std::string>{"out"}) << "the partial file is deleted";
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped("/f") > 0; }, 5000)) << "the connection is closed";
    }
    EXPECT_GE(progress.count(), 1) << "the stalled body's first bytes arrived";

    // Ten pieces a tenth of the limit apart: ten times longer than the limit
    // in all, never silent for as long.
    LocalHttpServer::Route slow{200, QByteArray(1000, 'd')};
    slow.dripMs = 300;
    server.route("/slow", slow);
    errors.clear();
    socket.setStallLimit(3000);
    socket.getToFile(at(server, "/slow"), dir.path(), "out");
    waitEnd();
    EXPECT_EQ(errors.count(), 0);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(coretest::readFile(dir / "out"), std::string(1000, 'd'));
}

// disconnectFromHost stops a download at any moment, before the answer or in the
// middle of the body: the connection is closed, the partial file deleted,
// no event follows, and the socket can download again.
TEST_F(Download, DisconnectFromHostStopsItAtAnyMomentAndLeavesNothing) {
    ASSERT_TRUE(coretest::writeFile(dir / "out", "previous"));
    LocalHttpServer::Route stalled{200, QByteArray(100, 's')};
    stalled.announcedLength = 1000000;
    stalled.keepOpen = true;
    LocalHttpServer::Route silent{200, ""};
    silent.hang = true;
    int drops = 0;
    for (const auto& [what, route] : {std::pair{"in the body", stalled}, std::pair{"before answering", silent}}) {
        SCOPED_TRACE(what);
        progress.clear();
        server.route("/f", route);
        const int hits = server.hits("/f");
        socket.getToFile(at(server, "/f"), dir.path(), "out");
        const bool running = QTest::qWaitFor(
            [&, hang = route.hang] { return hang ? server.hits("/f") > hits : progress.count() > 0; }, 5000);
        EXPECT_TRUE(running);
        EXPECT_TRUE(socket.isDownloading());
        if (!running || !socket.isDownloading()) {
            socket.disconnectFromHost();
            continue;
        }
        // The partial file has no name while the download runs: a process
        // killed now would leave nothing behind.
        EXPECT_EQ(names(), std::vector<std::string>{"out"});
        EXPECT_EQ(coretest::readFile(dir / "out"), "previous");
        socket.disconnectFromHost();
        EXPECT_FALSE(socket.isDownloading());
        EXPECT_EQ(names(), std::vector<std::string>{"out"}) << "the partial file is deleted at once";
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped("/f") > drops; }, 5000)) << "the connection is closed";
        drops = server.dropped("/f");
        QTest::qWait(100);
        EXPECT_EQ(errors.count() + done.count(), 0) << "a stopped download reports nothing";
        EXPECT_EQ(coretest::readFile(dir / "out"), "previous");
    }
    socket.disconnectFromHost();  // nothing running: nothing happens

    server.route("/f", {200, "again"});
    socket.getToFile(at(server, "/f"), dir.path(), "out");
    waitEnd();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(coretest::readFile(dir / "out"), "again");
}

// No more bytes are taken than the server announced or the caller allows;
// a body running past either is refused as it does, not when it ends.
TEST_F(Download, NoMoreIsTakenThanAnnouncedOrAllowed) {
    ASSERT_TRUE(coretest::writeFile(dir / "out", "previous"));
    // Silence after the body would end the download as stalled: a refusal
    // that waited for the end would come as a lost connection, not too large.
    socket.setStallLimit(5000);
    LocalHttpServer::Route growing{200, QByteArray(3000000, 'g'), false};
    growing.keepOpen = true;
    errors.clear();
    server.route("/f", growing);
    socket.getToFile(at(server, "/f"), dir.path(), "out", 100000);
    waitEnd();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(why(errors), platform::SystemError(Reason::TooLarge));
    EXPECT_EQ(names(), std::vector<std::string>{"out"});

    LocalHttpServer::Route announcedLarger{200, QByteArray(100, 'a')};
    announcedLarger.announcedLength = 100001;
    announcedLarger.keepOpen = true;
    errors.clear();
    server.route("/f", announcedLarger);
    socket.getToFile(at(server, "/f"), dir.path(), "out", 100000);
    waitEnd();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(why(errors), platform::SystemError(Reason::TooLarge)) << "refused on the announcement, before the body";
    EXPECT_EQ(names(), std::vector<std::string>{"out"});

    // A server sending past the length it announced: the file holds the
    // announced bytes and not one more.
    LocalHttpServer::Route overrun{200, QByteArray(100, 'a') + QByteArray(2000000, 'z')};
    overrun.announcedLength = 100;
    errors.clear();
    server.route("/f", overrun);
    socket.getToFile(at(server, "/f"), dir.path(), "out");
    waitEnd();
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(coretest::readFile(dir / "out"), std::string(100, 'a'));
    EXPECT_EQ(progress.last()[0].toLongLong(), 100);
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

// A redirect is followed on the host asked and nowhere else: neither another
// host nor another port of this one is ever reached.
TEST(HTTPSocketRedirect, FollowedOnlyWithinTheOriginAsked) {
    LocalHttpServer server, otherPort, otherHost(QHostAddress("127.0.0.2"));
    ASSERT_TRUE(otherHost.base().port() > 0) << "127.0.0.2 is this machine too";
    server.route("/f", {200, "here"});
    otherPort.route("/f", {200, "elsewhere"});
    otherHost.route("/f", {200, "elsewhere"});
    auto redirect = [](const QUrl& to) {
        LocalHttpServer::Route r{302, ""};
        r.location = to.toEncoded();
        return r;
    };
    server.route("/same", redirect(at(server, "/f")));
    server.route("/relative", [] {
        LocalHttpServer::Route r{301, ""};
        r.location = "/f";
        return r;
    }());
    server.route("/port", redirect(at(otherPort, "/f")));
    server.route("/host", redirect(at(otherHost, "/f")));

    HTTPSocket socket;
    EXPECT_EQ(socket.get(at(server, "/same"), 5000), "here");
    EXPECT_EQ(socket.get(at(server, "/relative"), 5000), "here");
    EXPECT_EQ(socket.get(at(server, "/port"), 5000), "");
    EXPECT_EQ(socket.get(at(server, "/host"), 5000), "");

    testsupport::ScratchFolder dir;
    QSignalSpy errors{&socket, &HTTPSocket::errorOccurred};
    QSignalSpy done{&socket, &HTTPSocket::downloadComplete};
    for (const char* path : {"/port", "/host"}) {
        SCOPED_TRACE(path);
        errors.clear();
        socket.getToFile(at(server, path), dir.path(), "out");
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() + done.count() > 0; }, 10000));
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(why(errors), platform::SystemError(Reason::LostConnection));
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
    EXPECT_EQ(otherPort.hits("/f"), 0);
    EXPECT_EQ(otherHost.hits("/f"), 0);

    socket.getToFile(at(server, "/same"), dir.path(), "out");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() > 0; }, 10000));
    EXPECT_EQ(coretest::readFile(dir / "out"), "here");
}

}  // namespace
