// How long the main window's event loop is kept from running by long work:
// expanding a folder of 100,000 entries, deleting and duplicating a tree of
// 100,000 files, and saving the hexadecimal dump of a 1 GiB file, each driven
// through the real window (offscreen); and the update of a signed release of
// 400 MiB, from its download to the installer's opening. A precise 1 ms timer on the window's
// thread notes when it runs; the longest gap between two of its runs, from
// the command to the tree showing the result, is the case's max_stall_ms
// (goal: under 150 ms). A sheet opened over a running listing of 400,000
// entries and closed while it runs is timed the same way. The peer is the same work's wall time, total_s, and
// ratio is max_stall_ms over the 150 ms goal (lower is better).
//
// VANTOREL_BENCH_PATH names the folder to expand; without it one is
// generated. The trees, the file and the release (zipped by Info-ZIP's zip)
// are always generated, in the system's temporary folder.
#include "Generators.h"
#include "Measure.h"
#include "PeerRun.h"
#include "QtBenchMain.h"
#include "Scratch.h"
#include "platform/system/UniqueFd.h"

#include "app/App.h"
#include "browser/BackgroundWork.h"
#include "browser/MainWindow.h"
#include "browser/TreeModel.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/DocumentOpener.h"
#include "platform/qt/HTTPSocket.h"
#include "platform/qt/Quit.h"
#include "platform/qt/SaveFileDialog.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateServer.h"
#include "update/UpdateWindow.h"

#include <benchmark/benchmark.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using app::App;
using browser::MainWindow;
using browser::TreeNodePtr;

namespace {

namespace fs = std::filesystem;
using namespace benchsupport;

constexpr double kGoalMs = 150;

fs::path scratch() {
    static const fs::path dir = scratchFolder("stall");
    return dir;
}

// `files` empty files spread over folders of 1,000.
void makeTree(const fs::path& top, std::size_t files) {
    fs::create_directories(top);
    for (std::size_t i = 0; i < files; ++i) {
        const fs::path dir = top / ("d" + std::to_string(i / 1000));
        if (i % 1000 == 0) fs::create_directories(dir);
        const platform::UniqueFd fd(
            ::open((dir / ("file " + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));
    }
}

struct AnswerSave : platform::Dialogs {
    // The name the person gives, in the folder the dialog opened on.
    std::string target;
    std::optional<platform::HeldFolder> selectFolder(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<platform::ChosenEntry> chooseApplication(QWidget*, const QString&, const QString&,
                                                           const std::string&) override {
        return {};
    }
    std::optional<std::uint32_t> selectColor(QWidget*, std::uint32_t, const QString&) override { return {}; }
    std::optional<platform::ChosenEntry> saveFile(QWidget*, const QString&, const QString&, const QString&,
                                                  const QString&, const platform::HeldFolder& folder) override {
        platform::ChosenEntry e;
        e.folder = folder.duplicate();
        e.name = fs::path(target).filename().string();
        return e;
    }
};

struct Stall {
    double maxMs = 0;
    double totalS = 0;
};

// Runs `command` in the shown window and turns the event loop until the
// window has no work pending, timing the gaps of a 1 ms timer meanwhile.
Stall measure(MainWindow* w, const std::function<void()>& command) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    QTest::qWait(20);  // the timer in its rhythm
    clock.start();
    last = 0;
    longest = 0;
    QEventLoop settled;
    QObject::connect(w, &MainWindow::workSettled, &settled, &QEventLoop::quit);
    command();
    if (w->workPending()) settled.exec();
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    tick.stop();
    return {double(longest) / 1e6, double(end) / 1e9};
}

void report(benchmark::State& state, const std::vector<Stall>& runs) {
    double worst = 0, total = 0;
    for (const Stall& s : runs) {
        worst = std::max(worst, s.maxMs);
        total += s.totalS;
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["total_s"] = total / double(runs.size());
    state.counters["ratio"] = worst / kGoalMs;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

struct Window {
    App app;
    MainWindow* w;
    Window() {
        app.FlagUpdate = false;
        app.FlagInvisible = true;
        w = MainWindow::instance();
        w->resize(500, 700);
        w->show();
        // A window never exposed is timed all the same: the stalls are the
        // window thread's, painted or not.
        (void)QTest::qWaitForWindowExposed(w);
    }
    ~Window() { delete w; }
    // The window with `folder` as its only root, expanded.
    TreeNodePtr rootedAt(const std::string& folder) {
        w->MyTreeList_DropObject(nullptr, {folder});
        const TreeNodePtr root = w->tree()->model()->root(0);
        return root;
    }
    TreeNodePtr childNamed(const TreeNodePtr& parent, const std::string& name) {
        QEventLoop settled;
        QObject::connect(w, &MainWindow::workSettled, &settled, &QEventLoop::quit);
        w->SetExpanded(parent, true);
        if (w->workPending()) settled.exec();
        for (const TreeNodePtr& c : parent->children)
            if (c->ItemData.name() == name) return c;
        return nullptr;
    }
};

void BM_ExpandFolder(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_PATH");
    const fs::path folder = given ? fs::path(given) : scratch() / "expand";
    if (!given) makeFlatFolder(folder, 100000);
    Window win;
    const TreeNodePtr root = win.rootedAt(folder.string());
    std::vector<Stall> runs;
    for (auto _ : state) {
        runs.push_back(measure(win.w, [&] { win.w->SetExpanded(root, true); }));
        state.counters["rows"] = double(root->children.size());
        win.w->SetExpanded(root, false);
        state.SetIterationTime(runs.back().totalS);
    }
    report(state, runs);
    if (!given) fs::remove_all(folder);
}

void BM_DeleteTree(benchmark::State& state) {
    const fs::path top = scratch() / "delete";
    std::vector<Stall> runs;
    for (auto _ : state) {
        state.PauseTiming();
        makeTree(top / "tree", 100000);
        Window win;
        const TreeNodePtr tree = win.childNamed(win.rootedAt(top.string()), "tree");
        state.ResumeTiming();
        runs.push_back(measure(win.w, [&] { win.w->DeleteFolder(tree->ItemData); }));
        if (fs::exists(top / "tree")) state.SkipWithError("the tree was not deleted");
        state.SetIterationTime(runs.back().totalS);
    }
    report(state, runs);
    fs::remove_all(top);
}

void BM_DuplicateTree(benchmark::State& state) {
    const fs::path top = scratch() / "duplicate";
    makeTree(top / "tree", 100000);
    std::vector<Stall> runs;
    for (auto _ : state) {
        Window win;
        const TreeNodePtr tree = win.childNamed(win.rootedAt(top.string()), "tree");
        runs.push_back(measure(win.w, [&] { win.w->DuplicateItem(tree->ItemData, false); }));
        state.SetIterationTime(runs.back().totalS);
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(top))
            if (e.path().filename() != "tree") fs::remove_all(e.path());
        state.ResumeTiming();
    }
    report(state, runs);
    fs::remove_all(top);
}

void BM_SaveHexaDump(benchmark::State& state) {
    const fs::path dir = scratch() / "dump";
    fs::create_directories(dir);
    const fs::path source = dir / "source.bin";
    {
        // 1 GiB of varied bytes, written once.
        const platform::UniqueFd fd(::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        for (std::uint32_t mb = 0; mb < 1024; ++mb) {
            const std::string block = makeContent(1 << 20, Content::Incompressible, 2463534242u + mb);
            if (::write(fd.get(), block.data(), block.size()) != ssize_t(block.size())) state.SkipWithError("no room");
        }
    }
    AnswerSave answer;
    answer.target = (dir / "dump.txt").string();
    platform::setDialogs(&answer);
    std::vector<Stall> runs;
    for (auto _ : state) {
        Window win;
        win.app.ValueDataHexa = int(state.range(0));
        fs::remove(answer.target);
        // The file as its row shows it: a dump is of the item the tree shows.
        const TreeNodePtr file = win.childNamed(win.rootedAt(dir.string()), "source.bin");
        if (!file) state.SkipWithError("the file's row never showed");
        if (!file) break;
        runs.push_back(measure(win.w, [&] { win.w->SaveHexa(file->ItemData); }));
        if (!fs::exists(answer.target)) state.SkipWithError("no dump was saved");
        state.SetIterationTime(runs.back().totalS);
    }
    platform::setDialogs(nullptr);
    report(state, runs);
    fs::remove_all(dir);
}

// The update from its download to the installer's opening, as the user
// runs it: the offer's window, Download pressed, a signed release of 400 MiB
// (VANTOREL_BENCH_RELEASE_MIB) downloaded from a local server (Python's
// http.server, in a process of its own), its signature checked, its members
// unpacked into a Downloads folder of its own, the installer opened (by a
// stand-in that notes it) and the program's quit. Besides max_stall_ms, over
// all of it, after_download_stall_ms is the longest stall from the moment the
// last byte arrived: the download's commit to the disk, the check, the
// unpacking, the closing of the deleted archive and the opening.
struct InstallerOpener : platform::DocumentOpener {
    std::string opened;
    bool open(const std::string& path) override {
        opened = path;
        return true;
    }
};

// A local HTTP server for `folder`, on a free port of the loopback address.
struct LocalServer {
    QProcess process;
    quint16 port = 0;
    bool start(const fs::path& folder) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
        port = probe.serverPort();
        probe.close();
        // The system's own, started at once, rather than a shim on PATH.
        const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        process.setProgram(python);
        process.setArguments({"-m", "http.server", QString::number(port), "--bind", "127.0.0.1", "--directory",
                              QString::fromStdString(folder.string())});
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(5000)) return false;
        return QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(100);
            },
            30000);
    }
    ~LocalServer() {
        process.kill();
        process.waitForFinished(5000);
    }
};

void BM_UpdateToInstaller(benchmark::State& state) {
    const fs::path dir = scratch() / "update";
    const fs::path served = dir / "served/Resources";
    fs::create_directories(dir / "release");
    fs::create_directories(served);
    const char* mibSetting = std::getenv("VANTOREL_BENCH_RELEASE_MIB");
    const std::uint32_t mib = mibSetting ? std::uint32_t(std::atoi(mibSetting)) : 400;
    {
        // Barely compressible, so the archive is as large as what it holds.
        const platform::UniqueFd fd(::open((dir / "release/Vantorel.pkg").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        for (std::uint32_t mb = 0; mb < mib; ++mb) {
            const std::string block = makeContent(1 << 20, Content::Incompressible, 2463534242u + mb);
            if (::write(fd.get(), block.data(), block.size()) != ssize_t(block.size())) state.SkipWithError("no room");
        }
    }
    const fs::path zipped = served / "Vantorel_En_UB.zip";
    PeerOptions inRelease;
    inRelease.folder = (dir / "release").string();
    if (runPeer({"zip", "-q", "-1", zipped.string(), "Vantorel.pkg"}, inRelease).exitStatus != 0) {
        state.SkipWithError("zip could not make the release");
        return;
    }
    fs::remove(dir / "release/Vantorel.pkg");
    const auto key = update::ReleaseSignature::makeKeyPair();
    {
        const platform::UniqueFd zipFd(::open(zipped.c_str(), O_RDONLY | O_CLOEXEC));
        const std::string signature = update::ReleaseSignature::signDescriptor(zipFd.get(), "v2.0.0", key.secretKey);
        const platform::UniqueFd sigFd(
            ::open((served / "Vantorel_En_UB.zip.sig").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (::write(sigFd.get(), signature.data(), signature.size()) != ssize_t(signature.size()))
            state.SkipWithError("no room");
    }
    state.counters["release_MB"] = double(fs::file_size(zipped)) / 1e6;
    LocalServer server;
    if (!server.start(dir / "served")) {
        state.SkipWithError("no local server (python3 -m http.server)");
        return;
    }
    update::UpdateServer::override(QUrl("http://127.0.0.1:" + QString::number(server.port)), key.publicKey);
    // The Downloads folder of a home of its own.
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("HOME", (dir / "home").c_str(), 1);
    const fs::path downloads = dir / "home/Downloads";
    InstallerOpener opener;
    platform::setDocumentOpener(&opener);
    platform::setQuitHook([](int code) { throw platform::QuitRequested{code}; });
    std::vector<Stall> runs;
    double afterDownload = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        opener.opened.clear();
        Window win;
        state.ResumeTiming();
        // Download is pressed once the window shows; the moment its last
        // byte arrived is noted.
        QElapsedTimer clock;
        qint64 lastByte = -1;
        QTimer press;
        press.setInterval(5);
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* uw = qobject_cast<update::UpdateWindow*>(QApplication::activeModalWidget());
            if (!uw || !uw->isVisible()) return;
            press.stop();
            QObject::connect(uw->UpdateSocket, &platform::HTTPSocket::receiveProgress, uw,
                             [&](qint64 received, qint64 total) {
                                 if (total > 0 && received == total && lastByte < 0) lastByte = clock.nsecsElapsed();
                             });
            uw->DownloadBtn->click();
        });
        press.start();
        // The gaps of a 1 ms timer, each with the moment it ended.
        std::vector<std::pair<qint64, qint64>> gaps;
        qint64 last = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gaps.emplace_back(now, now - last);
            last = now;
        });
        tick.start();
        QTest::qWait(20);
        clock.start();
        last = 0;
        bool quit = false;
        try {
            win.w->ShowUpdate("v2.0.0;3 January 2012");
        } catch (const platform::QuitRequested&) {
            quit = true;
        }
        const qint64 end = clock.nsecsElapsed();
        gaps.emplace_back(end, end - last);
        tick.stop();
        press.stop();
        Stall s{0, double(end) / 1e9};
        for (const auto& [at, gap] : gaps) {
            s.maxMs = std::max(s.maxMs, double(gap) / 1e6);
            if (lastByte >= 0 && at > lastByte) afterDownload = std::max(afterDownload, double(gap) / 1e6);
        }
        runs.push_back(s);
        if (!quit || opener.opened != (downloads / "Vantorel.pkg").string() || lastByte < 0)
            state.SkipWithError("the update did not reach the installer");
        state.SetIterationTime(s.totalS);
    }
    platform::setQuitHook(nullptr);
    platform::setDocumentOpener(nullptr);
    ::setenv("HOME", savedHome.c_str(), 1);
    update::UpdateServer::reset();
    report(state, runs);
    state.counters["after_download_stall_ms"] = afterDownload;
    fs::remove_all(dir);
}

// The dump's save dialog opened on the item's folder of 400,000 entries
// (VANTOREL_BENCH_DIALOG_ENTRIES), kept open as a user reading it would
// (VANTOREL_BENCH_DIALOG_MS, 3 s), then closed with Escape: the window and
// the dialog must answer all along. Half the files have the name extension
// the dialog offers, one entry in fifty is a folder. VANTOREL_BENCH_DIALOG_PATH
// names a folder to use instead, its "Entry 1.txt" the item.
void BM_SaveDialogBigFolder(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_DIALOG_PATH");
    const fs::path dir = given ? fs::path(given) : scratch() / "dialog";
    const std::uint64_t entries = envNumber("VANTOREL_BENCH_DIALOG_ENTRIES", 400000);
    const auto openMs = qint64(envNumber("VANTOREL_BENCH_DIALOG_MS", 3000));
    if (!given) {
        fs::create_directories(dir);
        const platform::UniqueFd top(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (std::uint64_t i = 0; i < entries; ++i) {
            const std::string name = "Entry " + std::to_string(i * 7919 % entries) + (i % 2 ? ".txt" : ".bin");
            if (i % 50 == 0) ::mkdirat(top.get(), name.c_str(), 0755);
            else
                (void)platform::UniqueFd(
                    ::openat(top.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        }
    }
    const fs::path item = dir / "Entry 1.txt";
    if (!fs::is_regular_file(item)) state.SkipWithError("the folder was not made");
    platform::setDialogs(nullptr);
    std::vector<Stall> runs;
    for (auto _ : state) {
        Window win;
        // The file as its row shows it: the dialog opens for the item the tree shows.
        const TreeNodePtr row = win.childNamed(win.rootedAt(dir.string()), item.filename().string());
        if (!row) state.SkipWithError("the file's row never showed");
        if (!row) break;
        QElapsedTimer shown;
        bool escaped = false;
        bool otherDialog = false;
        int rowsShown = 0;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (escaped || !dialog || !dialog->isVisible()) return;
            if (!shown.isValid()) shown.start();
            if (shown.elapsed() < openMs) return;
            escaped = true;
            otherDialog = !qobject_cast<platform::SaveFileDialog*>(dialog);
            // What the dialog lists by then, whatever view it lists in.
            for (const QAbstractItemView* v : dialog->findChildren<QAbstractItemView*>())
                if (v->model()) rowsShown = std::max(rowsShown, v->model()->rowCount(v->rootIndex()));
            QWidget* focus = dialog->focusWidget();
            QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
        });
        user.start();
        runs.push_back(measure(win.w, [&] { win.w->SaveHexa(row->ItemData); }));
        if (!escaped) state.SkipWithError("the dialog never showed");
        if (otherDialog) state.SkipWithError("another window than the save dialog showed");
        state.counters["rows_shown"] = rowsShown;
        state.SetIterationTime(runs.back().totalS);
    }
    report(state, runs);
    if (!given) fs::remove_all(dir);
}

// The preferences sheet opened as a folder of 400,000 entries
// (VANTOREL_BENCH_SHEET_ENTRIES) starts listing, kept open
// VANTOREL_BENCH_SHEET_MS (300 ms) as a person reading it would, then closed
// with Escape while the listing still runs; timed until the listing is done
// and its rows are drawn. listing_at_close is 1 when the listing was still
// under way as the sheet closed, as the case means it to be.
// VANTOREL_BENCH_SHEET_PATH names a folder to use instead.
void BM_SheetOverListing(benchmark::State& state) {
    const char* given = std::getenv("VANTOREL_BENCH_SHEET_PATH");
    const fs::path folder = given ? fs::path(given) : scratch() / "sheet";
    if (!given) makeFlatFolder(folder, envNumber("VANTOREL_BENCH_SHEET_ENTRIES", 400000));
    const auto openMs = qint64(envNumber("VANTOREL_BENCH_SHEET_MS", 300));
    std::vector<Stall> runs;
    double stillListing = 1;
    for (auto _ : state) {
        Window win;
        const TreeNodePtr root = win.rootedAt(folder.string());
        QElapsedTimer shown;
        bool escaped = false;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            // The sheet, never the listing's own dialog, which Escape would stop.
            QWidget* sheet = QApplication::activeModalWidget();
            if (escaped || !sheet || !sheet->isVisible() || sheet->objectName() != "PrefsWindow") return;
            if (!shown.isValid()) shown.start();
            if (shown.elapsed() < openMs) return;
            escaped = true;
            if (!win.w->listingsRunning()) stillListing = 0;
            QWidget* focus = sheet->focusWidget();
            QTest::keyClick(focus ? focus : sheet, Qt::Key_Escape);
        });
        user.start();
        runs.push_back(measure(win.w, [&] {
            win.w->SetExpanded(root, true);
            QTimer::singleShot(0, win.w, [&] { win.w->DisplayPrefs(); });
        }));
        // The rows drawn once the sheet has gone, as the window shows them.
        runs.back().maxMs = std::max(runs.back().maxMs, measure(win.w, [&] { win.w->repaint(); }).maxMs);
        if (!escaped) state.SkipWithError("the sheet never showed");
        state.counters["rows"] = double(root->children.size());
        state.SetIterationTime(runs.back().totalS);
    }
    state.counters["listing_at_close"] = stillListing;
    report(state, runs);
    if (!given) fs::remove_all(folder);
}

BENCHMARK(BM_ExpandFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DuplicateTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UpdateToInstaller)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SaveHexaDump)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveDialogBigFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SheetOverListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    const int status = benchsupport::runQtBenchmarks(argc, argv);
    fs::remove_all(scratch());
    return status;
}
