#pragma once
// Write access to an item's resource fork. The fork is gathered in an
// unnamed temporary file in the item's folder (so nothing of a half-written
// fork is ever visible) and put into the item's AppleDouble companion at
// close: the companion is written only when the fork is not empty, and keeps
// the companion's other entries. Results are File Manager style codes.
#include "platform/system/UniqueFd.h"

#include <cstdint>
#include <string>

namespace platform {

class ResourceForkOutput {
public:
    ResourceForkOutput() = default;
    ~ResourceForkOutput();
    ResourceForkOutput(const ResourceForkOutput&) = delete;
    ResourceForkOutput& operator=(const ResourceForkOutput&) = delete;

    // Opens an empty fork for the existing item (fnfErr when it does not exist).
    std::int16_t open(const std::string& ownerPath);
    // Opens an empty fork for the item `name` in the open folder `folderFd`,
    // which need not exist yet (extraction writes the item under a temporary
    // name first). The folder is reached through its descriptor until close.
    std::int16_t openIn(int folderFd, const std::string& name);
    bool isOpen() const { return fd_.valid(); }
    // Writes at the mark; `moved` receives the count.
    std::int16_t write(const void* src, std::size_t n, std::size_t& moved);
    std::int64_t position() const { return pos_; }
    std::int64_t length() const { return length_; }
    // Moves the mark; never past the fork's end (eofErr) nor before its start (posErr).
    std::int16_t setPosition(std::int64_t position);
    // Puts the fork into the companion (or takes an empty fork out of it) and
    // closes. noErr, or the code of the failure; closed in both cases.
    std::int16_t close();
    // Closes without touching the companion: the fork written so far is dropped.
    void discard();

private:
    std::string owner_;
    UniqueFd fd_;
    std::int64_t pos_ = 0;
    std::int64_t length_ = 0;
};

}  // namespace platform
