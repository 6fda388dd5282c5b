/*
 * Tests VolumeList, which turns mountinfo-format text into an ordered list of volumes. Each volume
 * has a mount point, display name, device, file system type, read-only flag and device numbers,
 * and label records matched to a volume give it its name. The tests feed it a captured desktop
 * table from the test data folder and small inline tables. They also check octal-escaped fields
 * and a scratch by-label folder of links. The last test checks that the list read from the running
 * system is cached and shared.
 */
#include "platform/identity/VolumeList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/CoreTestSupport.h"

using platform::VolumeLabel;
using platform::VolumeList;

namespace {

// Reads the captured table on every call; the first test asserts the text is not empty, so a wrong
// test data folder fails there rather than as a wrong list.
std::string desktopMountInfo() {
    return coretest::readFile(std::string(VANTOREL_TEST_DATA) + "/mountinfo_desktop.txt");
}

// Reduces a list to its mount points in list order, so a whole ordering compares in one assertion.
std::vector<std::string> mountPoints(const VolumeList& list) {
    std::vector<std::string> out;
    for (const auto& v : list.volumes()) out.push_back(v.mountPoint);
    return out;
}

}  // namespace

TEST(VolumeList, KeepsRealVolumesInFileOrderRootFirst) {
    std::string text = desktopMountInfo();
    ASSERT_FALSE(text.empty());
    // No labels are given, so each name falls back to the last part of the mount point, or "/" for
    // the root.
    auto list = VolumeList::fromMountInfo(text, "/home/alice", {});
    // Pseudo and container file systems, places outside the volume folders,
    // a neighbour of the home folder and an overmounted point are left out.
    std::vector<std::string> expected = {
        "/",         "/media/alice/My Disk", "/run/media/alice/USB\\STICK", "/home/alice/remote",
        "/mnt/data", "/mnt/odd name\ttab"};
    EXPECT_EQ(mountPoints(list), expected);
    // count() and volume() follow the same order as volumes(); indices 6 and -1 lie outside 0..5
    // and give nullptr.
    ASSERT_EQ(list.count(), 6);
    EXPECT_EQ(list.volume(0)->name, "/");
    EXPECT_EQ(list.volume(0)->device, "/dev/sda2");  // the real root, not the early rootfs
    EXPECT_EQ(list.volume(0)->fsType, "ext4");
    EXPECT_EQ(list.volume(1)->name, "My Disk");
    EXPECT_EQ(list.volume(2)->name, "USB\\STICK");
    EXPECT_TRUE(list.volume(2)->readOnly);
    EXPECT_FALSE(list.volume(1)->readOnly);
    EXPECT_EQ(list.volume(4)->device, "/dev/sdd2");  // the mount in effect
    EXPECT_EQ(list.volume(5)->name, "odd name\ttab");
    EXPECT_EQ(list.volume(6), nullptr);
    EXPECT_EQ(list.volume(-1), nullptr);
    // Looks up an exact mount point: "/mnt" is only the parent of a volume, so it finds nothing.
    EXPECT_EQ(list.findByMountPoint("/mnt/data")->major, 8u);
    EXPECT_EQ(list.findByMountPoint("/mnt"), nullptr);
}

TEST(VolumeList, LabelsNameVolumesByDeviceNodeOrNumber) {
    // The first label matches by device node alone, with numbers 0,0. The second's node matches
    // nothing, so it can only reach the root through its numbers 8:2.
    std::vector<VolumeLabel> labels = {
        {"Holiday Photos", "/dev/sdb1", 0, 0},
        {"System", "/dev/disk-that-moved", 8, 2},
    };
    auto list = VolumeList::fromMountInfo(desktopMountInfo(), "/home/alice", labels);
    EXPECT_EQ(list.volume(0)->name, "System");
    EXPECT_EQ(list.volume(1)->name, "Holiday Photos");
    // A volume with no matching label keeps the last part of its mount point as its name.
    EXPECT_EQ(list.volume(3)->name, "remote");
}

TEST(VolumeList, RootIsFirstEvenWhenMissingOrListedLate) {
    // Even an empty table yields one volume, a root entry, so index 0 is "/" here too.
    auto none = VolumeList::fromMountInfo("", "/home/a", {});
    ASSERT_EQ(none.count(), 1);
    EXPECT_EQ(none.volume(0)->mountPoint, "/");
    EXPECT_EQ(none.volume(0)->name, "/");

    // The root is listed second here, yet it is moved to the front while the other two keep their
    // file order.
    auto late = VolumeList::fromMountInfo(
        "50 27 8:17 / /mnt/usb rw - ext4 /dev/sdb1 rw\n"
        "27 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "51 27 8:33 / /home/a rw - ext4 /dev/sdc1 rw\n",
        "/home/a", {});
    std::vector<std::string> expected = {"/", "/mnt/usb", "/home/a"};
    EXPECT_EQ(mountPoints(late), expected);
}

TEST(VolumeList, DecodesOctalEscapes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/media/My\\040Disk", "/media/My Disk"},
        {"tab\\011x", "tab\tx"},
        {"nl\\012", "nl\n"},
        {"back\\134slash", "back\\slash"},
        {"short\\04", "short\\04"},
        {"bad\\999", "bad\\999"},
        {"high\\377", "high\xff"},
        {"\\", "\\"},
    };
    // A backslash with exactly three octal digits becomes one byte. For example, \134 is 1*64 +
    // 3*8 + 4 = 92, a backslash. Shorter runs, non-octal digits and a lone backslash pass through
    // unchanged.
    for (const auto& c : cases) EXPECT_EQ(VolumeList::decodeOctalEscapes(c.in), c.out) << c.in;
}

TEST(VolumeList, ReadsLabelsFromByLabelLinks) {
    testsupport::ScratchFolder tmp;
    std::string byLabel = tmp / "by-label";
    ASSERT_EQ(::mkdir(byLabel.c_str(), 0755), 0);
    // The \x20 in the link name decodes to a space. The relative target resolves from the by-label
    // folder, so "../../sdb1" climbs to the scratch folder's parent, as the later expectation
    // shows.
    ASSERT_EQ(::symlink("../../sdb1", (byLabel + "/My\\x20Disk").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/mapper/vg-home", (byLabel + "/home").c_str()), 0);
    auto labels = VolumeList::readLabels(byLabel);
    ASSERT_EQ(labels.size(), 2u);
    // Sorted by label, so the checks do not depend on the order readLabels returns.
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.label < b.label; });
    EXPECT_EQ(labels[0].label, "My Disk");
    EXPECT_EQ(labels[0].devicePath, tmp.path().substr(0, tmp.path().rfind('/')) + "/sdb1");
    EXPECT_EQ(labels[1].label, "home");
    EXPECT_EQ(labels[1].devicePath, "/dev/mapper/vg-home");
    // A missing folder gives an empty list rather than a failure.
    EXPECT_TRUE(VolumeList::readLabels(tmp / "missing").empty());
}

TEST(VolumeList, SystemListIsSharedUntilTheMountTableChanges) {
    auto first = VolumeList::mounted();
    ASSERT_GE(first->count(), 1);
    // mounted() returns a shared pointer whose list starts with the root like any parsed list.
    // readSystem() parses afresh, so equal counts show the cached copy matches a new read.
    EXPECT_EQ(first->volume(0)->mountPoint, "/");
    // Nothing was mounted in between: the same list, not a fresh read.
    EXPECT_EQ(VolumeList::mounted().get(), first.get());
    EXPECT_EQ(VolumeList::readSystem().count(), first->count());
}
