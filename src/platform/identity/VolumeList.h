#pragma once
// The mounted volumes the browser shows, read from /proc/self/mountinfo.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Volume {
    std::string name;                    // the label, else the mount point's last component
    std::string mountPoint;              // decoded absolute path
    std::string device;                  // the mount source, e.g. "/dev/sdb1"
    std::string fsType;                  // e.g. "ext4", "vfat", "fuseblk"
    std::uint32_t major = 0, minor = 0;  // device number as mountinfo gives it
    std::uint64_t mountId = 0;           // as statx's STATX_MNT_ID gives it; 0 when unknown
    bool readOnly = false;
};

// A file-system label found under /dev/disk/by-label.
struct VolumeLabel {
    std::string label;                   // decoded ("\x20" -> " ")
    std::string devicePath;              // the resolved device node, e.g. "/dev/sdb1"
    std::uint32_t major = 0, minor = 0;  // 0:0 when unknown
};

class VolumeList {
public:
    VolumeList() = default;

    // Builds the list from mountinfo text. `home` is the user's home folder;
    // `labels` names the volumes. Lines that do not parse are skipped.
    static VolumeList fromMountInfo(std::string_view mountinfo, std::string_view home,
                                    const std::vector<VolumeLabel>& labels);
    // Reads the labels from a by-label folder (symbolic links to devices).
    static std::vector<VolumeLabel> readLabels(const std::string& byLabelDir = "/dev/disk/by-label");
    // Reads the system's list now.
    static VolumeList readSystem();

    // The system's list, shared and re-read only when the mount table has
    // changed since the last call (the kernel flags /proc/self/mountinfo),
    // so the one-second volume watch costs one poll() when nothing moved.
    // Safe to call from any thread; the returned list never changes.
    static std::shared_ptr<const VolumeList> mounted();

    int count() const { return static_cast<int>(volumes_.size()); }
    // Index from 0; nullptr past either end, so a caller racing an unmount
    // can skip the index.
    const Volume* volume(int index) const;
    // The volume mounted exactly at `path`, or nullptr.
    const Volume* findByMountPoint(std::string_view path) const;
    // The volume whose mount has this ID, or nullptr: how a folder held open
    // is told to be a volume without looking its path up again.
    const Volume* findByMountId(std::uint64_t id) const;
    // The volume whose mount point is the folder open at `fd` (an O_PATH
    // descriptor serves), or nullptr: a folder held open is a volume when it
    // is the root of a listed volume's mount, whatever its path is now.
    const Volume* findMountedAt(int fd) const;
    const std::vector<Volume>& volumes() const { return volumes_; }

    // Decodes the octal escapes of mountinfo ("\040" -> " ").
    static std::string decodeOctalEscapes(std::string_view field);

private:
    std::vector<Volume> volumes_;
};

}  // namespace platform
