#pragma once
// Type and creator codes for a file name, by its extension: the stand-in for
// the old system's map of file names to types and creators.
#include <string>

namespace platform {

// True, with 4-byte type and creator, when the name's extension is known.
bool mapFilenameToTypeCreator(const std::string& name, std::string& type, std::string& creator);

}  // namespace platform
