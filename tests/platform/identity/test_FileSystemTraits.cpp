/*
 * Checks how items are told apart across file systems. One part decides from a mount's type and
 * options, and from the file system found on its device, whether item numbers survive, including
 * reading that type from a volume's first sector. Another part compares a real file on the scratch
 * folder's file system with one on a mounted exFAT disk, where one can be mounted. The last part
 * covers ItemIdentity::sameItem: with kept numbers the number decides, and without them the
 * device, mount, kind and times must agree instead.
 */
#include "platform/identity/FileSystemTraits.h"

#include "platform/identity/ItemIdentity.h"
#include "support/ExfatMount.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using platform::FileSystemTraits;
using platform::ItemIdentity;

// Each case gives a mount's type, its options and the file system read from its device, and says
// whether item numbers are kept.
TEST(FileSystemTraits, OnlyFileSystemsThatNumberItemsAfreshLoseTheirNumbers) {
    struct Case {
        const char* type;
        const char* options;
        const char* onDevice;
        bool keeps;
    };
    const Case cases[] = {
        {"ext4", "rw,relatime", "", true},
        {"xfs", "rw", "", true},
        {"btrfs", "rw,space_cache=v2", "", true},
        {"tmpfs", "rw,size=100m", "", true},
        {"nfs4", "rw,vers=4.2", "", true},
        {"ntfs3", "rw,uid=1000", "", true},
        {"vfat", "rw,fmask=0022", "", false},
        {"msdos", "rw", "", false},
        {"exfat", "rw,iocharset=utf8", "", false},
        // FUSE on a block device names no file system: the device tells.
        {"fuseblk", "rw,user_id=0,group_id=0", "exfat", false},
        {"fuseblk", "rw,user_id=0,group_id=0", "vfat", false},
        {"fuseblk", "rw,user_id=0,group_id=0", "ntfs", true},
        {"fuseblk", "rw,user_id=0,group_id=0", "", true},
        {"fuseblk.exfat", "rw", "", false},
        {"fuse.exfat", "rw", "", false},
        {"fuse.sshfs", "rw", "", true},
        {"cifs", "rw,vers=3.1.1,noserverino", "", false},
        {"smb3", "rw,noserverino,cache=strict", "", false},
        {"cifs", "rw,vers=3.1.1,serverino", "", true},
        // An option that only starts like it is another one.
        {"cifs", "rw,noserverinox", "", true},
    };
    // The message names the case, so a failure shows which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemTraits::keepsInodeNumbers(c.type, c.options, c.onDevice), c.keeps)
            << c.type << " " << c.options << " on " << c.onDevice;
}

TEST(FileSystemTraits, AVolumesFirstSectorTellsItsFileSystem) {
    // Builds a 512-byte sector with `text` at offset `at`, and the bytes 0x55 and 0xAA in its last
    // two places when `signature` is set.
    const auto sector = [](std::size_t at, const char* text, bool signature) {
        std::string s(512, '\0');
        std::memcpy(s.data() + at, text, std::strlen(text));
        if (signature) s[510] = char(0x55), s[511] = char(0xAA);
        return s;
    };
    EXPECT_EQ(FileSystemTraits::bootSectorType(sector(3, "EXFAT   ", true)), "exfat");
    EXPECT_EQ(FileSystemTraits::bootSectorType(sector(3, "NTFS    ", true)), "ntfs");
    EXPECT_EQ(FileSystemTraits::bootSectorType(sector(82, "FAT32   ", true)), "vfat");
    EXPECT_EQ(FileSystemTraits::bootSectorType(sector(54, "FAT16   ", true)), "vfat");
    // The same text without the signature names no file system.
    EXPECT_EQ(FileSystemTraits::bootSectorType(sector(54, "FAT16   ", false)), "");
    EXPECT_EQ(FileSystemTraits::bootSectorType(std::string(512, '\0')), "");
    // Input shorter than a sector names nothing.
    EXPECT_EQ(FileSystemTraits::bootSectorType("EXFAT"), "");
}

// Told from the mount table and the device itself, as a USB disk mounts:
// exFAT through FUSE, whose mount names only "fuseblk".
TEST(FileSystemTraits, AUsbDiskIsToldFromTheDiskBesideIt) {
    testsupport::ScratchFolder scratch("traits");
    std::ofstream(scratch / "file") << "x";
    const ItemIdentity here = ItemIdentity::ofPath((scratch / "file").c_str());
    ASSERT_TRUE(here.known());
    // This runs before the skip below, so it is checked on every machine.
    EXPECT_TRUE(here.inoKept) << "the scratch folder's file system keeps its numbers";
    testsupport::ExfatMount disk;
    // Without an exFAT disk the rest cannot run.
    if (!disk.mounted()) GTEST_SKIP() << "no exFAT disk here: " << disk.why();
    std::ofstream(disk.path() + "/file") << "x";
    const ItemIdentity there = ItemIdentity::ofPath((disk.path() + "/file").c_str());
    ASSERT_TRUE(there.known());
    EXPECT_FALSE(there.inoKept);
    // With numbers not kept, kind and content time must still be known, since sameItem falls back
    // on them.
    EXPECT_EQ(there.kind, unsigned(S_IFREG));
    EXPECT_TRUE(there.changedKnown);
}

TEST(ItemIdentity, WithoutKeptNumbersTheKindAndTimesTellTheItem) {
    // Every case starts from this identity and changes only `now`.
    ItemIdentity base;
    base.dev = 5;
    base.ino = 10;
    base.mountId = 40;
    base.kind = S_IFREG;
    base.changedSec = 1600000000;
    base.changedKnown = true;
    struct Case {
        const char* what;
        bool inoKept;
        void (*change)(ItemIdentity&);
        bool same;
    };
    const Case cases[] = {
        {"kept: the same number", true, [](ItemIdentity&) {}, true},
        {"kept: another number, all else alike", true, [](ItemIdentity& i) { i.ino = 11; }, false},
        {"afresh: another number", false, [](ItemIdentity& i) { i.ino = 11; }, true},
        {"afresh: another device", false, [](ItemIdentity& i) { i.dev = 6; }, false},
        {"afresh: another mount", false, [](ItemIdentity& i) { i.mountId = 41; }, false},
        {"afresh: a folder now", false, [](ItemIdentity& i) { i.kind = S_IFDIR; }, false},
        {"afresh: a link now", false, [](ItemIdentity& i) { i.kind = S_IFLNK; }, false},
        {"afresh: a file written since", false, [](ItemIdentity& i) { i.changedSec += 1; }, false},
        {"afresh: no content time", false, [](ItemIdentity& i) { i.changedKnown = false; }, false},
        {"afresh: taken from a folder's records, another number", false,
         [](ItemIdentity& i) {
             // A kind of zero with another number is not the same item, even when numbers are not
             // kept.
             i.kind = 0;
             i.ino = 11;
         },
         false},
    };
    for (const Case& c : cases) {
        ItemIdentity shown = base, now = base;
        shown.inoKept = now.inoKept = c.inoKept;
        c.change(now);
        // Both directions are checked, so sameItem must give the same answer either way round.
        EXPECT_EQ(shown.sameItem(now), c.same) << c.what;
        EXPECT_EQ(now.sameItem(shown), c.same) << c.what << ", the other way";
    }
    // Where a birth time is kept it tells, whatever the content time.
    ItemIdentity shown = base, now = base;
    // Without kept numbers, a birth time known on both sides outweighs a changed number and a
    // changed content time.
    shown.inoKept = now.inoKept = false;
    shown.bornKnown = now.bornKnown = true;
    shown.bornSec = now.bornSec = 1500000000;
    now.ino = 12;
    now.changedSec += 100;
    EXPECT_TRUE(shown.sameItem(now)) << "written since, born at the same time";
    // Nanoseconds count: the same seconds with other nanoseconds make another item.
    now.bornNsec = 10000000;
    EXPECT_FALSE(shown.sameItem(now)) << "born at another time";
    // Even with kept numbers and the same number, another birth time means another item.
    shown.inoKept = now.inoKept = true;
    now.ino = shown.ino;
    EXPECT_FALSE(shown.sameItem(now)) << "kept: the number given again to a file born since";
    // A folder's content time moves with every entry made in it.
    shown = base, now = base;
    // A folder's content time changes with each entry made in it, so for folders a newer content
    // time alone does not make another item.
    shown.inoKept = now.inoKept = false;
    shown.kind = now.kind = S_IFDIR;
    now.ino = 12;
    now.changedSec += 5;
    EXPECT_TRUE(shown.sameItem(now)) << "a folder with a new entry";
    // Two identities never taken are never the same item.
    EXPECT_FALSE(ItemIdentity().sameItem(ItemIdentity())) << "never taken";
}

}  // namespace
