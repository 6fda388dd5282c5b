#pragma once
// The archive's entries found by their stored names: a lookup, and the
// pairing, once the directory is read, of each AppleDouble companion
// ("._name", also under "__MACOSX/") with the entry it belongs to. Above
// both the shared state and the entries, so neither includes the other.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zip {

class ZipArchiveData;
class ZipEntry;

// The name table handed from the directory reading to the companion pairing:
// key (exact stored-name bytes, one trailing "/" removed) -> entry.
using ZipNameTable = std::map<std::string, std::shared_ptr<ZipEntry>>;

class ZipDirectoryIndex {
public:
    // First index >= start whose stored name equals `storedName`; 0 when none.
    static std::int32_t lookup(const ZipArchiveData& d, const std::string& storedName, std::int32_t start);
    // The key of a stored name in the name table.
    static std::string nameKey(const std::string& storedName);
    // Pairs AppleDouble companions with their owners (after directory
    // reading), keeping where the records paired away stood.
    static void pairCompanions(ZipArchiveData& d, ZipNameTable& names);
};

}  // namespace zip
