#pragma once
// Moves what an unpacking wrote into a hidden folder into the folder it is
// meant for, as one change: a failed or stopped move leaves that folder as
// it was.
//
// Every item is first checked against what stands in the folder, so a
// conflict is refused before anything moved. Then a new item is moved in
// (never over anything), an existing file is exchanged with the new one
// (renameat2 RENAME_EXCHANGE: the name always holds one of the two; where
// the file system has no exchange, the file is first taken into the hidden
// folder under a name of its own, then the new one moved in), and a
// folder is merged into the folder of its name; each step is noted. A step
// that fails, or a stop asked, undoes the steps before it, last first, each
// only where the name still holds what the step left there: the replaced
// items, kept in the hidden folder meanwhile, come back. Only after every
// step succeeded do they go, with the hidden folder.
//
// Only what the extraction wrote moves: a file whose device and inode the
// extraction noted as it wrote it, a folder of the places the entries lead
// through (or one a folder entry wrote); whatever else another program put
// into the hidden folder stays there, to go with it. A file the extraction
// wrote that the move would leave there fails the move instead.
#include "platform/system/WorkControl.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace update {

class StagedMove {
public:
    using Identity = std::pair<dev_t, ino_t>;
    // A written item's birth time, where the file system keeps one: an
    // inode number freed and reused by a newer file does not match it.
    using Birth = std::pair<std::int64_t, std::uint32_t>;

    // Both folders are borrowed.
    StagedMove(int stagedFd, int rootFd) : staged_(stagedFd), root_(rootFd) {}

    // What the extraction wrote: files and folders by identity and birth
    // (0 0 where none is kept).
    void setWritten(std::map<Identity, Birth> written) { written_ = std::move(written); }
    // The folders the entries lead through, "/"-joined below the root.
    void setFolders(std::set<std::string> folders) { folders_ = std::move(folders); }
    // The archive being unpacked, which nothing is moved over.
    void setArchive(Identity archive) { archive_ = archive; }
    // Called once, just before the first of the user's items goes into the
    // hidden folder; false refuses that step (nothing of the user's moved).
    void setBeforeTakingIn(std::function<bool()> hook) { beforeTakingIn_ = std::move(hook); }

    // True when every item was moved; false with message() otherwise, the
    // folder as it was unless undoneWhole() says otherwise.
    bool run(const platform::WorkControl* control = nullptr);
    const std::string& message() const { return message_; }
    bool undoneWhole() const { return undoneWhole_; }
    // After success: the top-level names moved into place.
    const std::vector<std::string>& placed() const { return placed_; }

private:
    struct Step {
        // SetAside: the item at the name taken into the hidden folder as
        // `aside` (`theirs` its identity), where no exchange can be made.
        enum class Kind { Placed, Exchanged, Made, SetAside } kind;
        std::string folder;  // "/"-joined below both folders; empty at the top
        std::string name;
        Identity ours;
        Identity theirs;
        std::string aside;
    };

    bool check(int from, int to, const std::string& at);
    bool move(int from, int to, const std::string& at, const platform::WorkControl* control);
    bool ours(int folderFd, const std::string& name, const struct stat& st, const std::string& path) const;
    bool wasWritten(int folderFd, const std::string& name, const struct stat& st) const;
    bool wholeIsOurs(int folderFd, const std::string& at) const;
    bool nothingLeftBehind(int folderFd, const std::string& at);
    bool refuse(const std::string& path, bool folder, const char* why);
    bool replace(int from, int to, const std::string& folder, const std::string& name, const std::string& path);
    bool takingIn();
    void undo();

    int staged_;
    int root_;
    std::map<Identity, Birth> written_;
    std::set<std::string> folders_;
    Identity archive_{0, 0};
    std::set<Identity> keptBack_;  // written, and left out on purpose (at the archive's name)
    std::vector<Step> steps_;
    std::vector<std::string> placed_;
    std::string message_;
    bool undoneWhole_ = true;
    std::function<bool()> beforeTakingIn_;
    bool tookIn_ = false;
};

}  // namespace update
