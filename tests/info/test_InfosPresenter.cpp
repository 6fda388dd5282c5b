// What the panel shows is the item it holds, every field of it, even while
// another program swaps names under it.
#include "info/InfosPresenter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "info/InfosSources.h"
#include "info/SizeText.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "platform/macfiles/FinderInfo.h"
#include "platform/system/UniqueFd.h"
#include "support/CoreTestSupport.h"
#include "support/NameSwapper.h"

using namespace info;
using coretest::writeFile;
using platform::FolderItem;
using platform::HeldItem;
using platform::UniqueFd;
using testsupport::ScratchFolder;

namespace {

// Checks that what InfosPresenter::compute shows is the held inode's own status, field by field,
// and not whatever the path names later. display() runs compute with default settings, one shared
// SystemInfosSources and fixed owner and group lists; the two fieldsOf overloads reduce a computed
// InfosState and a direct status of the held item to the same Fields record, so one == compares
// them. One test has a NameSwapper exchange two differing files under the shown name while holding
// and displaying 5000 times; the other moves the held item away and checks that the hold, not the
// path, is shown.
const std::vector<std::string> kOwners = {"root", "nobody"};
const std::vector<std::string> kGroups = {"root", "nogroup"};

// The static sources are made on the first call and shared by every later display.
InfosState display(const HeldItem& held) {
    static SystemInfosSources sources;
    return InfosPresenter::compute(held, InfosPresenter::Settings{}, sources, kOwners, kGroups);
}

// The fields a display shows of a file, as the held inode has them.
struct Fields {
    PermissionBoxes::Boxes boxes{};
    int owner = -1, group = -1;
    std::string size, modified;
    bool extensionHidden = false;
    std::string kind;
    // The defaulted == compares every member, so one differing field fails the whole record.
    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(const InfosState& s) {
    return {s.PermCB, s.ownerRow, s.groupRow, s.FileSize, s.ModifDate, s.ExtensionCB, s.TypeInfos};
}

Fields fieldsOf(const HeldItem& held, bool extensionHidden) {
    struct stat st {};
    held.status(st);
    // Seconds and nanoseconds are both kept, so dateText gets the same time the presenter reads.
    const auto mtime =
        platform::FileTime(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
    return {PermissionBoxes::boxesFromMode(st.st_mode & 07777),
            InfosPresenter::rowOf(kOwners, platform::folderItemDetail::userName(st.st_uid)),
            InfosPresenter::rowOf(kGroups, platform::folderItemDetail::groupName(st.st_gid)),
            SizeText::ConvertSize(static_cast<std::uint64_t>(st.st_size)),
            InfosPresenter::dateText(mtime),
            extensionHidden,
            (st.st_mode & 0111) ? "Application" : "Document"};
}

}  // namespace

TEST(InfosPresenterAttacks, EveryFieldShownIsTheHeldItemsWhileNamesAreSwapped) {
    ScratchFolder tmp;
    // Two files that differ in every field the panel shows: the user's own
    // set-user-ID program and root's document.
    ASSERT_TRUE(writeFile(tmp / "a", std::string(100000, 'u'), 04755));
    ASSERT_TRUE(writeFile(tmp / "b", "root's", 0640));
    // chown clears the set-user-ID bit on Linux, so the chmod after it sets 04755 again.
    ASSERT_EQ(::chown((tmp / "a").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((tmp / "a").c_str(), 04755), 0);
    // Only b's modification time moves, to 1000000000 seconds; its access time is left as it is.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "b").c_str(), old, 0), 0);
    platform::FinderInfoBytes flagged{};
    flagged[25] = 0x10;  // extension hidden
    ASSERT_EQ(::setxattr((tmp / "b").c_str(), platform::kFinderInfoXattrName, flagged.data(), flagged.size(), 0), 0);

    UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    struct stat userFile {};
    ASSERT_EQ(::stat((tmp / "a").c_str(), &userFile), 0);
    int differing = 0, ofEach[2] = {0, 0};
    {
        testsupport::NameSwapper swapper(dir.get(), "a", "b");
        for (int i = 0; i < 5000; ++i) {
            HeldItem held = HeldItem::byPath(FolderItem(tmp / "a"));
            ASSERT_TRUE(held.valid());
            struct stat st {};
            ASSERT_TRUE(held.status(st));
            // The inode number says which file the hold landed on, and so whether its
            // extension-hidden flag is expected: only b was flagged.
            const bool isUsers = st.st_ino == userFile.st_ino;
            ++ofEach[isUsers ? 0 : 1];
            const InfosState shown = display(held);
            if (!(fieldsOf(shown) == fieldsOf(held, !isUsers))) ++differing;
            // The name shown stays the path's last part, whichever inode was held.
            if (shown.name != "a") ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "of 5000 displays";
    // Both files were held in turn, so both kinds of display were checked.
    EXPECT_GT(ofEach[0], 0);
    EXPECT_GT(ofEach[1], 0);
}

TEST(InfosPresenter, AnItemMovedAfterItWasHeldIsStillShownAsHeld) {
    ScratchFolder tmp;
    ASSERT_TRUE(writeFile(tmp / "doc", "12345", 0600));
    HeldItem held = HeldItem::byPath(FolderItem(tmp / "doc"));
    ASSERT_EQ(::rename((tmp / "doc").c_str(), (tmp / "moved").c_str()), 0);
    // The new file at the old name differs in size and mode, so a display read through the path
    // would fail the checks below.
    ASSERT_TRUE(writeFile(tmp / "doc", "another, longer file", 0777));
    const InfosState s = display(held);
    EXPECT_EQ(s.unreadable, 0);
    EXPECT_EQ(s.FileSize, "4 Kb (5 bytes)");
    EXPECT_EQ(s.TypeInfos, "Document");
    EXPECT_EQ(s.PermCB, PermissionBoxes::boxesFromMode(0600));

    // Nothing held: nothing shown, and why.
    HeldItem none = HeldItem::byPath(FolderItem(tmp / "missing"));
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(display(none).unreadable, ENOENT) << "the item is missing";
}
