#include "platform/qt/VolumeEjector.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

#include "platform/identity/VolumeList.h"
#include "platform/programs/CommandRunner.h"
#include "platform/programs/HandOffCheck.h"
#include "platform/qt/DisplayText.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

VolumeEjector* g_ejector = nullptr;

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr int kTimeoutMs = 60000;

QString errorText(const QDBusMessage& reply) {
    QString m = reply.errorMessage();
    return m.isEmpty() ? reply.errorName() : m;
}

// Why a path cannot be handed over as the volume held, in words for the user.
QString refusal(const HandOffCheck::Answer& answer, const char* what) {
    using Verdict = HandOffCheck::Verdict;
    switch (answer.verdict) {
    case Verdict::Safe: break;
    case Verdict::OtherItem: return QString("Its %1 no longer leads to the volume shown.").arg(what);
    case Verdict::ChangeableByOthers:
        return QString::fromUtf8("The folder \u201c%1\u201d on the way to its %2 can be changed by another user.")
            .arg(displayText(answer.place), what);
    case Verdict::ItemChangeableByOthers:
        return QString::fromUtf8("Its %1 \u201c%2\u201d can be changed by another user.")
            .arg(what, displayText(answer.place));
    case Verdict::Unreadable:
        if (answer.error == ENOENT) return "It is no longer mounted.";
        return QString("Its %1 cannot be checked (%2).").arg(what, QString::fromLocal8Bit(std::strerror(answer.error)));
    }
    return {};
}

// Whether the mount's source is the device node of the volume held: a block
// device reached by a path no other user can change, whose number is the
// volume's where the mount tells one (a FUSE mount's number is its own).
bool deviceOf(const Volume& volume, const struct stat& held) {
    if (volume.device.empty() || volume.device[0] != '/') return false;
    if (!HandOffCheck::check(volume.device).safe()) return false;
    struct stat st {};
    // The check above found no other user able to change this path.
    if (::stat(volume.device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    if (volume.major == 0) return true;
    return st.st_rdev == makedev(volume.major, volume.minor) && held.st_dev == st.st_rdev;
}

}  // namespace

EjectResult VolumeEjector::eject(const Volume& volume, HeldItem held) {
    EjectResult r;
    struct stat st {};
    if (!held.status(st)) {
        r.message = "It is no longer mounted.";
        return r;
    }
    const HandOffCheck::Answer place = HandOffCheck::check(volume.mountPoint, held.descriptor());
    if (!place.safe()) {
        r.message = refusal(place, "mount point");
        return r;
    }
    EjectTarget target;
    target.mountPoint = volume.mountPoint;
    if (deviceOf(volume, st)) target.device = volume.device;
    // Let go of: a descriptor on the volume would keep it busy.
    held = {};
    return run(target);
}

VolumeEjector& volumeEjector() {
    static SystemVolumeEjector system;
    return g_ejector ? *g_ejector : system;
}

void setVolumeEjector(VolumeEjector* e) { g_ejector = e; }

EjectResult SystemVolumeEjector::run(const EjectTarget& target) {
    EjectResult r = ejectWithUDisks(target);
    if (r.ok) return r;
    EjectResult g = ejectWithGio(target);
    if (g.ok) return g;
    // Say why the first way failed: gio's failure is usually the same one.
    if (r.message.isEmpty()) r.message = g.message;
    return r;
}

EjectResult SystemVolumeEjector::ejectWithUDisks(const EjectTarget& target) {
    EjectResult r;
    if (target.device.empty()) return r;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return r;
    QDBusInterface manager(kService, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", bus);
    if (!manager.isValid()) return r;
    manager.setTimeout(kTimeoutMs);
    QVariantMap spec;
    spec.insert("path", QString::fromStdString(target.device));
    QDBusReply<QList<QDBusObjectPath>> found = manager.call("ResolveDevice", spec, QVariantMap());
    if (!found.isValid() || found.value().isEmpty()) return r;
    const QString blockPath = found.value().first().path();

    QDBusInterface fs(kService, blockPath, "org.freedesktop.UDisks2.Filesystem", bus);
    fs.setTimeout(kTimeoutMs);
    QDBusMessage unmounted = fs.call("Unmount", QVariantMap());
    if (unmounted.type() == QDBusMessage::ErrorMessage) {
        r.message = errorText(unmounted);
        return r;
    }
    r.ok = true;
    // The drive is powered off only when it says it can be: a fixed disk
    // holding other volumes is left running.
    QDBusInterface block(kService, blockPath, "org.freedesktop.UDisks2.Block", bus);
    const QDBusObjectPath drivePath = block.property("Drive").value<QDBusObjectPath>();
    if (drivePath.path().isEmpty() || drivePath.path() == "/") return r;
    QDBusInterface drive(kService, drivePath.path(), "org.freedesktop.UDisks2.Drive", bus);
    drive.setTimeout(kTimeoutMs);
    if (drive.property("CanPowerOff").toBool()) drive.call("PowerOff", QVariantMap());
    return r;
}

EjectResult SystemVolumeEjector::ejectWithGio(const EjectTarget& target) {
    EjectResult r;
    CommandRunner::Options o;
    o.timeout = std::chrono::seconds(60);
    o.mergeStderr = true;
    o.lineEnds = CommandRunner::LineEnds::LineFeed;
    // The mount point as one argument after "--": no shell reads it.
    auto run = CommandRunner::run({"gio", "mount", "-e", "--", target.mountPoint}, o);
    r.ok = run.succeeded();
    if (!r.ok) {
        if (!run.started) r.message = "The eject command could not be run.";
        else if (run.timedOut)
            r.message = "The volume did not eject in time.";
        else
            r.message = QString::fromLocal8Bit(run.output).trimmed();
    }
    return r;
}

}  // namespace platform
