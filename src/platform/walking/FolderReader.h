#pragma once
// Reads a folder's entries straight from the kernel's directory records,
// many at a time into one buffer that is kept from folder to folder, so a
// walk of a big tree allocates nothing per entry. Every walk and listing of
// the program reads its folders through this one class.
#include "platform/system/SystemError.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One entry as the folder records it. `name` lies in the reader's buffer,
// ends with a NUL (name.data() can be passed to openat and fstatat), and is
// valid until the reader's next call.
struct FolderRecord {
    std::string_view name;
    unsigned char type = 0;  // d_type; DT_UNKNOWN where the file system does not tell
    ino_t inode = 0;
};

class FolderReader {
public:
    explicit FolderReader(std::size_t bufferBytes = 64 * 1024);

    // Starts on the folder open at `fd` (not owned), from the descriptor's
    // current position.
    void start(int fd);
    // The next entry but "." and "..". False at the end of the folder, or
    // when a read failed: then error() says why. An interrupted read is
    // tried again.
    bool next(FolderRecord& record);
    SystemError error() const { return error_; }

    // Appends the names in the folder open at `fd`. Returns why the reading
    // stopped, or no error; the names read until then are kept.
    static SystemError readNames(int fd, std::vector<std::string>& names);

private:
    bool fill();

    std::vector<char> buffer_;
    int fd_ = -1;
    long filled_ = 0;
    long at_ = 0;
    SystemError error_;
};

}  // namespace platform
