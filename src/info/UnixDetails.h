#pragma once
// The text of the Unix details window: a volume's description, one entry a
// line as "key : value", or a file's type description, one clause a line.
#include <string>

namespace platform {
class HeldItem;
class VolumeList;
}

namespace info {

class UnixDetails {
public:
    // Lines split at carriage returns; each loses its leading blanks; a line
    // with ":" becomes key + " : " + value (leading blanks removed) + CR;
    // a line without one is added as it is, with no line end of its own.
    static std::string reformatVolume(const std::string& description);
    // Every ", " becomes a carriage return.
    static std::string reformatFile(const std::string& typeDescription);
    // The details of an item held open, CR line ends, asked of the hold
    // alone: a volume's description by its mount, a file by its content
    // handed to `file -b` as its input, any other kind of item in the words
    // `file` has for it.
    static std::string describe(const platform::HeldItem& item, const platform::VolumeList& volumes);
};

}  // namespace info
