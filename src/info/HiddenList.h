#pragma once
// Changes to a folder's list of hidden items (".hidden", one name a line),
// reached through the folder's descriptor and never through a link.
//
// Other programs write to the list too, some holding it open for as long as
// they run and appending to it. A name is therefore added where the list is,
// with one appending write, so nothing is replaced and every line written
// meanwhile stays. Only taking a line out needs a new list: it replaces the
// old one whole (an interrupted save leaves the old list or the new one),
// and the old list is handed back to the caller, whose HiddenListCarrier
// carries what other programs go on writing into it afterwards. Every line
// the change does not touch stays byte for byte, and each line appears once:
// the changes of one program never overlap.
//
// Each change waits for the disk: a new list's lines are synced before it
// takes the name (a power cut on a file system that does not order data
// before a rename finds the old list or the new one, whole), the folder
// after. An fsync may take hundreds of milliseconds while another program
// writes to the same disk, so a window never calls these on its own thread
// (InfosContent saves on a thread of its own).
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/system/SystemError.h"
#include "platform/system/UniqueFd.h"

namespace info {

class HiddenList {
public:
    enum class Outcome {
        Done,          // changed as asked, or it was already so
        Unreadable,    // could not be read whole (a link, a FIFO, a folder, refused, too big): left as it is
        OfAnother,     // another user's, and could only be replaced by one of the saver's own
        KeptChanging,  // another program kept changing it under the save
        SystemError,   // a call failed: `error` says why
    };

    // A list a change took out of the name: another program may have it open
    // and go on appending to it. `known` bytes of it are in the new list.
    struct Replaced {
        platform::UniqueFd folder;
        platform::UniqueFd list;
        off_t known = 0;
    };

    struct [[nodiscard]] Result {
        Outcome outcome = Outcome::Done;
        platform::SystemError error;  // with SystemError only
        // With a list replaced: to hand to HiddenListCarrier::carry.
        std::optional<Replaced> replaced;
        bool done() const { return outcome == Outcome::Done; }
    };

    // Lists `name` unless it is listed already. The list is made when the
    // folder has none.
    static Result add(int folderFd, const std::string& name);
    // Takes the line that names `remove` out; with `add`, that name takes
    // its place (unless it is listed already). A new list replaces the old.
    static Result replaceLine(int folderFd, const std::string& remove, const std::optional<std::string>& add);
    // Whole lines another program wrote, appended as they are where the list
    // is now (made when there is none), in one write.
    static Result appendLines(int folderFd, const std::string& lines);

    // A name the list can hold: one line, and not read back as another name.
    static bool listable(const std::string& name);
    // The list's size limit: a longer list is neither read nor written.
    static constexpr long kMaxSize = 4 << 20;

    enum class Writers { None, Some, Untellable };
    // Whether a program has the file open for writing, asked by taking a read
    // lease (granted only while no one writes it). A lease needs CAP_LEASE or
    // the file's owner: a process that may act as the owner asks as it. On a
    // file system without leases (network ones) it can't be told.
    static Writers writersOf(int fd);
};

}  // namespace info
