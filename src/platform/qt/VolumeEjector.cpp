#include "platform/qt/VolumeEjector.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

#include "platform/system/CommandRunner.h"
#include "platform/system/VolumeList.h"

namespace platform {

namespace {

VolumeEjector* g_ejector = nullptr;

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr int kTimeoutMs = 60000;

QString errorText(const QDBusMessage& reply) {
    QString m = reply.errorMessage();
    return m.isEmpty() ? reply.errorName() : m;
}

}  // namespace

VolumeEjector& volumeEjector() {
    static SystemVolumeEjector system;
    return g_ejector ? *g_ejector : system;
}

void setVolumeEjector(VolumeEjector* e) { g_ejector = e; }

EjectResult SystemVolumeEjector::eject(const Volume& volume) {
    EjectResult r = ejectWithUDisks(volume);
    if (r.ok) return r;
    EjectResult g = ejectWithGio(volume);
    if (g.ok) return g;
    // Say why the first way failed: gio's failure is usually the same one.
    if (r.message.isEmpty()) r.message = g.message;
    return r;
}

EjectResult SystemVolumeEjector::ejectWithUDisks(const Volume& volume) {
    EjectResult r;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return r;
    QDBusInterface manager(kService, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", bus);
    if (!manager.isValid()) return r;
    manager.setTimeout(kTimeoutMs);
    QVariantMap spec;
    spec.insert("path", QString::fromStdString(volume.device));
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

EjectResult SystemVolumeEjector::ejectWithGio(const Volume& volume) {
    EjectResult r;
    CommandRunner::Options o;
    o.timeout = std::chrono::seconds(60);
    o.mergeStderr = true;
    o.lineEnds = CommandRunner::LineEnds::LineFeed;
    // The mount point as one argument after "--": no shell reads it.
    auto run = CommandRunner::run({"gio", "mount", "-e", "--", volume.mountPoint}, o);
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
