/*
 * Checks the numbered-script runner and the six queries built on it. ScriptRunner maps a number to
 * a callback, turns typed arguments into ScriptParam values and returns the callback's string, or
 * an empty string when nothing answers. ScriptedQueries sends each query through the shared
 * ScriptRunner::instance() under the numbers 168 to 173, and also exposes helpers
 * (extensionAnswer, sizeOfFolder, ejectableDiskAnswer) that the tests call directly with a
 * prepared path or a fake sysfs tree. One test swaps the registered scripts for echoes and then
 * calls registerScripts so the tests after it find the real ones again.
 */
#include "platform/queries/ScriptedQueries.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/identity/FolderItem.h"
#include "platform/identity/VolumeList.h"
#include "platform/system/RuntimeExceptions.h"
#include "support/CoreTestSupport.h"
#include "support/DeepTree.h"
#include "support/PermissionsBind.h"

using coretest::writeFile;
using platform::ScriptedQueries;
using platform::ScriptParam;
using platform::ScriptRunner;
using platform::ScriptValue;
using testsupport::ScratchFolder;

namespace {

using Args = std::vector<ScriptValue>;

// What the information panel does with a privilege field: the four
// characters that end one before the field's end.
std::string codeOf(const std::string& field) {
    // Shorter than 5 gives an empty code; e.g. "rdwr," from a five-character field gives substr(0,
    // 4) = "rdwr".
    return field.size() < 5 ? std::string() : field.substr(field.size() - 5, 4);
}

// Splits on ';' and keeps empty pieces: "a;;b" gives {"a", "", "b"}, a trailing ';' adds an empty
// last field, and "" gives {""}.
std::vector<std::string> fields(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t semi = s.find(';', start);
        out.push_back(s.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) return out;
        start = semi + 1;
    }
}

}  // namespace

TEST(ScriptRunner, HandsIntegersAsIntegersAndEverythingElseAsText) {
    ScriptRunner runner;
    std::vector<ScriptParam> seen;
    bool ran = false;
    runner.registerScript(900, [&](const std::vector<ScriptParam>& p) {
        seen = p;
        ran = true;
        return std::string("answer");
    });
    // Only the 32-bit integer stays an integer; 5000000000 does not fit 32 bits and arrives as
    // text, as do the double and the bool.
    EXPECT_EQ(runner.call(900, {std::int32_t(7), std::int64_t(5000000000), 1.5, true, std::string("x y")}), "answer");
    std::vector<ScriptParam> expected = {std::int32_t(7), std::string("5000000000"), std::string("1.5"),
                                         std::string("True"), std::string("x y")};
    EXPECT_EQ(seen, expected);

    ran = false;
    // No arguments still runs the script and hands it an empty list.
    EXPECT_EQ(runner.call(900, {}), "answer");
    EXPECT_TRUE(ran);
    EXPECT_TRUE(seen.empty());

    // An unregistered number answers an empty string instead of failing.
    EXPECT_EQ(runner.call(901, {std::string("no such script")}), "");
    EXPECT_EQ(runner.RuntimeCompleteParamScriptFunction(12345), "");
    // A run completes once.
    auto run = runner.RuntimeStartParamScript(900);
    runner.RuntimeAddStringScriptParam(run, "p");
    EXPECT_EQ(runner.RuntimeCompleteParamScriptFunction(run), "answer");
    // The run is used up by the first completion, so a second one answers "" like an unknown run.
    EXPECT_EQ(runner.RuntimeCompleteParamScriptFunction(run), "");
}

TEST(ScriptedQueries, EachQueryRunsItsOwnNumber) {
    using Query = std::string (*)(const Args&);
    const std::pair<int, Query> table[] = {
        {168, &ScriptedQueries::GetLock},
        {169, &ScriptedQueries::GetSizeOfFolder},
        {170, &ScriptedQueries::GetExtensionOfFile},
        {171, &ScriptedQueries::GetPermissionsOfDisk},
        {172, &ScriptedQueries::GetStartDisk},
        {173, &ScriptedQueries::GetEjectableDisk},
    };
    // Called once so the real scripts are registered on the shared instance before hasScript
    // checks each number.
    ScriptedQueries::GetLock({});  // registers the real scripts first
    auto& runner = ScriptRunner::instance();
    for (const auto& [number, query] : table) {
        SCOPED_TRACE(number);
        EXPECT_TRUE(runner.hasScript(number));
        // Each script is swapped for an echo of "number:argument count", so an answer shows which
        // number a query ran and how many arguments reached it.
        runner.registerScript(number, [n = number](const std::vector<ScriptParam>& p) {
            return std::to_string(n) + ":" + std::to_string(p.size());
        });
    }
    for (const auto& [number, query] : table) {
        SCOPED_TRACE(number);
        // One argument gives ":1" and none gives ":0", so arguments are passed through unchanged
        // in number.
        EXPECT_EQ(query({std::string("/tmp")}), std::to_string(number) + ":1");
        EXPECT_EQ(query({}), std::to_string(number) + ":0");
    }
    // Puts the real scripts back on the shared instance; the next check shows GetStartDisk
    // answering for real again.
    ScriptedQueries::registerScripts(runner);
    EXPECT_EQ(ScriptedQueries::GetStartDisk({std::string("/")}), "true");
}

// The extension is what follows the last dot of the last name: a leading dot alone gives none, a
// trailing dot gives "", a space after the dot gives "", and bytes outside ASCII are kept as
// given.
TEST(ScriptedQueries, ExtensionOfFile) {
    struct Case {
        std::string path, ext;
    } cases[] = {
        {"/d/report.txt", "txt"},
        {"/d/archive.tar.gz", "gz"},
        {"/d/.bashrc", ""},
        {"/d/.config.json", "json"},
        {"/d/README", ""},
        {"/d/trailing.", ""},
        {"/d/Tool.app", "app"},
        {"/d/Report 2.final draft", ""},
        {"/", ""},
        {"/d/caf\xc3\xa9.r\xc3\xa9s", "r\xc3\xa9s"},
        {"/d/raw.\xff", "\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptedQueries::extensionAnswer(c.path), c.ext) << c.path;
        // The script path must agree with the helper for every case.
        EXPECT_EQ(ScriptedQueries::GetExtensionOfFile({c.path}), c.ext) << c.path;
    }
}

TEST(ScriptedQueries, SizeOfFolderCountsEachFileOnceAndNeverFollowsLinks) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "a", std::string(10, 'a')));
    ASSERT_EQ(::mkdir((tmp / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmp / "sub/deeper").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "sub/deeper/b", std::string(30, 'b')));
    // A hard link to b: the same file is counted once, so sub totals 30, not 60.
    ASSERT_EQ(::link((tmp / "sub/deeper/b").c_str(), (tmp / "sub/hard-b").c_str()), 0);
    ScratchFolder outside;
    ASSERT_TRUE(writeFile(outside / "big", std::string(100000, 'x')));
    const std::string target = outside / "big";
    ASSERT_EQ(::symlink(target.c_str(), (tmp / "to-big").c_str()), 0);
    // Links to a big file and to a folder outside: each counts only its own length, and neither
    // target is entered.
    ASSERT_EQ(::symlink(outside.path().c_str(), (tmp / "to-outside").c_str()), 0);

    // to-big holds the target path and to-outside holds that path minus "/big", 4 characters
    // shorter; e.g. a target of 20 characters gives links of 20 and 16.
    const std::int64_t expected =
        10 + 30 + 2 * static_cast<std::int64_t>(target.size()) - 4;  // the two links' own lengths
    EXPECT_EQ(ScriptedQueries::sizeOfFolder(tmp.path()), expected);
    EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({tmp.path()}), std::to_string(expected));
    EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({tmp / "sub"}), "30");
    // A plain file answers its own size.
    EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({tmp / "a"}), "10");

    ASSERT_EQ(::mkdir((tmp / "empty").c_str(), 0755), 0);
    // Folders add nothing of their own: an empty one sizes "0".
    EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({tmp / "empty"}), "0");
    EXPECT_THROW(ScriptedQueries::GetSizeOfFolder({tmp / "missing"}), platform::NilObjectException);
    // A missing path and a missing argument both throw rather than answer.
    EXPECT_THROW(ScriptedQueries::GetSizeOfFolder({}), platform::NilObjectException);
    ASSERT_EQ(::chmod((tmp / "sub").c_str(), 0), 0);
    PermissionsBind bind;
    // Without PermissionsBind active, the mode 0 on sub would not stop the read, so the test is
    // skipped.
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to read past permissions";
    EXPECT_THROW(ScriptedQueries::GetSizeOfFolder({tmp / "sub"}), platform::NilObjectException);
}

// Deeper than the descriptor limit and than any path can name: the size
// is still whole, never what was reached before descriptors ran out.
TEST(ScriptedQueries, SizeOfATreeDeeperThanTheDescriptorLimit) {
    ScratchFolder tmp;
    // 1100 nested levels; the expected 2200 is two bytes for each level.
    ASSERT_TRUE(coretest::makeDeepTree(tmp.path(), 1100, "level", "xy"));
    {
        rlimit saved{}, lim{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        lim = saved;
        // 1024 descriptors, fewer than the 1100 levels, so one descriptor held open per level
        // would run out before the bottom.
        lim.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lim), 0);
        EXPECT_EQ(ScriptedQueries::sizeOfFolder(tmp.path()), 2200);
        EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({tmp.path()}), "2200");
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    coretest::removeDeepContents(tmp.path());
}

TEST(ScriptedQueries, SizeOfAFolderWithAnUnreadablePartIsNotANumber) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "seen", "1234"));
    ASSERT_EQ(::mkdir((tmp / "closed").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "closed/f", "12345"));
    ASSERT_EQ(::chmod((tmp / "closed").c_str(), 0), 0);
    PermissionsBind bind;
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to read past permissions";
    // One unreadable folder makes the whole answer throw, never the partial 4 bytes of "seen".
    EXPECT_THROW(ScriptedQueries::GetSizeOfFolder({tmp.path()}), platform::NilObjectException);
}

TEST(ScriptedQueries, LockAndPermissionsOfDisk) {
    ScratchFolder tmp;
    EXPECT_EQ(ScriptedQueries::GetLock({tmp.path()}), "false");
    // A missing path answers "false", not an error.
    EXPECT_EQ(ScriptedQueries::GetLock({tmp / "missing"}), "false");

    struct Case {
        mode_t mode;
        std::string owner, group, others;
    } cases[] = {
        {0750, "rdwr", "read", "none"},
        {0420, "read", "writ", "none"},
        {0777, "rdwr", "rdwr", "rdwr"},
        {0000, "none", "none", "none"},
    };
    platform::FolderItem dir(tmp.path());
    for (const auto& c : cases) {
        // In a lambda, so a failed ASSERT ends only this case and the mode is still restored after
        // the loop.
        [&] {
            SCOPED_TRACE(testing::Message() << std::oct << c.mode);
            ASSERT_EQ(::chmod(tmp.path().c_str(), c.mode), 0);
            auto f = fields(ScriptedQueries::GetPermissionsOfDisk({tmp.path()}));
            // Owner, group, then the owner, group and others privilege fields.
            ASSERT_EQ(f.size(), 5u);
            EXPECT_EQ(f[0], dir.owner());
            EXPECT_EQ(f[1], dir.group());
            EXPECT_EQ(codeOf(f[2]), c.owner);
            EXPECT_EQ(codeOf(f[3]), c.group);
            EXPECT_EQ(codeOf(f[4]), c.others);
        }();
    }
    ::chmod(tmp.path().c_str(), 0700);
    // A missing path answers an empty string.
    EXPECT_EQ(ScriptedQueries::GetPermissionsOfDisk({tmp / "missing"}), "");
}

TEST(ScriptedQueries, StartDisk) {
    ScratchFolder tmp;
    EXPECT_EQ(ScriptedQueries::GetStartDisk({std::string("/")}), "true");
    // "//" also counts as the root; "" does not.
    EXPECT_EQ(ScriptedQueries::GetStartDisk({std::string("//")}), "true");
    EXPECT_EQ(ScriptedQueries::GetStartDisk({tmp.path()}), "false");
    EXPECT_EQ(ScriptedQueries::GetStartDisk({std::string("")}), "false");
}

// A fake sysfs tree: the answer follows a mount point to its major:minor in the mount info, then
// the dev/block link to the device and its disk's removable file.
TEST(ScriptedQueries, EjectableDiskFromSysfs) {
    ScratchFolder sys;
    namespace fs = std::filesystem;
    // A USB stick that calls itself fixed, a card reader that says removable,
    // an internal SATA disk, and a whole-disk (unpartitioned) USB drive.
    const std::string usbDisk =
        sys / "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb";
    const std::string sataDisk = sys / "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    const std::string cardDisk = sys / "devices/pci0000:00/0000:00:1c.0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
    const std::string wholeUsb =
        sys / "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host7/target7:0:0/7:0:0:0/block/sdc";
    // Partitions are made under their disks; wholeUsb gets no partition of its own and is mounted
    // as the disk itself.
    for (const auto& d : {usbDisk + "/sdb1", sataDisk + "/sda2", sataDisk + "/sda3", cardDisk + "/mmcblk0p1", wholeUsb})
        fs::create_directories(d);
    ASSERT_TRUE(writeFile(usbDisk + "/removable", "0\n"));
    ASSERT_TRUE(writeFile(sataDisk + "/removable", "0\n"));
    ASSERT_TRUE(writeFile(cardDisk + "/removable", "1\n"));
    ASSERT_TRUE(writeFile(wholeUsb + "/removable", "0\n"));
    for (const auto& part : {usbDisk + "/sdb1", sataDisk + "/sda2", sataDisk + "/sda3", cardDisk + "/mmcblk0p1"})
        ASSERT_TRUE(writeFile(part + "/partition", "1\n"));
    fs::create_directories(sys / "dev/block");
    const std::pair<std::string, std::string> links[] = {
        {"8:17", usbDisk + "/sdb1"},        {"8:2", sataDisk + "/sda2"}, {"8:3", sataDisk + "/sda3"},
        {"179:1", cardDisk + "/mmcblk0p1"}, {"8:32", wholeUsb},
    };
    // Each link is named major:minor, matching the third field of the mount info lines.
    for (const auto& [num, target] : links) fs::create_symlink(target, sys / ("dev/block/" + num));

    // The nfs line's 0:55 has no link, and "/media/u/gone" is not mounted; both answer "false".
    auto volumes = platform::VolumeList::fromMountInfo(
        "27 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "50 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
        "51 27 8:3 / /mnt/data rw - ext4 /dev/sda3 rw\n"
        "52 27 179:1 / /media/u/CARD rw - exfat /dev/mmcblk0p1 rw\n"
        "53 27 8:32 / /media/u/WHOLE rw - ext4 /dev/sdc rw\n"
        "54 27 0:55 / /mnt/nfs rw - nfs4 host:/x rw\n",
        "/home/u", {});
    struct Case {
        std::string mountPoint, answer;
    } cases[] = {
        {"/", "false"},
        {"/media/u/STICK", "true"},
        {"/mnt/data", "false"},
        {"/media/u/CARD", "true"},
        {"/media/u/WHOLE", "true"},
        {"/mnt/nfs", "false"},
        {"/media/u/gone", "false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptedQueries::ejectableDiskAnswer(c.mountPoint, volumes, sys.path()), c.answer) << c.mountPoint;
    // Even a root on a removable drive is never offered for ejection.
    ASSERT_TRUE(writeFile(sataDisk + "/removable", "1\n"));
    // The root stays "false" even once its disk says removable.
    EXPECT_EQ(ScriptedQueries::ejectableDiskAnswer("/", volumes, sys.path()), "false");
    // Against the running system, "/" answers "false" too.
    EXPECT_EQ(ScriptedQueries::GetEjectableDisk({std::string("/")}), "false");
}

// Handed a descriptor held on an item, each query answers about that item,
// whatever now bears its name.
TEST(ScriptedQueries, ADescriptorNamesTheHeldItemWhateverItsNameIsNow) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "held", std::string(1234, 'h'), 0640));
    ASSERT_EQ(::mkdir((tmp / "folder").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(tmp / "folder/inside", std::string(300, 'i')));
    // O_PATH descriptors hold the items themselves, and O_NOFOLLOW holds the file and not a link.
    const platform::UniqueFd file(::open((tmp / "held").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    const platform::UniqueFd folder(::open((tmp / "folder").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const platform::UniqueFd root(::open("/", O_PATH | O_CLOEXEC));
    ASSERT_GE(file.get(), 0);
    ASSERT_GE(folder.get(), 0);
    ASSERT_GE(root.get(), 0);
    // Others take the names.
    ASSERT_EQ(::rename((tmp / "held").c_str(), (tmp / "moved").c_str()), 0);
    ASSERT_TRUE(writeFile(tmp / "held", "x", 0777));
    ASSERT_EQ(::rename((tmp / "folder").c_str(), (tmp / "folder2").c_str()), 0);
    ASSERT_EQ(::mkdir((tmp / "folder").c_str(), 0755), 0);

    const std::string owner = platform::FolderItem(tmp / "moved").owner();
    const std::string group = platform::FolderItem(tmp / "moved").group();
    // A 32-bit integer argument is read as a descriptor; the answer reflects the moved file's 0640
    // and not the new "held" at 0777.
    EXPECT_EQ(ScriptedQueries::GetPermissionsOfDisk({std::int32_t(file.get())}),
              owner + ";" + group + ";rdwr,;read,;none,");
    EXPECT_EQ(ScriptedQueries::GetLock({std::int32_t(file.get())}), "false");
    // The held folder still answers 300 under its new name, and a descriptor on a file answers
    // that file's size.
    EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({std::int32_t(folder.get())}), "300");
    EXPECT_EQ(ScriptedQueries::GetSizeOfFolder({std::int32_t(file.get())}), "1234");
    EXPECT_EQ(ScriptedQueries::GetStartDisk({std::int32_t(folder.get())}), "false");
    EXPECT_EQ(ScriptedQueries::GetStartDisk({std::int32_t(root.get())}), "true");
    EXPECT_EQ(ScriptedQueries::GetEjectableDisk({std::int32_t(root.get())}), "false");
    // The name a descriptor leads to now gives the extension.
    EXPECT_EQ(ScriptedQueries::GetExtensionOfFile({std::int32_t(file.get())}), "");
}
