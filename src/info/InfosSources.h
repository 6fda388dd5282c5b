#pragma once
// Where the information panel's display asks the system about an item: the
// scripted queries, the volume's space and its file system. The panel uses
// SystemInfosSources; tests give their own answers.
#include <cstdint>
#include <string>

namespace info {

class InfosSources {
public:
    virtual ~InfosSources() = default;
    virtual std::string GetLock(const std::string& path) = 0;
    virtual std::string GetExtensionOfFile(const std::string& path) = 0;
    virtual std::string GetEjectableDisk(const std::string& path) = 0;
    virtual std::string GetStartDisk(const std::string& path) = 0;
    virtual std::string GetPermissionsOfDisk(const std::string& path) = 0;
    // The volume's size and the bytes in use; false when unknown.
    virtual bool volumeSpace(const std::string& mountPoint, std::uint64_t& total, std::uint64_t& used) = 0;
    // The "File System: type" line of the volume's description.
    virtual std::string fileSystemLine(const std::string& mountPoint) = 0;
    // The user and group names, one a line, each ended by a carriage return.
    virtual std::string usersListing() = 0;
    virtual std::string groupsListing() = 0;
};

class SystemInfosSources : public InfosSources {
public:
    std::string GetLock(const std::string& path) override;
    std::string GetExtensionOfFile(const std::string& path) override;
    std::string GetEjectableDisk(const std::string& path) override;
    std::string GetStartDisk(const std::string& path) override;
    std::string GetPermissionsOfDisk(const std::string& path) override;
    bool volumeSpace(const std::string& mountPoint, std::uint64_t& total, std::uint64_t& used) override;
    std::string fileSystemLine(const std::string& mountPoint) override;
    std::string usersListing() override;
    std::string groupsListing() override;
};

}  // namespace info
