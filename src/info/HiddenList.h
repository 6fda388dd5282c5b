#pragma once
// Changes to a folder's list of hidden items (".hidden", one name a line),
// reached through the folder's descriptor and never through a link.
//
// Other programs write to the list too, some holding it open for as long as
// they run and appending to it. A name is therefore added where the list is,
// with one appending write, so nothing is replaced and every line written
// meanwhile stays. Only taking a line out needs a new list: it replaces the
// old one whole (an interrupted save leaves the old list or the new one),
// and what other programs go on writing into the old list afterwards is
// carried into the list of the moment by HiddenListCarrier, off the
// caller's thread. Every line the change does not touch stays byte for byte.
#include <optional>
#include <string>

namespace info {

class HiddenList {
public:
    // Outcomes besides 0 and an errno.
    // The list could not be read whole (a link, a FIFO, a folder, refused,
    // too big): it is left as it is.
    static constexpr int kUnreadable = -1;
    // The list is another user's and could only be replaced by one of the
    // saver's own.
    static constexpr int kOfAnother = -2;

    // Lists `name` unless it is listed already. The list is made when the
    // folder has none.
    static int add(int folderFd, const std::string& name);
    // Takes the line that names `remove` out; with `add`, that name takes
    // its place (unless it is listed already). A new list replaces the old.
    static int replaceLine(int folderFd, const std::string& remove, const std::optional<std::string>& add);
    // Whole lines another program wrote, appended as they are where the list
    // is now (made when there is none), in one write.
    static int appendLines(int folderFd, const std::string& lines);

    // A name the list can hold: one line, and not read back as another name.
    static bool listable(const std::string& name);
    // The list's size limit: a longer list is neither read nor written.
    static constexpr long kMaxSize = 4 << 20;
};

}  // namespace info
