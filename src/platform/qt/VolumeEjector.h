#pragma once
// Ejects a mounted volume: through UDisks2 (unmount the file system, then
// power off its drive when the drive can be), else with `gio mount -e`.
// The volume comes from the volume list, never from a name typed or shown.
// Behind an interface so tests can record what would have been ejected.
//
// Both ways hand another program a path it looks up by itself: the device
// node, the mount point. Each is handed over only while it leads to the
// volume the user was shown, held until then, and only where no other user
// can make it lead elsewhere meanwhile (platform::HandOffCheck); the hold is
// let go just before, since a descriptor on a volume keeps it busy.
#include "platform/identity/HeldItem.h"

#include <QString>

#include <string>

namespace platform {

struct Volume;

struct EjectResult {
    bool ok = false;
    // What went wrong, in words for the user; empty on success.
    QString message;
};

// What may be handed over for one eject, both checked against the volume held.
struct EjectTarget {
    std::string mountPoint;
    // The device node; empty when it cannot be shown to be the volume's
    // (a mount whose source is no device node): only the mount point is used.
    std::string device;
};

class VolumeEjector {
public:
    virtual ~VolumeEjector() = default;
    // Ejects `volume`, the one mounted at the root `held` holds (the panel's
    // hold, given up here). Refused, with the reason, when its mount point
    // no longer leads to that volume or could be made to lead elsewhere by
    // another user.
    EjectResult eject(const Volume& volume, HeldItem held);

protected:
    // Runs the eject of a checked target.
    virtual EjectResult run(const EjectTarget& target) = 0;
};

// The ejector in use: the system's unless a test installed another.
VolumeEjector& volumeEjector();
// Installs `e` (not owned) for the rest of the run, or the system's for nullptr.
void setVolumeEjector(VolumeEjector* e);

class SystemVolumeEjector : public VolumeEjector {
protected:
    EjectResult run(const EjectTarget& target) override;

private:
    static EjectResult ejectWithUDisks(const EjectTarget& target);
    static EjectResult ejectWithGio(const EjectTarget& target);
};

}  // namespace platform
