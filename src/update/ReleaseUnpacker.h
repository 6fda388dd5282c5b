#pragma once
// Unpacks the downloaded release archive beside itself with the zip
// classes, then closes and deletes the archive. The members are extracted on
// several threads in the background; each step waits for the next entry in
// order, so a window can keep painting in between and failures are told in
// the archive's order. The folder and the archive are never
// written over (the zip classes skip such an entry), nothing is unpacked
// outside the folder, and nothing is deleted but the archive at the end: an
// existing file is replaced by the entry's extraction itself.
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

    // Opens the archive; on failure Message() says why.
    bool Open();
    // Opens the archive through `fd` (the caller keeps it): the file whose
    // signature was checked, not whatever the name leads to by now.
    bool Open(int fd);
    // Extracts the next entry, or, past the last, closes and deletes the
    // archive (Done). Failed stops everything; Message() says why.
    State Step();
    // Open, then every step.
    State Run();

    // The user's message for the failure, as the download window shows it.
    const std::string& Message() const { return message_; }
    // The folder the entries go into: the one holding the archive.
    const std::string& Root() const { return root_; }

private:
    State fail(std::string message);

    std::string archivePath_;
    std::string root_;
    zip::ZipArchive archive_;
    // Made by the first step; gone before the archive closes.
    std::unique_ptr<zip::ArchiveExtractor> extractor_;
    std::int32_t next_ = 1;
    std::string message_;
};

} // namespace update
