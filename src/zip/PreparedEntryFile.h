#pragma once
// A file entry decoded into a temporary file beside its name and not yet
// given that name: what its extraction still has to do once the caller
// decides it may take effect (the rename, the companion, the Macintosh
// information, a mode kept for last). Dropped without a commit, it leaves
// nothing behind, so extraction on several threads can decode ahead and
// still let the entries take effect in the archive's order.
#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/system/UniqueFd.h"
#include "platform/writing/NewFile.h"
#include "platform/writing/ReplacingFile.h"
#include "zip/MacBinaryHeader.h"
#include "zip/RsrcForkWriter.h"

namespace zip {

struct PreparedEntryFile {
    // The folder that holds the name, owned so the entry can wait its turn
    // after the walker that opened it has moved on.
    platform::UniqueFd folder;
    std::string name;
    // The file written: a new one where the name was free (it takes the
    // name by a link, with nothing to rename or clean), else one that
    // replaces what stands there.
    std::unique_ptr<platform::NewFile> fresh;
    std::unique_ptr<platform::ReplacingFile> out;
    int fd() const { return fresh ? fresh->fd() : out ? out->fd() : -1; }
    std::unique_ptr<RsrcForkWriter> rsrc;
    std::optional<MacBinaryBlock> header;
    // The archive itself stands at the name: nothing is written.
    bool isArchive = false;
    // A folder entry: the folder is there already; its date, mode and
    // Macintosh information are what remains.
    bool isFolder = false;
    platform::UniqueFd dir;
    // Its Macintosh information may give it another name.
    bool mayRename = false;
    bool typeSet = false;
    mode_t mode = 0;
    // The mode lacks the owner's write right, which the Macintosh
    // information needs: it is set after that.
    platform::UniqueFd modeLater;
};

}  // namespace zip
