#pragma once
// Runs the information panel's saves of its "Main" group off the window's
// thread, one after another in the order they were asked. A save may wait
// for the disk (a new list of hidden items is synced before it takes the
// name, hundreds of milliseconds while another program writes to the same
// disk), and the window never waits for it: each save's report comes back
// on the owner's thread, with the item as the save left it, once the save is
// made. A save asked while another runs waits for it.
#include <deque>
#include <functional>

#include "info/ItemChanger.h"
#include "platform/identity/HeldItem.h"
#include "platform/programs/Job.h"

namespace info {

class MainSaving {
public:
    struct Saved {
        // The item saved, held: its name is the one the save left.
        platform::HeldItem held;
        ChangeReport report;
        bool volume = false;
    };

    // `post` carries a function to the owner's thread (see platform::Job).
    explicit MainSaving(platform::Job::Post post);
    // Lets go of a save under way without waiting: its report is dropped.
    ~MainSaving() = default;
    MainSaving(const MainSaving&) = delete;
    MainSaving& operator=(const MainSaving&) = delete;

    // Writes what of `wanted` differs from `shown` to the item `held` holds
    // (a hold of the save's own); `saved` runs on the owner's thread once it
    // is made, the saves' reports in the order they were asked.
    void save(platform::HeldItem held, const MainChanges& shown, const MainChanges& wanted, bool volume,
              std::function<void(Saved)> saved);
    // A save asked and not yet reported.
    bool busy() const { return job_.running() || !queued_.empty(); }

private:
    struct Asked {
        platform::HeldItem held;
        MainChanges shown, wanted;
        bool volume = false;
        std::function<void(Saved)> saved;
    };
    void next();

    std::deque<Asked> queued_;
    platform::Job job_;
};

}  // namespace info
