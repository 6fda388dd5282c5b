/*
 * Makes a NewFile a no-replace ReplacingFile with an unnamed temporary.
 */
#include "platform/writing/NewFile.h"

#include <utility>

namespace platform {

// own_ is declared before file_, so it is already built when its address is passed here.
NewFile::NewFile(int folderFd, std::string name, SweptFolders* swept, int temporariesFd)
    : file_(folderFd, std::move(name), ReplacingFile::Mode::NoReplace, ReplacingFile::Temporary::Unnamed,
            swept ? swept : &own_, temporariesFd) {}

}  // namespace platform
