#pragma once
// Unpacks the downloaded release archive beside itself with the zip
// classes, then closes and deletes the archive.
//
// The members are extracted on several threads into a fresh hidden folder
// beside the archive (StagingFolder); each step waits for the next entry
// in order, so failures are told in the archive's order, and a caller on
// a worker thread can stop between two entries. Only when every entry
// succeeded is what the extraction wrote moved into place as one change
// (StagedMove): an existing file replaced and an existing folder merged
// into, and a failed, refused or stopped update leaves the folder as it
// was. Before anything is unpacked the members' sizes, as the archive's
// directory declares them (no member is ever inflated past its declared
// size), are checked against the free space. Nothing is unpacked outside
// the folder, the folder and the archive are never written over, and the
// installer the caller opens is only one this unpacking wrote.
#include "platform/system/UniqueFd.h"
#include "platform/system/WorkControl.h"
#include "update/StagingFolder.h"
#include "zip/ArchiveExtractor.h"
#include "zip/ZipArchive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace update {

class ReleaseUnpacker {
public:
    enum class State { Working, Done, Failed };

    explicit ReleaseUnpacker(std::string archivePath);
    ~ReleaseUnpacker();
    ReleaseUnpacker(const ReleaseUnpacker&) = delete;
    ReleaseUnpacker& operator=(const ReleaseUnpacker&) = delete;

    // Opens the archive and checks that what it holds fits on the disk; on
    // failure Message() says why.
    bool Open();
    // Opens the archive through `fd` (the caller keeps it): the file whose
    // signature was checked, not whatever the name leads to by now.
    bool Open(int fd);
    // Extracts the next entry, or, past the last, moves what was unpacked
    // into place and closes and deletes the archive (Done). Failed stops
    // everything; Message() says why.
    State step();
    // Open, then every step.
    State Run();
    // Every step after Open, for a worker thread: a stop asked through
    // `control` ends the unpacking between two entries, or undoes the move
    // into place, and fails it; the control advances by each entry's
    // declared size, out of declaredBytes().
    State unpack(platform::WorkControl* control);
    // What the entries declare they hold, once open.
    std::uint64_t declaredBytes() const { return declared_; }

    // The user's message for the failure, as the download window shows it.
    const std::string& Message() const { return message_; }
    // The folder the entries go into: the one holding the archive.
    const std::string& root() const { return root_; }
    // After Done: the full path of the top-level item `name` when this
    // unpacking put it there, empty otherwise.
    std::string unpacked(const std::string& name) const;

    // Called on the unpacking's thread after each entry took effect; for
    // tests that hold the work at a chosen point.
    void setAfterEntry(std::function<void(std::int32_t)> hook) { afterEntry_ = std::move(hook); }

private:
    State fail(std::string message);
    bool checkRoom();
    bool moveIntoPlace(const platform::WorkControl* control);

    std::string archivePath_;
    std::string root_;
    platform::UniqueFd rootFd_;
    StagingFolder staging_;
    zip::ZipArchive archive_;
    // Made by the first step; gone before the archive closes.
    std::unique_ptr<zip::ArchiveExtractor> extractor_;
    std::int32_t next_ = 1;
    std::string message_;
    std::uint64_t needed_ = 0;
    std::uint64_t declared_ = 0;
    std::vector<std::string> placed_;  // top-level names moved into place
    std::function<void(std::int32_t)> afterEntry_;
    const platform::WorkControl* control_ = nullptr;
};

}  // namespace update
