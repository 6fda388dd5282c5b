#pragma once
// Where the information panel's display asks the system about the item it
// holds: the scripted queries, the volume's space and its file system. Each
// question is asked of the held item itself, never of whatever its name
// leads to by now. The panel uses SystemInfosSources; tests give their own
// answers.
#include <cstdint>
#include <string>

namespace platform {
class HeldItem;
struct Volume;
}  // namespace platform

namespace info {

class InfosSources {
public:
    virtual ~InfosSources() = default;
    virtual std::string GetLock(const platform::HeldItem& item) = 0;
    virtual std::string GetExtensionOfFile(const platform::HeldItem& item) = 0;
    virtual std::string GetEjectableDisk(const platform::HeldItem& item) = 0;
    virtual std::string GetStartDisk(const platform::HeldItem& item) = 0;
    virtual std::string GetPermissionsOfDisk(const platform::HeldItem& item) = 0;
    // The size of the volume the item lies on and the bytes in use; false when unknown.
    virtual bool volumeSpace(const platform::HeldItem& item, std::uint64_t& total, std::uint64_t& used) = 0;
    // The "File System: type" line of the volume's description.
    virtual std::string fileSystemLine(const platform::Volume& volume) = 0;
    // The user and group names, one a line, each ended by a carriage return.
    virtual std::string usersListing() = 0;
    virtual std::string groupsListing() = 0;
};

class SystemInfosSources : public InfosSources {
public:
    std::string GetLock(const platform::HeldItem& item) override;
    std::string GetExtensionOfFile(const platform::HeldItem& item) override;
    std::string GetEjectableDisk(const platform::HeldItem& item) override;
    std::string GetStartDisk(const platform::HeldItem& item) override;
    std::string GetPermissionsOfDisk(const platform::HeldItem& item) override;
    bool volumeSpace(const platform::HeldItem& item, std::uint64_t& total, std::uint64_t& used) override;
    std::string fileSystemLine(const platform::Volume& volume) override;
    std::string usersListing() override;
    std::string groupsListing() override;
};

}  // namespace info
