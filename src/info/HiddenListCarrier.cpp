#include "info/HiddenListCarrier.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/identity/DescriptorPath.h"
#include "platform/programs/OpenWriters.h"
#include "platform/system/FdIo.h"

namespace info {

namespace {

using platform::UniqueFd;

// The pause between two looks at the lists being watched.
constexpr std::chrono::milliseconds kPause{5};
// The pause when every list watched is still: only lists whose writers
// can't be told are then watched, for as long as the program runs.
constexpr std::chrono::milliseconds kStillPause{250};
// Looks in a row that must find no program writing the old list (and
// nothing new in it) before it is let go: more than the first, for a
// program that found the list by its name just before it was replaced and
// opens it only now, slowed by a busy machine.
constexpr int kFreeLooks = 20;
// Where it can't be asked whether a program has the list open, it counts as
// still once nothing came for this many looks; it is watched on all the same.
constexpr int kQuietLooks = 200;
// The most read of a replaced list at one look.
constexpr size_t kMostALook = 1 << 20;
// A last line that never ends is carried as it is past this size.
constexpr size_t kLongestLine = 64 << 10;

struct Watched {
    explicit Watched(HiddenList::Replaced r) : replaced(std::move(r)) {}

    HiddenList::Replaced replaced;
    std::string partial;    // the start of a line whose end is not written yet
    std::string unwritten;  // whole lines the folder's list refused so far: tried again
    int free = 0;
    int still = 0;
    int refusals = 0;  // of `unwritten`, in a row
    bool tellable = true;

    // Nothing of it left to carry for now: lines the folder's list keeps
    // refusing are tried again, at the slower pace of still lists.
    bool settled() const {
        const bool written = unwritten.empty() || refusals >= kFreeLooks;
        return partial.empty() && written && (tellable ? free >= kFreeLooks : still >= kQuietLooks);
    }
};

// Appends lines to the folder's list; lines it refuses stay to be tried
// again, and a list this replaces is watched too.
void carryOn(Watched& w, std::vector<Watched>& more) {
    if (w.unwritten.empty()) return;
    HiddenList::Result r = HiddenList::appendLines(w.replaced.folder.get(), w.unwritten);
    if (!r.done()) {
        ++w.refusals;
        return;
    }
    w.unwritten.clear();
    w.refusals = 0;
    if (r.replaced) more.push_back(Watched(std::move(*r.replaced)));
}

// One look at a replaced list: its new whole lines carried on; true when it
// is to be watched no longer.
bool look(Watched& w, std::vector<Watched>& more) {
    const HiddenList::Writers writers = HiddenList::writersOf(w.replaced.list.get());
    struct stat st {};
    if (::fstat(w.replaced.list.get(), &st) != 0) return true;
    bool grew = false;
    if (st.st_size < w.replaced.known) {
        w.replaced.known = st.st_size;  // cut short by its writer: nothing of it to carry
    } else if (st.st_size > w.replaced.known) {
        // A bounded piece a look: the rest comes at the next ones.
        const size_t size = std::min(static_cast<size_t>(st.st_size - w.replaced.known), kMostALook);
        const size_t at = w.partial.size();
        w.partial.resize(at + size);
        const size_t got =
            platform::preadFull(w.replaced.list.get(), w.partial.data() + at, size, w.replaced.known).bytes;
        w.partial.resize(at + got);
        w.replaced.known += static_cast<off_t>(got);
        grew = got > 0;
    }
    const size_t whole = w.partial.rfind('\n');
    if (whole != std::string::npos || w.partial.size() > kLongestLine) {
        const size_t upTo = whole == std::string::npos ? w.partial.size() : whole + 1;
        w.unwritten += w.partial.substr(0, upTo);
        if (upTo == w.partial.size() && w.partial.back() != '\n') w.unwritten += '\n';
        w.partial.erase(0, upTo);
    }
    if (writers == HiddenList::Writers::Untellable) {
        // Never let go: a writer that can't be seen may write again at any time.
        w.tellable = false;
        w.still = grew ? 0 : w.still + 1;
        if (w.still >= kQuietLooks && !w.partial.empty()) {
            w.unwritten += w.partial + "\n";
            w.partial.clear();
        }
        carryOn(w, more);
        return false;
    }
    w.tellable = true;
    w.free = writers == HiddenList::Writers::None && !grew ? w.free + 1 : 0;
    if (w.free >= kFreeLooks && !w.partial.empty()) {
        w.unwritten += w.partial + "\n";
        w.partial.clear();
    }
    carryOn(w, more);
    return w.free >= kFreeLooks && w.unwritten.empty();
}

// Whether a program may still write into the replaced list: asked by a
// lease, else looked for among this machine's processes.
bool mayStillBeWritten(const Watched& w) {
    switch (HiddenList::writersOf(w.replaced.list.get())) {
    case HiddenList::Writers::None: return false;
    case HiddenList::Writers::Some: return true;
    case HiddenList::Writers::Untellable: break;
    }
    return platform::openWritersOf(w.replaced.list.get()) != platform::OpenWriters::None;
}

// At the program's end: the folders, as the user knows them, of the lists
// whose lines can't all be carried: still written (or maybe), or refused by
// the folder's list. A last line a writer left without its end is carried.
std::vector<std::string> stillWritten(std::vector<Watched>& lists) {
    std::vector<std::string> folders;
    for (size_t i = 0; i < lists.size(); ++i) {
        Watched& w = lists[i];
        const bool written = mayStillBeWritten(w);
        if (!written && !w.partial.empty()) {
            w.unwritten += w.partial + "\n";
            w.partial.clear();
        }
        std::vector<Watched> more;
        carryOn(w, more);
        if (written || !w.unwritten.empty()) {
            std::string path = platform::pathOfDescriptor(w.replaced.folder.get()).value_or(std::string());
            if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(std::move(path));
        }
        // A list this replaced is looked at in turn.
        for (auto& m : more) lists.push_back(std::move(m));
    }
    return folders;
}

struct Carrier {
    std::mutex mutex;
    std::condition_variable work, idle, answered;
    std::vector<Watched> incoming;
    int unsettled = 0;  // handed over, with something still to carry
    bool started = false;
    bool lettingGo = false;  // asked by letGo, until answered
    std::vector<std::string> letGoAnswer;

    void run() {
        std::vector<Watched> lists;
        for (;;) {
            bool last = false;
            {
                std::unique_lock lock(mutex);
                const bool allStill =
                    std::all_of(lists.begin(), lists.end(), [](const Watched& w) { return w.settled(); });
                if (lists.empty()) work.wait(lock, [this] { return !incoming.empty() || lettingGo; });
                else if (allStill)
                    work.wait_for(lock, kStillPause, [this] { return !incoming.empty() || lettingGo; });
                for (auto& w : incoming) lists.push_back(std::move(w));
                incoming.clear();
                last = lettingGo;
            }
            std::vector<Watched> more;
            for (size_t i = 0; i < lists.size();) {
                if (look(lists[i], more)) lists.erase(lists.begin() + static_cast<std::ptrdiff_t>(i));
                else
                    ++i;
            }
            for (auto& w : more) lists.push_back(std::move(w));
            if (last) {
                // What was written so far is carried; what is written from
                // now on can't be: the lists still written are told.
                std::vector<std::string> told = stillWritten(lists);
                lists.clear();
                const std::lock_guard lock(mutex);
                letGoAnswer = std::move(told);
                lettingGo = false;
                unsettled = static_cast<int>(incoming.size());
                answered.notify_all();
                if (unsettled == 0) idle.notify_all();
                continue;
            }
            const int left = static_cast<int>(
                std::count_if(lists.begin(), lists.end(), [](const Watched& w) { return !w.settled(); }));
            bool allStill = left == 0;
            {
                const std::lock_guard lock(mutex);
                unsettled = left + static_cast<int>(incoming.size());
                if (unsettled == 0) idle.notify_all();
            }
            if (!allStill) std::this_thread::sleep_for(kPause);
        }
    }
};

Carrier* theCarrier = nullptr;

// Never destroyed: its thread may still be watching as the program ends. A
// child made by fork has no such thread, and watches nothing of its
// parent's: it starts afresh.
Carrier& carrier() {
    static const bool made = [] {
        theCarrier = new Carrier;
        ::pthread_atfork([] { theCarrier->mutex.lock(); }, [] { theCarrier->mutex.unlock(); },
                         // The parent's carrier, its waits included, is
                         // left as the fork copied it, unused.
                         [] { theCarrier = new Carrier; });
        return true;
    }();
    (void)made;
    return *theCarrier;
}

}  // namespace

void HiddenListCarrier::carry(std::optional<HiddenList::Replaced> replaced) {
    if (!replaced || !replaced->folder || !replaced->list) return;
    Carrier& c = carrier();
    const std::lock_guard lock(c.mutex);
    c.incoming.push_back(Watched(std::move(*replaced)));
    ++c.unsettled;
    if (!c.started) {
        std::thread([&c] { c.run(); }).detach();
        c.started = true;
    }
    c.work.notify_one();
}

std::vector<std::string> HiddenListCarrier::letGo() {
    Carrier& c = carrier();
    std::unique_lock lock(c.mutex);
    if (!c.started) return {};
    c.lettingGo = true;
    c.work.notify_one();
    c.answered.wait(lock, [&c] { return !c.lettingGo; });
    return std::move(c.letGoAnswer);
}

void HiddenListCarrier::waitUntilCarried() {
    Carrier& c = carrier();
    std::unique_lock lock(c.mutex);
    c.idle.wait(lock, [&c] { return c.unsettled == 0; });
}

}  // namespace info
