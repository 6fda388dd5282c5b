// What an eject hands the ejecting programs: the mount point of the volume
// held, only while it leads there and no other user can change the way to
// it. Real mounts, in a mount namespace of the test's own.
#include "platform/qt/VolumeEjector.h"

#include "platform/identity/FolderItem.h"
#include "platform/identity/VolumeList.h"
#include "support/AccessList.h"
#include "support/AddedAccount.h"
#include "support/PrivateMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Records what it would have been handed, and ejects nothing.
class Recording : public platform::VolumeEjector {
public:
    std::string handed;

protected:
    // Joins mount point and device with '|'; the Unchanged case expects "at|", so the device part
    // is expected empty although the volume's device is "tmpfs".
    platform::EjectResult run(const platform::EjectTarget& target) override {
        handed = target.mountPoint + "|" + target.device;
        return {true, {}};
    }
};

struct Case {
    const char* name;
    // Done once the volume is held, as another program would.
    std::function<void(const std::string& top)> change;
    // What the eject hands over ("at" for the mount point), or its message.
    std::string expected;
};

const Case kCases[] = {
    {"Unchanged", [](const std::string&) {}, "at|"},
    {"TheFolderAboveSwappedForALinkToAnotherVolumes",
     [](const std::string& top) {
         ::rename((top + "/a").c_str(), (top + "/a2").c_str());
         ::symlink((top + "/b").c_str(), (top + "/a").c_str());
     },
     "Its mount point no longer leads to the volume shown."},
    {"AFolderOnTheWayThatAnotherUserCanWrite", [](const std::string& top) { ::chmod((top + "/a").c_str(), 0777); },
     "The folder \u201c@/a\u201d on the way to its mount point can be changed by another user."},
    {"AFolderOnTheWayWhoseAccessListLetsAnotherUserWrite",
     [](const std::string& top) {
         // Mode stays 0755, but the access list grants user 4242 the bits 7.
         testsupport::setAccessList(top + "/a", 0755, {{testsupport::AccessEntry::Kind::User, 4242, 7}});
     },
     "The folder \u201c@/a\u201d on the way to its mount point can be changed by another user."},
    {"AFolderOnTheWayWhoseGroupRootIsAnotherUsersPrimaryGroup",
     [](const std::string& top) {
         ::chmod((top + "/a").c_str(), 0775);
         // Adds an account 4242 whose primary group is 0 to a copy of the password file, with the
         // folder made group writable.
         testsupport::bindWithLine("/etc/passwd", "other:x:4242:0::/nonexistent:/usr/sbin/nologin", top + "/passwd");
     },
     "The folder \u201c@/a\u201d on the way to its mount point can be changed by another user."},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class VolumeEjectorChange : public ::testing::TestWithParam<Case> {};

TEST_P(VolumeEjectorChange, HandsOverOnlyAMountPointThatLeadsToTheVolumeHeld) {
    // Mounting and the private mount namespace both need root.
    if (::geteuid() != 0) GTEST_SKIP() << "mounts need root";
    const Case& c = GetParam();
    // mkdtemp fills in the six X's in place, so made then holds the folder's real path.
    char made[] = "/tmp/vantorel-eject-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string top = made;
    // Setup failures come back prefixed "setup" so the assertion below can tell them from the
    // ejector's own messages.
    const std::string answer = testsupport::inPrivateMounts([&]() -> std::string {
        for (const char* f : {"/a", "/a/usb", "/b", "/b/usb"})
            if (::mkdir((top + f).c_str(), 0755) != 0) return "setup: mkdir";
        ::chmod(top.c_str(), 0755);
        // Two separate tmpfs volumes, so a link from a to b leads to a real volume other than the
        // one held.
        for (const char* f : {"/a/usb", "/b/usb"})
            if (::mount("tmpfs", (top + f).c_str(), "tmpfs", 0, "size=1m") != 0) return "setup: mount";
        platform::Volume volume;
        volume.name = "usb";
        volume.mountPoint = top + "/a/usb";
        volume.device = "tmpfs";
        volume.fsType = "tmpfs";
        // Held before the change, so the eject can compare the original mount point with what its
        // path now leads to.
        platform::HeldItem held = platform::HeldItem::byPath(platform::FolderItem(volume.mountPoint));
        if (!held.valid()) return "setup: hold";
        c.change(top);
        Recording ejector;
        const platform::EjectResult r = ejector.eject(volume, std::move(held));
        if (!r.ok) return r.message.toStdString();
        return ejector.handed;
    });
    ASSERT_EQ(answer.rfind("setup", 0), std::string::npos) << answer;
    std::string expected = c.expected;
    // "at|" becomes top + "/a/usb|"; only the "at" prefix is replaced and the rest kept.
    if (expected.rfind("at", 0) == 0) expected = top + "/a/usb" + expected.substr(2);
    // Messages mark the temporary folder with '@'; e.g. "@/a" becomes top + "/a".
    if (const std::size_t at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, top);
    EXPECT_EQ(answer, expected);
    // Cleanup covers both layouts: after the swap a was renamed a2 and a is a link, so unlink and
    // rmdir on a are each tried and one of them fails without harm.
    for (const char* f : {"/a/usb", "/a2/usb", "/b/usb", "/a2", "/b"}) ::rmdir((top + f).c_str());
    ::unlink((top + "/a").c_str());
    ::unlink((top + "/passwd").c_str());
    ::rmdir((top + "/a").c_str());
    ::rmdir(top.c_str());
}

// Each instance is named after its case, as PrintTo also prints.
INSTANTIATE_TEST_SUITE_P(Changes, VolumeEjectorChange, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
