#pragma once
// Sequential writer of a file's resource fork (on Linux: entry 2 of the
// AppleDouble companion "._name" beside the file, which is written at Close
// and only when the fork is not empty). The file itself must exist: the writer
// never creates it. Opening empties any fork the file already has.
//
// A writer made for a name in an open folder defers the companion: Close
// keeps the finished fork aside, and only commit puts it into the companion,
// once the caller knows the whole item succeeded. Until then the companion
// that stood there stays as it was, and a writer dropped without a commit
// leaves it so.
#include "zip/SeqDataOutputStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class ResourceForkOutput;
}

namespace zip {

class RsrcForkWriter : public SeqDataOutputStream {
public:
    // An empty path stands for an item without a file: Open returns false
    // with the error state clear.
    explicit RsrcForkWriter(std::string path);
    // The fork of `name` in the open folder `folderFd` (borrowed; it must
    // outlive the writer), which may not exist until commit.
    RsrcForkWriter(int folderFd, std::string name);
    ~RsrcForkWriter() override;
    RsrcForkWriter(const RsrcForkWriter&) = delete;
    RsrcForkWriter& operator=(const RsrcForkWriter&) = delete;

    bool Write(const std::string& data) override;
    bool Open() override;
    bool Close() override;
    void GetErrorDescription(std::int32_t& code, std::string& message) override;
    // Moves the mark forward; never lengthens the fork (past its end: -39).
    bool Skip(std::int64_t count) override;
    void ClearError() override { errCode_ = 0; }
    bool Flush() override;

    bool HadError() const { return errCode_ != 0; }
    bool IsOpen() const;
    // Deferred writer: writes the fork closed without error into the
    // companion. True when there was nothing to write as well.
    bool commit();
    // Whether commit has a companion to write (a fork was written and closed).
    bool hasPending() const { return pending_ && fork_; }
    std::int32_t errorCode() const { return errCode_; }

private:
    std::string path_;
    std::unique_ptr<platform::ResourceForkOutput> fork_;
    std::int32_t errCode_ = 0;
    int folderFd_ = -1;
    bool deferred_ = false;
    bool pending_ = false;  // closed, waiting for commit
};

}  // namespace zip
