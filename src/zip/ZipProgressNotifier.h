#pragma once
// A monitor of long archive work. Each call may set `abort` to stop the work.
#include <cstdint>
#include <string>

namespace zip {

class ZipEntry;

class ZipProgressNotifier {
public:
    virtual ~ZipProgressNotifier() = default;
    virtual void EntryProgress(ZipEntry& entry, std::int32_t total, std::int32_t done, bool& abort) = 0;
    virtual void ItemError(const std::string& item, std::int32_t code, const std::string& message, bool& abort) = 0;
    virtual void NextItem(const std::string& item, bool& abort) = 0;
};

}  // namespace zip
