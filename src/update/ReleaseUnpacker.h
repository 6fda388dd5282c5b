#pragma once
// Unpacks the downloaded release archive beside itself with the zip
// classes, then closes and deletes the archive.
//
// The members are extracted on several threads into a fresh hidden folder
// beside the archive; each step waits for the next entry in order, so a
// window can keep painting in between and failures are told in the
// archive's order. Only when every entry succeeded is what they made moved
// into place, an existing file replaced and an existing folder merged
// into: a failed or refused update leaves the folder as it was, and the
// hidden folder goes in every case (one a killed run left goes with the
// next unpacking). Before anything is unpacked the
// members' sizes, as the archive's directory declares them (no member is
// ever inflated past its declared size), are checked against the free
// space. Nothing is unpacked outside the folder, the folder and the archive
// are never written over, and the installer the caller opens is only one
// this unpacking wrote.
#include "zip/ArchiveExtractor.h"
#include "zip/ZipArchive.h"

#include <cstdint>
#include <memory>
#include <string>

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

    // The user's message for the failure, as the download window shows it.
    const std::string& Message() const { return message_; }
    // The folder the entries go into: the one holding the archive.
    const std::string& root() const { return root_; }
    // After Done: the full path of the top-level item `name` when this
    // unpacking put it there, empty otherwise.
    std::string unpacked(const std::string& name) const;

private:
    State fail(std::string message);
    bool checkRoom();
    bool moveIntoPlace();
    void removeStaging();
    void removeLeftovers();

    std::string archivePath_;
    std::string root_;
    std::string staging_;  // the hidden folder, while it exists
    zip::ZipArchive archive_;
    // Made by the first step; gone before the archive closes.
    std::unique_ptr<zip::ArchiveExtractor> extractor_;
    std::int32_t next_ = 1;
    std::string message_;
    std::uint64_t needed_ = 0;
    std::vector<std::string> placed_;  // top-level names moved into place
};

}  // namespace update
