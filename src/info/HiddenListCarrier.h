#pragma once
// A list of hidden items that was replaced may still be open in another
// program, which goes on appending to it: those lines would be lost with
// the old file. The carrier watches each replaced list on a thread of its
// own and appends every whole line written into it to the folder's list of
// the moment, until no program has the old list open for writing any more.
// The caller never waits for the other program.
#include <sys/types.h>

#include "platform/system/UniqueFd.h"

namespace info {

class HiddenListCarrier {
public:
    // `oldList` (read-only) is the replaced list, read up to `known` bytes;
    // `folderFd` (borrowed) the folder the lines go on to.
    static void carry(int folderFd, platform::UniqueFd oldList, off_t known);
    // Returns once every replaced list handed over so far is no longer
    // written to and its lines were carried.
    static void waitUntilCarried();
    // Whether a program has the file open for writing: 1 yes, 0 no, -1 when
    // it can't be told.
    static int openForWriting(int fd);
};

}  // namespace info
