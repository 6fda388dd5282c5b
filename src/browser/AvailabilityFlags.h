#pragma once
// The one record of which commands the current item allows, read by the
// menus, their shortcuts, the toolbar and the contextual menu. Only
// Availability changes it.

namespace browser {

class AvailabilityFlags {
public:
    // Each flag by its name, so that a record written out reads as one:
    // AvailabilityFlags({.infos = true, .multiple = true}).
    struct Named {
        bool file = false;
        bool infos = false;
        bool hexa = false;
        bool del = false;
        bool multiple = false;
        // The item is a link, a pipe or a device: nothing to copy or dump.
        bool special = false;
    };
    AvailabilityFlags() = default;
    explicit AvailabilityFlags(const Named& n)
        : file_(n.file), infos_(n.infos), hexa_(n.hexa), delete_(n.del), multiple_(n.multiple), special_(n.special) {}

    bool FileIsAvailable() const { return file_; }
    bool InfosIsAvailable() const { return infos_; }
    bool HexaIsAvailable() const { return hexa_; }
    bool DeleteIsAvailable() const { return delete_; }
    bool FlagMultipleSelection() const { return multiple_; }
    // Duplicate applies: an item is there, and it is a file or a folder.
    bool duplicateAvailable() const { return file_ && !special_; }
    bool operator==(const AvailabilityFlags&) const = default;

private:
    friend class Availability;
    bool file_ = false;
    bool infos_ = false;
    bool hexa_ = false;
    bool delete_ = false;
    bool multiple_ = false;
    bool special_ = false;
};

}  // namespace browser
