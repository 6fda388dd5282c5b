#include "platform/qt/FolderEntriesPane.h"

#include "platform/identity/HeldFolder.h"
#include "platform/programs/JobReaper.h"
#include "platform/qt/FolderEntriesModel.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::FolderEntriesModel;
using platform::FolderEntriesPane;
using platform::HeldFolder;

// Keeps a listing's reading thread at its first row until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool reached = false;

    void pass() {
        std::unique_lock lock(mutex);
        reached = true;
        opened.notify_all();
        opened.wait(lock, [this] { return open; });
    }
    void waitReached() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return reached; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// A pane as a dialog has it, each folder shown then listed as the folder
// chooser lists it (folders only), the listings held at will.
class HeldListings : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string top = QFile::encodeName(dir.path()).toStdString();
        home = top + "/home";
        filesOnly = top + "/files";
        for (const std::string& d : {home, home + "/a", home + "/b", filesOnly}) ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
        std::ofstream(filesOnly + "/only.txt") << "x";
        std::ofstream(home + "/file.txt") << "x";
        QObject::connect(pane.model(), &FolderEntriesModel::listed,
                         [this](const platform::SystemError& error) { ended.push_back(error); });
        // Room for the status line's sentence on one line, as in a dialog.
        pane.status()->resize(400, pane.status()->sizeHint().height());
    }
    void TearDown() override {
        for (auto& g : gates) g->release();
        settleLetGo();
    }

    // Shows `path` and lists it; its reading stops at its first row until
    // the gate returned is opened.
    Gate& start(const std::string& path) {
        gates.push_back(std::make_unique<Gate>());
        Gate* gate = gates.back().get();
        pane.show(HeldFolder::open(path));
        pane.model()->list(pane.folder(), [gate](const FolderEntriesModel::Row& r) {
            gate->pass();
            return r.isFolder;
        });
        gate->waitReached();
        return *gate;
    }
    // Lets a listing the pane has let go of go on, and runs what it handed
    // to the window, if anything.
    void openLetGo(Gate& gate) {
        gate.release();
        settleLetGo();
    }
    // Lets the listing asked last go on, and waits for its rows.
    void openCurrent(Gate& gate) {
        gate.release();
        waitListed();
    }
    // Waits for the listing asked last to come in.
    void waitListed() {
        const QDeadlineTimer deadline(20000);
        while (pane.model()->reading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(pane.model()->reading()) << "the listing asked last never came in";
    }
    // A listing let go of has ended on its thread and whatever it posted
    // has been run (or dropped).
    void settleLetGo() {
        const QDeadlineTimer deadline(20000);
        while (platform::JobReaper::instance().pending() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    std::set<QString> rows() const {
        std::set<QString> out;
        for (int r = 0; r < pane.model()->rowCount(); ++r) out.insert(pane.model()->row(r).shown);
        return out;
    }
    QString status() const { return pane.status()->text(); }

    QTemporaryDir dir;
    std::string home, filesOnly;
    QDialog dialog;
    FolderEntriesPane pane{&dialog, [](HeldFolder) {}, [](const QModelIndex&) {}};
    std::vector<std::unique_ptr<Gate>> gates;
    std::vector<platform::SystemError> ended;
};

// Going back from a folder whose listing has not ended yet: whichever order
// the two listings end in, the folder shown is the one listed, once, and the
// status line stops saying it is being read exactly when its rows are in.
TEST_F(HeldListings, TheFolderShownIsTheOneListedWhateverOrderTheListingsEndIn) {
    struct Case {
        const char* what;
        std::string first, then;
        bool olderEndsFirst;
    };
    const std::vector<Case> cases{
        {"back home, the folder left ending after home began", filesOnly, home, true},
        {"back home, the folder left ending after home's rows", filesOnly, home, false},
        {"the same folder again, the first listing ending first", home, home, true},
        {"the same folder again, the first listing ending last", home, home, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ended.clear();
        Gate& older = start(c.first);
        Gate& newer = start(c.then);
        EXPECT_EQ(pane.folder().path(), c.then);
        if (c.olderEndsFirst) {
            openLetGo(older);
            EXPECT_TRUE(pane.model()->reading()) << "the folder left ended the listing of the one shown";
            EXPECT_EQ(status(), QString::fromUtf8("Reading the folder\u2026"));
            EXPECT_TRUE(ended.empty());
            openCurrent(newer);
        } else {
            openCurrent(newer);
            openLetGo(older);
        }
        EXPECT_FALSE(pane.model()->reading());
        EXPECT_EQ(rows(), (std::set<QString>{"a", "b"}));
        EXPECT_EQ(ended, std::vector<platform::SystemError>{platform::SystemError()});
        EXPECT_EQ(status(), QString());
    }
}

// A listing asked while the folder shown is still read, for the folder
// shown itself (a row refused, the folder listed again), is the one whose
// end the pane waits for; what is refused meanwhile is said once it ends.
TEST_F(HeldListings, AFolderListedAgainWhileReadEndsWithItsRefusal) {
    Gate& first = start(home);
    Gate& again = start(home);
    pane.refuse("refused");
    EXPECT_EQ(status(), QString::fromUtf8("Reading the folder\u2026"));
    openLetGo(first);
    EXPECT_EQ(status(), QString::fromUtf8("Reading the folder\u2026"));
    openCurrent(again);
    EXPECT_EQ(rows(), (std::set<QString>{"a", "b"}));
    EXPECT_EQ(status(), QString("refused"));
    EXPECT_EQ(ended, std::vector<platform::SystemError>{platform::SystemError()});
}

}  // namespace
