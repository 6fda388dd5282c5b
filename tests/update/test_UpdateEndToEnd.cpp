// The whole update on one machine: the main window's checks against a local
// server holding a versions file and an archive signed with a key made here.
#include "app/App.h"
#include "browser/MainWindow.h"
#include "platform/qt/DocumentOpener.h"
#include "platform/qt/HTTPSocket.h"
#include "platform/qt/Quit.h"
#include "platform/qt/SpecialFolders.h"
#include "support/CoreTestSupport.h"
#include "support/Fakes.h"
#include "support/LocalHttpServer.h"
#include "support/ScratchFolder.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateServer.h"
#include "update/UpdateWindow.h"
#include "zip/ArchiveTestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <sys/stat.h>

using app::App;
using browser::MainWindow;

using update::ReleaseSignature;
using update::UpdateServer;
using update::UpdateWindow;

namespace {

using ziptest::exists;
using ziptest::mem;
using ziptest::writeFile;

struct RecordingOpener : platform::DocumentOpener {
    std::vector<std::string> opened;
    bool answer = true;  // false: the desktop found no program for the file
    bool open(const std::string& path) override {
        opened.push_back(path);
        return answer;
    }
};

struct Shown {
    int maximum, value;
    QString infos;
    bool cancelEnabled, downloadEnabled;
};

const QByteArray kVersions = "/versions.txt";
const QByteArray kArchive = "/Resources/Vantorel_En_UB.zip";
const QByteArray kSignature = "/Resources/Vantorel_En_UB.zip.sig";

class Update : public ::testing::Test {
protected:
    void SetUp() override {
        app.FlagUpdate = false;
        ::unlink((desktop.prefsFolder() + "/.VNTVersions.txt").c_str());
        MainWindow::setVolumeSource([] { return sampleVolumes({}); });
        platform::setDocumentOpener(&opener);
        ASSERT_TRUE(UpdateServer::override(server.base(), key.publicKey));
    }
    void TearDown() override {
        delete MainWindow::existing();
        MainWindow::setVolumeSource(nullptr);
        platform::setDocumentOpener(nullptr);
        UpdateServer::reset();
    }

    void offer(const QByteArray& versions = "Other;v9;x\r\nVantorel;v2.0.0;3 January 2012\r\n") {
        server.route(kVersions, {200, versions});
    }
    // An archive body and its signature by `signer`, as the release `version`.
    void release(const std::string& body, bool announceLength = true, const std::string* signer = nullptr,
                 const std::string& version = "v2.0.0") {
        LocalHttpServer::Route r{200, QByteArray::fromStdString(body)};
        r.announceLength = announceLength;
        server.route(kArchive, r);
        server.route(kSignature, {200, signature(body, signer ? *signer : key.secretKey, version)});
    }
    static QByteArray signature(const std::string& body, const std::string& secret,
                                const std::string& version = "v2.0.0") {
        return QByteArray::fromStdString(ReleaseSignature::sign(body, version, secret));
    }
    static std::string package(const std::string& installer = "installer") {
        ziptest::Archive a;
        a.members = {mem("Vantorel.pkg", installer, 8), mem("ReadMe.txt", "read me")};
        return a.build();
    }

    std::string downloads() const { return platform::SpecialFolders::downloads(); }

    // Runs the menu's check; when the download window shows, presses its
    // Download button and records what the bar shows at each report.
    // True when the program quit.
    bool runMenuCheckAndDownload() {
        whenModal("UpdateWindow", [this](QWidget* w) {
            auto* uw = static_cast<UpdateWindow*>(w);
            versTxt = uw->VersTxt->text();
            if (stallLimitMs > 0) uw->UpdateSocket->setStallLimit(stallLimitMs);
            newVersTxt = uw->NewVersTxt->text();
            if (onShown) onShown(uw);
            QObject::connect(uw->UpdateSocket, &platform::HTTPSocket::receiveProgress, uw, [this, uw] {
                shown.push_back({uw->MyBar->maximum(), uw->MyBar->value(), uw->DownloadInfos->text(),
                                 uw->CancelBtn->isEnabled(), uw->DownloadBtn->isEnabled()});
            });
            // A hung exchange fails the test instead of stalling the run.
            QTimer::singleShot(30000, uw, [uw] {
                ADD_FAILURE() << "download window still open";
                uw->hide();
            });
            QTest::mouseClick(uw->DownloadBtn, Qt::LeftButton);
        });
        try {
            main()->AppleUpdate_Action();
        } catch (const platform::QuitRequested& q) {
            EXPECT_EQ(q.code, 0);
            return true;
        }
        return false;
    }

    // Runs the menu's check, presses Download, waits until `ready` holds and
    // then does `act` to the window while the download is busy. True when
    // the program quit.
    bool runMenuCheckAndInterrupt(std::function<bool(UpdateWindow*)> ready, std::function<void(UpdateWindow*)> act) {
        whenModal("UpdateWindow", [this, ready, act](QWidget* w) {
            auto* uw = static_cast<UpdateWindow*>(w);
            QTimer::singleShot(30000, uw, [uw] {
                ADD_FAILURE() << "download window still open";
                uw->hide();
            });
            QTest::mouseClick(uw->DownloadBtn, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return ready(uw); }, 10000)) ADD_FAILURE() << "never ready";
            busyBar = uw->MyBar->value();
            busyInfos = uw->DownloadInfos->text();
            busyCancelEnabled = uw->CancelBtn->isEnabled();
            EXPECT_TRUE(uw->UpdateSocket->isDownloading());
            act(uw);
            stillShown = uw->isVisible();
        });
        try {
            main()->AppleUpdate_Action();
        } catch (const platform::QuitRequested&) {
            return true;
        }
        return false;
    }

    // What the download left in the folder: the archive, or a temporary
    // file of it.
    std::vector<std::string> leftInDownloads() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(downloads()))
            if (e.path().filename().string().find("Vantorel.zip") != std::string::npos)
                out.push_back(e.path().filename().string());
        return out;
    }

    MainWindow* main() {
        MainWindow* w = MainWindow::instance();
        w->show();
        // The start-up check runs once the window is on screen.
        EXPECT_TRUE(QTest::qWaitFor([w] { return !w->startupCheckPending(); }));
        return w;
    }

    TestDesktop desktop;
    App app;
    LocalHttpServer server;
    RecordingOpener opener;
    ReleaseSignature::KeyPair key = ReleaseSignature::makeKeyPair();
    std::vector<Shown> shown;
    QString versTxt, newVersTxt;
    int stallLimitMs = 0;  // 0: the program's own
    // Done to the download window as it shows, before Download is pressed.
    std::function<void(UpdateWindow*)> onShown;
    int busyBar = -1;
    QString busyInfos;
    bool busyCancelEnabled = false, stillShown = true;
};

TEST_F(Update, SignedReleaseIsUnpackedOpenedAndTheProgramQuits) {
    offer();
    ziptest::Archive big;  // large enough for several progress reports
    big.members = {mem("Vantorel.pkg", "installer"), mem("Payload.bin", std::string(2600000, 'p'))};
    release(big.build());
    ASSERT_TRUE(runMenuCheckAndDownload());

    EXPECT_TRUE(desktop.alerts.events.empty()) << desktop.alerts.events.front().toStdString();
    EXPECT_EQ(main()->NewVersion, "v2.0.0");
    EXPECT_EQ(main()->NewVersionDate, "3 January 2012");
    EXPECT_TRUE(versTxt.startsWith("v1.3.5 - ")) << versTxt.toStdString();
    EXPECT_EQ(newVersTxt, "v2.0.0 - 3 January 2012");
    EXPECT_EQ(ziptest::readFile(downloads() + "/Vantorel.pkg"), "installer");
    EXPECT_TRUE(exists(downloads() + "/Payload.bin"));
    EXPECT_FALSE(exists(downloads() + "/Vantorel.zip")) << "the archive is deleted";
    EXPECT_EQ(opener.opened, std::vector<std::string>{downloads() + "/Vantorel.pkg"});
    EXPECT_FALSE(exists(desktop.prefsFolder() + "/.VNTVersions.txt")) << "the next start asks the server again";

    ASSERT_FALSE(shown.empty());
    for (const Shown& s : shown) {
        EXPECT_EQ(s.maximum, 100);
        EXPECT_TRUE(s.cancelEnabled) << "Cancel stops the download";
        EXPECT_FALSE(s.downloadEnabled) << "no second download";
    }
    EXPECT_EQ(shown.back().value, 100);
    EXPECT_TRUE(shown.back().infos.endsWith(" Mb")) << shown.back().infos.toStdString();
    EXPECT_EQ(shown.back().infos.section(" / ", 0, 0), shown.back().infos.section(" / ", 1).chopped(3));
    EXPECT_EQ(server.hits(kVersions), 1);
    EXPECT_EQ(server.hits(kSignature), 1);
}

TEST_F(Update, AnInstallerNoProgramTakesIsToldBeforeTheProgramQuits) {
    offer();
    release(package());
    opener.answer = false;
    ASSERT_TRUE(runMenuCheckAndDownload());
    EXPECT_EQ(opener.opened, std::vector<std::string>{downloads() + "/Vantorel.pkg"});
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep",
                                    QString::fromStdString("The installer could not be opened. Open \"" + downloads() +
                                                           "/Vantorel.pkg\" to install the new version.")}));
    EXPECT_EQ(ziptest::readFile(downloads() + "/Vantorel.pkg"), "installer") << "left for the user to open";
    EXPECT_FALSE(exists(desktop.prefsFolder() + "/.VNTVersions.txt"));
}

// The installer is run, not shown: one every user may rewrite (an archive's
// mode 0666 under a umask of 0) is not handed to the desktop, and the user
// is told why, naming it, before the program quits.
TEST_F(Update, AnInstallerAnotherUserMayRewriteIsNotOpened) {
    offer();
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg", "installer")};
    a.members[0].external = std::uint32_t(0100666) << 16;
    release(a.build());
    const mode_t umask = ::umask(0);
    const bool quit = runMenuCheckAndDownload();
    ::umask(umask);
    ASSERT_TRUE(quit);
    const std::string package = downloads() + "/Vantorel.pkg";
    struct stat st {};
    ASSERT_EQ(::stat(package.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0666u) << "the archive's mode stands";
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{
                  "beep", QString::fromStdString("The installer was not opened: \u201c" + package +
                                                 "\u201d can be changed by another user, who could make it do "
                                                 "something else. Open \"" +
                                                 package + "\" to install the new version.")}));
}

// The desktop's own opener (a stand-in first on PATH) gives up only after
// six seconds, past any first wait for its answer: the user is told, before
// the program quits, where the installer is, rather than left with neither
// the program nor the installer.
TEST_F(Update, AnInstallerOpenerFailingLateIsToldBeforeTheProgramQuits) {
    offer();
    release(package());
    testsupport::ScratchFolder bin;
    ASSERT_TRUE(coretest::writeFile(bin / "xdg-open", "#!/bin/sh\n/bin/sleep 6\nexit 4\n", 0755));
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.path() + ":" + path).c_str(), 1);
    platform::setDocumentOpener(nullptr);
    const bool quit = runMenuCheckAndDownload();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(quit);
    const QString package = QString::fromStdString(downloads() + "/Vantorel.pkg");
    bool told = false;
    for (const QString& e : desktop.alerts.events) told = told || e.contains("\"" + package + "\"");
    EXPECT_TRUE(told) << "nothing said where the installer is";
    EXPECT_EQ(ziptest::readFile(downloads() + "/Vantorel.pkg"), "installer") << "left for the user to open";
}

TEST_F(Update, WithoutALengthTheBarIsIndeterminateAndTheAmountsStayEmpty) {
    offer();
    release(package(), false);
    ASSERT_TRUE(runMenuCheckAndDownload());
    ASSERT_FALSE(shown.empty());
    for (const Shown& s : shown) {
        EXPECT_EQ(s.maximum, 0);
        EXPECT_EQ(s.infos, "");
    }
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(Update, RefusedReleasesAreReportedAndTheProgramGoesOn) {
    ziptest::Archive encrypted;
    encrypted.members = {mem("Vantorel.pkg", "x")};
    encrypted.members[0].flags = 1;
    const std::string whole = package(std::string(4000, 'i'));
    const std::string other = ReleaseSignature::makeKeyPair().secretKey;

    struct Case {
        const char* what;
        std::function<void()> serve;
        QString message;
        bool archiveLeft;
    } cases[] = {
        {"no signature",
         [&] {
             release(package());
             server.route(kSignature, {404, "gone"});
         },
         UpdateWindow::kSignatureMissing, false},
        {"signature one byte too long",
         [&] {
             release(package());
             server.route(kSignature, {200, signature(package(), key.secretKey) + "\n"});
         },
         UpdateWindow::kSignatureMalformed, false},
        {"signature body far too long",
         [&] {
             release(package());
             server.route(kSignature, {200, QByteArray(5000, 's')});
         },
         UpdateWindow::kSignatureMalformed, false},
        {"signature request never answered",
         [&] {
             release(package());
             LocalHttpServer::Route silent;
             silent.hang = true;
             server.route(kSignature, silent);
         },
         UpdateWindow::kSignatureUnreachable, false},
        {"archive body running past its announced length",
         [&] {
             release(package());
             LocalHttpServer::Route overrun{200, QByteArray::fromStdString(package()) + QByteArray(300000, 'z')};
             overrun.announcedLength = static_cast<qint64>(package().size());
             overrun.chunked = true;
             server.route(kArchive, overrun);
         },
         UpdateWindow::kDownloadDamaged, false},
        {"signature written in hexadecimal",
         [&] {
             release(package());
             server.route(kSignature, {200, signature(package(), key.secretKey).toHex()});
         },
         UpdateWindow::kSignatureMalformed, false},
        {"an older release signed as its own version", [&] { release(package(), true, nullptr, "v1.9.0"); },
         UpdateWindow::kSignatureOtherVersion, false},
        {"another key's signature", [&] { release(package(), true, &other); }, UpdateWindow::kSignatureMismatch, false},
        {"signature of other bytes",
         [&] {
             release(package());
             server.route(kSignature, {200, signature("x", key.secretKey)});
         },
         UpdateWindow::kSignatureMismatch, false},
        {"not a zip", [&] { release("<html>Sorry</html>"); },
         "Extraction error : File does not appear to by a Zip file ('PK' header missing)", true},
        {"truncated zip", [&] { release(whole.substr(0, whole.size() - 30)); }, "", true},
        {"encrypted entry", [&] { release(encrypted.build()); },
         "Extraction error about Vantorel.pkg. Unsupported format (encrypted)", true},
        {"archive answered 404",
         [&] {
             server.route(kArchive, {404, "no"});
         },
         "Transmission code error 404", false},
        {"archive answered with the number of the client's too large",
         [&] {
             server.route(kArchive, {108, "no"});
         },
         "Transmission code error 108", false},
        {"transfer cut short",
         [&] {
             release(package());
             LocalHttpServer::Route cut{200, QByteArray::fromStdString(package())};
             cut.cutAfter = 10;
             server.route(kArchive, cut);
         },
         "Transmission code error 102", false},
    };
    offer();
    for (const Case& c : cases) {
        [&] {
            SCOPED_TRACE(c.what);
            desktop.alerts = RecordingAlerts{};
            ::unlink((downloads() + "/Vantorel.zip").c_str());
            c.serve();
            EXPECT_FALSE(runMenuCheckAndDownload());
            ASSERT_EQ(desktop.alerts.events.size(), 2u);
            EXPECT_EQ(desktop.alerts.events[0], "beep");
            if (c.message.isEmpty())
                EXPECT_TRUE(desktop.alerts.events[1].startsWith("Extraction error : "))
                    << desktop.alerts.events[1].toStdString();
            else
                EXPECT_EQ(desktop.alerts.events[1], c.message);
            EXPECT_EQ(exists(downloads() + "/Vantorel.zip"), c.archiveLeft);
            EXPECT_FALSE(exists(downloads() + "/Vantorel.pkg")) << "nothing is unpacked from a refused archive";
            EXPECT_TRUE(opener.opened.empty());
        }();
    }
    EXPECT_EQ(server.hits(kVersions), 1) << "one GET across repeated checks";
}

// An installer an earlier download left is never opened as the new one.
TEST_F(Update, AStaleInstallerIsNotOpened) {
    std::filesystem::create_directories(downloads());
    writeFile(downloads() + "/Vantorel.pkg", "an old installer");
    ASSERT_TRUE(exists(downloads() + "/Vantorel.pkg")) << "the stale installer is there";
    offer();
    ziptest::Archive a;
    a.members = {mem("ReadMe.txt", "this release holds no installer")};
    release(a.build());
    EXPECT_FALSE(runMenuCheckAndDownload()) << "the program goes on";
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep", "The update holds no installer package \"Vantorel.pkg\"."}));
    EXPECT_EQ(ziptest::readFile(downloads() + "/ReadMe.txt"), "this release holds no installer");
}

// Until its signature verified, the download is not under the name the
// user knows: a process killed while the signature is fetched leaves no
// "Vantorel.zip" that could be a forgery.
TEST_F(Update, TheDownloadTakesItsNameOnlyOnceVerified) {
    offer();
    release(package());
    LocalHttpServer::Route slow{200, signature(package(), key.secretKey)};
    slow.dripMs = 100;
    server.route(kSignature, slow);
    bool namedWhileChecked = false, checked = false;
    QElapsedTimer sinceAsked;
    QTimer watch;
    // The signature takes a second to come: the first half of it is surely
    // before the check.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (server.hits(kSignature) == 0) return;
        if (!sinceAsked.isValid()) sinceAsked.start();
        if (sinceAsked.elapsed() > 500) return;
        if (!QDir(QString::fromStdString(downloads()))
                 .entryList({"*Vantorel.zip*"}, QDir::Files | QDir::Hidden)
                 .isEmpty())
            checked = true;  // the download is there, under some name
        namedWhileChecked = namedWhileChecked || exists(downloads() + "/Vantorel.zip");
    });
    watch.start(20);
    ASSERT_TRUE(runMenuCheckAndDownload());
    EXPECT_TRUE(checked) << "the download was seen during the check";
    EXPECT_FALSE(namedWhileChecked);
    EXPECT_EQ(opener.opened, std::vector<std::string>{downloads() + "/Vantorel.pkg"});
    EXPECT_TRUE(leftInDownloads().empty());
}

// While the signature is fetched another program takes the download's
// hidden name: after moving the download elsewhere, or over it. The file
// whose bytes verified is the one named and unpacked, or, when it has no
// name left, the update is refused saying so; the forged file never takes
// the name "Vantorel.zip" and is left where it was put.
TEST_F(Update, AFileSwappedOntoTheHiddenNameDuringTheSignatureFetchIsNeverNamed) {
    for (const bool movedFirst : {true, false}) {
        SCOPED_TRACE(movedFirst ? "the download moved elsewhere first" : "the download's name taken over");
        desktop.alerts.events.clear();
        opener.opened.clear();
        const int asked = server.hits(kSignature);
        offer();
        release(package("the genuine installer"));
        LocalHttpServer::Route slow{200, signature(package("the genuine installer"), key.secretKey)};
        slow.dripMs = 50;
        server.route(kSignature, slow);
        const std::string hidden = downloads() + "/.Vantorel.zip.unverified";
        const std::string forged = downloads() + "/forged";
        std::filesystem::create_directories(downloads());
        writeFile(forged, package("a forged installer"));
        bool swapped = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (swapped || server.hits(kSignature) == asked) return;
            swapped = true;
            if (movedFirst) {
                ASSERT_EQ(::rename(hidden.c_str(), (downloads() + "/elsewhere").c_str()), 0);
            }
            ASSERT_EQ(::rename(forged.c_str(), hidden.c_str()), 0);
        });
        watch.start(5);
        const bool quit = runMenuCheckAndDownload();
        watch.stop();
        ASSERT_TRUE(swapped);
        EXPECT_FALSE(exists(downloads() + "/Vantorel.zip"));
        EXPECT_EQ(ziptest::readFile(hidden), package("a forged installer")) << "left where it was put";
        if (movedFirst) {
            EXPECT_TRUE(quit);
            EXPECT_EQ(ziptest::readFile(downloads() + "/Vantorel.pkg"), "the genuine installer");
            EXPECT_EQ(opener.opened, std::vector<std::string>{downloads() + "/Vantorel.pkg"});
            std::filesystem::remove(downloads() + "/elsewhere");
        } else {
            EXPECT_FALSE(quit);
            EXPECT_FALSE(exists(downloads() + "/Vantorel.pkg"));
            EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", UpdateWindow::kDownloadReplaced}));
        }
        std::filesystem::remove(hidden);
        std::filesystem::remove(downloads() + "/Vantorel.pkg");
        std::filesystem::remove(downloads() + "/ReadMe.txt");
        delete MainWindow::existing();
    }
}

// A file another program put over the download's hidden name while the
// signature was asked for is not the download: when the signature never
// comes, the refusal leaves it alone.
TEST_F(Update, ARefusalDeletesOnlyTheDownloadItself) {
    offer();
    release(package());
    LocalHttpServer::Route silent;
    silent.hang = true;
    server.route(kSignature, silent);
    const std::string hidden = downloads() + "/.Vantorel.zip.unverified";
    std::filesystem::create_directories(downloads());
    writeFile(downloads() + "/other", "another program's file");
    bool swapped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (swapped || server.hits(kSignature) == 0) return;
        swapped = true;
        EXPECT_EQ(::rename((downloads() + "/other").c_str(), hidden.c_str()), 0);
    });
    watch.start(5);
    EXPECT_FALSE(runMenuCheckAndDownload());
    ASSERT_TRUE(swapped);
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", UpdateWindow::kSignatureUnreachable}));
    EXPECT_EQ(ziptest::readFile(hidden), "another program's file");
}

// A hook holds the unpacking after its first entry until the window's
// thread has run a timer of its own: the window answers while the release
// is unpacked, its bar has moved on, and Cancel can be pressed.
TEST_F(Update, TheWindowAnswersWhileTheReleaseIsUnpacked) {
    offer();
    release(package());
    std::atomic<bool> holding{false}, answered{false};
    bool answeredWhileHeld = false, cancelEnabled = false;
    int bar = -1;
    QTimer answer;
    // Answered once the bar shows the check over, which its own timer tells.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!holding || answered) return;
        auto* uw = qobject_cast<UpdateWindow*>(QApplication::activeModalWidget());
        if (!uw) return;
        cancelEnabled = uw->CancelBtn->isEnabled();
        bar = uw->MyBar->value();
        answered = bar >= 50;
    });
    answer.start(5);
    onShown = [&](UpdateWindow* uw) {
        uw->setAfterEntry([&](std::int32_t index) {
            if (index != 1) return;
            holding = true;
            // Bounded, so that a window's thread held here fails the test
            // instead of hanging it.
            QDeadlineTimer deadline(20000);
            while (!answered && !deadline.hasExpired()) std::this_thread::yield();
            answeredWhileHeld = answered;
        });
    };
    ASSERT_TRUE(runMenuCheckAndDownload());
    EXPECT_TRUE(answeredWhileHeld) << "the window's thread ran nothing while the unpacking was held";
    EXPECT_TRUE(cancelEnabled);
    EXPECT_GE(bar, 50) << "the check is over: the bar is in its second half";
    EXPECT_EQ(opener.opened, std::vector<std::string>{downloads() + "/Vantorel.pkg"});
}

// Cancel pressed while the release is unpacked stops it: the window goes
// at once, nothing is opened, and once the work has ended the folder holds
// only the archive, nothing unpacked or hidden.
TEST_F(Update, CancelStopsTheUnpacking) {
    offer();
    release(package());
    std::filesystem::create_directories(downloads());
    writeFile(downloads() + "/ReadMe.txt", "the user's read me");
    std::atomic<bool> holding{false}, cancelled{false};
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!holding || cancelled) return;
        if (auto* uw = qobject_cast<UpdateWindow*>(QApplication::activeModalWidget()))
            QTest::mouseClick(uw->CancelBtn, Qt::LeftButton);
        cancelled = true;
    });
    press.start(5);
    onShown = [&](UpdateWindow* uw) {
        uw->setAfterEntry([&](std::int32_t) {
            holding = true;
            QDeadlineTimer deadline(20000);
            while (!cancelled && !deadline.hasExpired()) std::this_thread::yield();
        });
    };
    EXPECT_FALSE(runMenuCheckAndDownload());
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(opener.opened.empty());
    auto settled = [&] {
        for (const auto& e : std::filesystem::directory_iterator(downloads()))
            if (e.path().filename().string().rfind(".Vantorel", 0) == 0) return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(settled, 20000));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(downloads())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ReadMe.txt", "Vantorel.zip"}));
    EXPECT_EQ(ziptest::readFile(downloads() + "/ReadMe.txt"), "the user's read me");
}

// A server that stops sending ends the download with the transmission
// message once nothing came for the stall limit; nothing of the download is
// left, and the next check downloads and installs as if nothing happened.
TEST_F(Update, AStalledDownloadEndsAndTheNextCheckWorks) {
    offer();
    release(package());
    LocalHttpServer::Route stalled{200, QByteArray(100, 's')};
    stalled.announcedLength = 1000000;
    stalled.keepOpen = true;
    server.route(kArchive, stalled);
    stallLimitMs = 300;
    EXPECT_FALSE(runMenuCheckAndDownload());
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "Transmission code error 102"}));
    EXPECT_EQ(leftInDownloads(), std::vector<std::string>{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped(kArchive) > 0; }, 5000)) << "the connection is closed";
    EXPECT_TRUE(opener.opened.empty());

    release(package());
    desktop.alerts = RecordingAlerts{};
    ASSERT_TRUE(runMenuCheckAndDownload());
    EXPECT_TRUE(desktop.alerts.events.empty());
    EXPECT_EQ(opener.opened, std::vector<std::string>{downloads() + "/Vantorel.pkg"});
}

// Cancel, Escape and the close box stop a busy download at any moment: the
// window hides without an update and without a message, the connection is
// closed and nothing of the download is left. Until then the bar and the
// amounts show what came.
TEST_F(Update, CancelEscapeAndTheCloseBoxStopTheDownload) {
    LocalHttpServer::Route stalled{200, QByteArray(600000, 's')};
    stalled.announcedLength = 1000000;
    stalled.keepOpen = true;
    LocalHttpServer::Route silent{200, ""};
    silent.hang = true;
    const std::pair<const char*, std::function<void(UpdateWindow*)>> actions[] = {
        {"Cancel", [](UpdateWindow* w) { QTest::mouseClick(w->CancelBtn, Qt::LeftButton); }},
        {"Escape", [](UpdateWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }},
        {"close box", [](UpdateWindow* w) { w->close(); }},
    };
    offer();
    int drops = 0;
    for (const auto& [how, act] : actions) {
        for (bool inBody : {true, false}) {
            SCOPED_TRACE(std::string(how) + (inBody ? " in the body" : " before the answer"));
            desktop.alerts = RecordingAlerts{};
            server.route(kArchive, inBody ? stalled : silent);
            const int hits = server.hits(kArchive);
            auto ready = [&, inBody](UpdateWindow* w) {
                return inBody ? w->MyBar->value() == 60 : server.hits(kArchive) > hits;
            };
            EXPECT_FALSE(runMenuCheckAndInterrupt(ready, act));
            EXPECT_TRUE(busyCancelEnabled);
            if (inBody) {
                EXPECT_EQ(busyBar, 60);
                EXPECT_EQ(busyInfos, "0.6 / 1 Mb");
            }
            EXPECT_FALSE(stillShown) << "the window hides at once";
            EXPECT_TRUE(desktop.alerts.events.empty());
            EXPECT_EQ(leftInDownloads(), std::vector<std::string>{});
            EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped(kArchive) > drops; }, 5000))
                << "the connection is closed";
            drops = server.dropped(kArchive);
            EXPECT_EQ(server.hits(kSignature), 0);
            EXPECT_TRUE(opener.opened.empty());
        }
    }
}

// The archive may not be larger than 512 MiB, announced or not: a release is
// a small fraction of it. A larger announcement is refused at once.
TEST_F(Update, ADownloadLargerThanAnyReleaseIsRefusedAtOnce) {
    offer();
    // A refusal that waited for the body would end as stalled instead.
    stallLimitMs = 2000;
    const qint64 ceiling = qint64(512) << 20;
    const std::pair<qint64, QString> cases[] = {
        {ceiling + 1, UpdateWindow::kArchiveTooLarge},
        {ceiling, "Transmission code error 102"},
    };
    for (const auto& [announced, message] : cases) {
        SCOPED_TRACE(announced);
        desktop.alerts = RecordingAlerts{};
        LocalHttpServer::Route huge{200, QByteArray(100, 'h')};
        huge.announcedLength = announced;
        huge.keepOpen = true;
        server.route(kArchive, huge);
        EXPECT_FALSE(runMenuCheckAndDownload());
        EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", message}));
        EXPECT_EQ(leftInDownloads(), std::vector<std::string>{});
    }
}

// A server sending on past the length it announced: the archive is the
// announced bytes, and nothing past them is taken.
TEST_F(Update, BytesPastTheAnnouncedLengthAreNotTaken) {
    offer();
    const std::string body = package();
    release(body);
    LocalHttpServer::Route overrun{200, QByteArray::fromStdString(body) + QByteArray(3000000, 'z')};
    overrun.announcedLength = static_cast<qint64>(body.size());
    server.route(kArchive, overrun);
    ASSERT_TRUE(runMenuCheckAndDownload());
    EXPECT_TRUE(desktop.alerts.events.empty());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().infos.section(" / ", 0, 0), shown.back().infos.section(" / ", 1).chopped(3));
}

TEST_F(Update, WithoutAReleaseKeyNothingIsDownloaded) {
    ASSERT_TRUE(UpdateServer::override(server.base(), ""));
    offer();
    release(package());
    EXPECT_FALSE(runMenuCheckAndDownload());
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", UpdateWindow::kNoKey}));
    EXPECT_EQ(server.hits(kArchive), 0);
}

TEST_F(Update, CancelLeavesEverythingAsItWas) {
    offer();
    release(package());
    whenModal("UpdateWindow",
              [](QWidget* w) { QTest::mouseClick(static_cast<UpdateWindow*>(w)->CancelBtn, Qt::LeftButton); });
    main()->toolUpdateAction();
    EXPECT_TRUE(desktop.alerts.events.empty());
    EXPECT_EQ(server.hits(kArchive), 0);
    EXPECT_TRUE(exists(desktop.prefsFolder() + "/.VNTVersions.txt")) << "the cache stays until the window closes";
}

TEST_F(Update, MarkupInTheVersionsFileIsShownAsItsCharacters) {
    const QString date = "<b>BOLD</b><font color=red>RED</font>";
    offer("Vantorel;v1.4.0;" + date.toUtf8() + "\n");
    QString shown;
    int shownHeight = 0, plainHeight = 0, lineHeight = 0;
    whenModal("UpdateWindow", [&](QWidget* w) {
        auto* uw = static_cast<UpdateWindow*>(w);
        QLabel* l = uw->NewVersTxt;
        shown = l->text();
        // The room the label takes against the room the characters need:
        // rendered, the tags would vanish and the text take a line or so.
        const int width = l->contentsRect().width();
        shownHeight = l->heightForWidth(l->width());
        lineHeight = l->fontMetrics().height();
        plainHeight = l->fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, shown).height();
        QTest::mouseClick(uw->CancelBtn, Qt::LeftButton);
    });
    main()->toolUpdateAction();
    EXPECT_EQ(shown, "v1.4.0 - " + date);
    EXPECT_GT(plainHeight, lineHeight) << "the characters need more than one line";
    EXPECT_GE(shownHeight, plainHeight);
}

// Only the maker's host is ever asked: a redirect elsewhere is refused like a
// failed connection, for the versions file and the archive alike.
TEST_F(Update, RedirectsToAnotherHostAreRefused) {
    LocalHttpServer elsewhere(QHostAddress("127.0.0.2"));
    elsewhere.route(kVersions, {200, "Vantorel;v6.6.6;from elsewhere\n"});
    elsewhere.route(kArchive, {200, QByteArray::fromStdString(package())});
    auto redirect = [&](const QByteArray& path) {
        QUrl to = elsewhere.base();
        to.setPath(QString::fromLatin1(path));
        LocalHttpServer::Route r{302, ""};
        r.location = to.toEncoded();
        return r;
    };

    server.route(kVersions, redirect(kVersions));
    // Were the other host's offer taken, its window would wait for a press.
    QTimer offered;
    offered.setInterval(5);
    QObject::connect(&offered, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->objectName() == "UpdateWindow") {
            ADD_FAILURE() << "the other host's version was offered";
            static_cast<UpdateWindow*>(w)->CancelBtn_Action();
        }
    });
    offered.start();
    main()->AppleUpdate_Action();
    offered.stop();
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "Connection failed !"}));
    EXPECT_FALSE(exists(desktop.prefsFolder() + "/.VNTVersions.txt"));

    offer();
    release(package());
    server.route(kArchive, redirect(kArchive));
    desktop.alerts = RecordingAlerts{};
    EXPECT_FALSE(runMenuCheckAndDownload());
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "Transmission code error 102"}));
    EXPECT_FALSE(exists(downloads() + "/Vantorel.zip"));
    EXPECT_EQ(elsewhere.hits(kVersions) + elsewhere.hits(kArchive), 0);
}

TEST_F(Update, MessagesOfEachCheck) {
    // No connection: nothing listens on port 1.
    ASSERT_TRUE(UpdateServer::override(QUrl("http://127.0.0.1:1"), key.publicKey));
    app.FlagUpdate = true;
    MainWindow* w = main();
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "Connection failed !"})) << "at start-up";
    desktop.alerts = RecordingAlerts{};
    w->AppleUpdate_Action();
    w->toolUpdateAction();
    EXPECT_EQ(desktop.alerts.events,
              (std::vector<QString>{"beep", "Connection failed !", "beep", "Conection failed !"}));

    // A non-2xx answer is no versions file: nothing is cached.
    ASSERT_TRUE(UpdateServer::override(server.base(), key.publicKey));
    server.route(kVersions, {500, "Vantorel;v9;oops"});
    desktop.alerts = RecordingAlerts{};
    w->AppleUpdate_Action();
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "Connection failed !"}));
    EXPECT_FALSE(exists(desktop.prefsFolder() + "/.VNTVersions.txt"));

    // Up to date: the menu and the toolbar say so; one fetch serves both.
    offer("Vantorel;v1.3.5;3 January 2010\n");
    desktop.alerts = RecordingAlerts{};
    w->AppleUpdate_Action();
    w->toolUpdateAction();
    EXPECT_EQ(desktop.alerts.events, (std::vector<QString>{"beep", "You have the last version available.", "beep",
                                                           "You have the last version available."}));
    EXPECT_EQ(server.hits(kVersions), 2);
}

TEST_F(Update, StartUpIsSilentWhenUpToDateAndClosingDeletesTheCache) {
    offer("Vantorel;v1.3.5;3 January 2010");
    app.FlagUpdate = true;
    MainWindow* w = main();
    EXPECT_TRUE(desktop.alerts.events.empty());
    EXPECT_EQ(server.hits(kVersions), 1);
    EXPECT_THROW(w->Event_Close(), platform::QuitRequested);
    EXPECT_FALSE(exists(desktop.prefsFolder() + "/.VNTVersions.txt"));
}

}  // namespace
