#pragma once
// The four file types the program names: what the tree accepts as drops,
// what the launcher's chooser offers, and what a hexadecimal dump is saved as.
#include <string>
#include <vector>

namespace app {

struct FileType {
    std::string Name;
    std::string Extensions;  // ";"-separated, each with its dot; empty for none
    std::string MacType;     // "????" stands for any
    std::string MacCreator;

    // The filter text of a file dialog: "Name (*.ext)", or "Name (*)" when
    // the type has no extension and so accepts anything.
    std::string filterText() const;
    // True when an item of this kind code and name is of this type.
    bool accepts(const std::string& macType, const std::string& name) const;
};

// Several types accepted together (a drop target, a dialog offering both).
struct FileTypeSet {
    std::vector<FileType> types;
    bool accepts(const std::string& macType, const std::string& name) const;
    std::string filterText() const;
};
FileTypeSet operator+(const FileType& a, const FileType& b);

namespace MyFileTypes {
// Once spelled with a leading underscore, which before a capital is reserved
// to the implementation.
void Initialize();
const FileType& SpecialAny();
const FileType& ApplicationAny();
const FileType& TextPlain();
const FileType& SpecialFolder();
}  // namespace MyFileTypes

}  // namespace app
