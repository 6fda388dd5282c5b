#pragma once
// The preferences file on disk. Reads are bounded, writes are atomic and
// checked, and the file is private to its user (mode 0600).
#include <QtGlobal>

#include <optional>
#include <string>

namespace app {

class PrefsFile {
public:
    // Far more than any file we write (nine launcher entries and a password
    // of 255 bytes each); a larger file is not ours and is not read whole.
    static constexpr qint64 kMaxSize = 64 * 1024;

    explicit PrefsFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    bool exists() const;

    struct Loaded {
        enum class Status { Ok, Missing, Unreadable };
        Status status = Status::Missing;
        std::string bytes;
        // Why an unreadable file could not be read, for the user.
        std::string reason;
    };
    // Only a name that does not exist at all reads as Missing; anything else
    // that cannot be read whole as a regular file (no permission, a FIFO, a
    // folder, a read error) is Unreadable, so the caller can leave it alone.
    // A link at the path is followed: dotfile managers link these files.
    Loaded load() const;
    // The file's bytes, or nothing when it does not exist or cannot be read.
    std::optional<std::string> read() const;
    // Replaces the whole file atomically; false when it could not be written,
    // in which case the old file is left as it was.
    bool write(const std::string& bytes) const;
    // Patches a file of the old layout in place. Returns true when a patch
    // was written; a file that needs none, or cannot be written, is left alone.
    bool migrate(const std::string& versionStamp) const;

private:
    std::string path_;
};

}  // namespace app
