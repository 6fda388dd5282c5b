#pragma once
// Ejects a mounted volume: through UDisks2 (unmount the file system, then
// power off its drive when the drive can be), else with `gio mount -e`.
// The volume comes from the volume list, never from a name typed or shown.
// Behind an interface so tests can record what would have been ejected.
#include <QString>

namespace platform {

struct Volume;

struct EjectResult {
    bool ok = false;
    // What went wrong, in words for the user; empty on success.
    QString message;
};

class VolumeEjector {
public:
    virtual ~VolumeEjector() = default;
    virtual EjectResult eject(const Volume& volume) = 0;
};

// The ejector in use: the system's unless a test installed another.
VolumeEjector& volumeEjector();
// Installs `e` (not owned) for the rest of the run, or the system's for nullptr.
void setVolumeEjector(VolumeEjector* e);

class SystemVolumeEjector : public VolumeEjector {
public:
    EjectResult eject(const Volume& volume) override;
    // The two ways, for callers that want one of them.
    static EjectResult ejectWithUDisks(const Volume& volume);
    static EjectResult ejectWithGio(const Volume& volume);
};

}  // namespace platform
