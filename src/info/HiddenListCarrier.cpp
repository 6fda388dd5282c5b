#include "info/HiddenListCarrier.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "info/HiddenList.h"
#include "platform/system/FdIo.h"

namespace info {

namespace {

using platform::UniqueFd;

// The pause between two looks at the lists being watched.
constexpr std::chrono::milliseconds kPause{5};
// Looks in a row that must find no program writing the old list (and
// nothing new in it) before it is let go: more than the first, for a
// program that found the list by its name just before it was replaced and
// opens it only now, slowed by a busy machine.
constexpr int kFreeLooks = 20;
// Where it can't be asked whether a program has the list open (a file
// system without leases, a list of another user's), it is watched until it
// has been still this long.
constexpr int kQuietLooks = 200;
// The most read of a replaced list at one look.
constexpr size_t kMostALook = 1 << 20;
// A last line that never ends is carried as it is past this size.
constexpr size_t kLongestLine = 64 << 10;

struct Watched {
    UniqueFd folder;
    UniqueFd list;
    off_t known = 0;
    std::string partial;  // the start of a line whose end is not written yet
    int free = 0;
    int still = 0;
};

// One look at a replaced list: its new whole lines carried on; true when it
// is to be watched no longer.
bool look(Watched& w) {
    const int writers = HiddenListCarrier::openForWriting(w.list.get());
    struct stat st {};
    if (::fstat(w.list.get(), &st) != 0) return true;
    bool grew = false;
    if (st.st_size < w.known) {
        w.known = st.st_size;  // cut short by its writer: nothing of it to carry
    } else if (st.st_size > w.known) {
        // A bounded piece a look: the rest comes at the next ones.
        const size_t more = std::min(static_cast<size_t>(st.st_size - w.known), kMostALook);
        const size_t at = w.partial.size();
        w.partial.resize(at + more);
        const size_t got = platform::preadFull(w.list.get(), w.partial.data() + at, more, w.known).bytes;
        w.partial.resize(at + got);
        w.known += static_cast<off_t>(got);
        grew = got > 0;
    }
    const size_t whole = w.partial.rfind('\n');
    if (whole != std::string::npos || w.partial.size() > kLongestLine) {
        const size_t upTo = whole == std::string::npos ? w.partial.size() : whole + 1;
        HiddenList::appendLines(w.folder.get(), w.partial.substr(0, upTo));
        w.partial.erase(0, upTo);
    }
    bool done = false;
    if (writers < 0) {
        w.still = grew ? 0 : w.still + 1;
        done = w.still >= kQuietLooks;
    } else {
        w.free = writers == 0 && !grew ? w.free + 1 : 0;
        done = w.free >= kFreeLooks;
    }
    if (done && !w.partial.empty()) HiddenList::appendLines(w.folder.get(), w.partial + "\n");
    return done;
}

struct Carrier {
    std::mutex mutex;
    std::condition_variable work, idle;
    std::vector<Watched> incoming;
    int watched = 0;  // handed over and not yet let go
    bool started = false;

    void run() {
        std::vector<Watched> lists;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (lists.empty()) work.wait(lock, [this] { return !incoming.empty(); });
                for (auto& w : incoming) lists.push_back(std::move(w));
                incoming.clear();
            }
            int letGo = 0;
            for (size_t i = 0; i < lists.size();) {
                if (look(lists[i])) {
                    lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
                    ++letGo;
                } else {
                    ++i;
                }
            }
            if (letGo) {
                const std::lock_guard lock(mutex);
                watched -= letGo;
                if (watched == 0) idle.notify_all();
            }
            if (!lists.empty()) std::this_thread::sleep_for(kPause);
        }
    }
};

Carrier* g_carrier = nullptr;

// Never destroyed: its thread may still be watching as the program ends. A
// child made by fork has no such thread, and watches nothing of its
// parent's: it starts afresh.
Carrier& carrier() {
    static const bool made = [] {
        g_carrier = new Carrier;
        ::pthread_atfork([] { g_carrier->mutex.lock(); }, [] { g_carrier->mutex.unlock(); },
                         // The parent's carrier, its waits included, is
                         // left as the fork copied it, unused.
                         [] { g_carrier = new Carrier; });
        return true;
    }();
    (void)made;
    return *g_carrier;
}

}  // namespace

// A read lease is granted only while no one has the file
// open for writing; it is given back at once. A program opening the file
// for writing in that moment waits for the give-back, and the lease's
// breaking is told with a signal whose default is to be ignored.
int HiddenListCarrier::openForWriting(int fd) {
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return -1;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return 0;
    }
    return errno == EAGAIN ? 1 : -1;
}

void HiddenListCarrier::carry(int folderFd, UniqueFd oldList, off_t known) {
    Watched w;
    w.folder.reset(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!w.folder || !oldList) return;
    w.list = std::move(oldList);
    w.known = known;
    Carrier& c = carrier();
    const std::lock_guard lock(c.mutex);
    c.incoming.push_back(std::move(w));
    ++c.watched;
    if (!c.started) {
        std::thread([&c] { c.run(); }).detach();
        c.started = true;
    }
    c.work.notify_one();
}

void HiddenListCarrier::waitUntilCarried() {
    Carrier& c = carrier();
    std::unique_lock lock(c.mutex);
    c.idle.wait(lock, [&c] { return c.watched == 0; });
}

}  // namespace info
