#include "info/MainSaving.h"

#include <memory>
#include <utility>

namespace info {

MainSaving::MainSaving(platform::Job::Post post) : job_(std::move(post)) {}

void MainSaving::save(platform::HeldItem held, const MainChanges& shown, const MainChanges& wanted, bool volume,
                      std::function<void(Saved)> saved) {
    queued_.push_back(Asked{std::move(held), shown, wanted, volume, std::move(saved)});
    if (!job_.running()) next();
}

void MainSaving::next() {
    if (queued_.empty()) return;
    auto asked = std::make_shared<Asked>(std::move(queued_.front()));
    queued_.pop_front();
    job_.run(
        [asked](platform::WorkControl&) {
            Saved s;
            s.report = ItemChanger::saveMain(asked->held, asked->shown, asked->wanted, asked->volume);
            s.held = std::move(asked->held);
            s.volume = asked->volume;
            return s;
        },
        [this, asked](Saved s) {
            // The next save starts before this one is told, so a save the
            // report leads to asking waits behind it.
            next();
            if (asked->saved) asked->saved(std::move(s));
        },
        // Never taken for a save made.
        Saved{
            {}, ChangeReport{{"The changes were not all saved: the save stopped on an unexpected error."}, {}}, false});
}

}  // namespace info
