#pragma once
// The destination an archive's entries are extracted into, shared by the
// entries of one archive: the root folder, opened once when the caller hands
// it over, with the folders of the current path kept open (so consecutive
// entries in one folder check it once, not once per file); the umask that
// masks modes taken from the archive; and the archive file itself, which an
// entry never writes over; and the folders where new files' leftovers were
// looked for already.
#include "platform/identity/RootedFolderOpener.h"
#include "platform/writing/NewFile.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace zip {

class ExtractionFolders {
public:
    platform::RootedFolderOpener folders;
    mode_t umask = 022;
    bool haveArchive = false;
    dev_t archiveDevice = 0;
    ino_t archiveInode = 0;
    platform::SweptFolders swept;

    bool isArchive(const struct stat& st) const {
        return haveArchive && st.st_dev == archiveDevice && st.st_ino == archiveInode;
    }
};

}  // namespace zip
