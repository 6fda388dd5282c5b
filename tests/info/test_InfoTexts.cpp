// The panel's texts and tables: sizes, permission boxes, the owner and
// group listings, the Unix details and the floating panel's place.
#include <gtest/gtest.h>

#include "info/AccountLists.h"
#include "info/InfosPresenter.h"
#include "info/PermissionBoxes.h"
#include "info/SizeText.h"
#include "info/UnixDetails.h"
#include "platform/identity/FolderItem.h"
#include "platform/identity/HeldItem.h"
#include "platform/identity/VolumeList.h"
#include "support/CoreTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace info;

// Under 4096 bytes the text is fixed at "4 Kb" with the exact count. From 4096 bytes up to 1 MiB
// the Kb figure is bytes/1024 plus two, to one decimal: 512000 gives 500 + 2 = 502.0, and 1048576
// gives 1026.0. Past 1 MiB it is Mb to two decimals with no byte count and no added two, so 1 GiB
// shows "1024.00 Mb". 3 GiB already shows in Gb.
TEST(SizeText, ConvertSize) {
    const struct {
        std::uint64_t n;
        const char* text;
    } cases[] = {
        {0, "4 Kb (0 bytes)"},
        {4095, "4 Kb (4,095 bytes)"},
        {4096, "6.0 Kb (4,096 bytes)"},
        {1u << 20, "1026.0 Kb (1,048,576 bytes)"},
        {(1u << 20) + 1, "1.00 Mb"},
        {1ull << 30, "1024.00 Mb"},
        {3ull << 30, "3.00 Gb"},
        {512000, "502.0 Kb (512,000 bytes)"},
        {1234567890123ull, "1149.78 Gb"},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeText::ConvertSize(c.n), c.text) << c.n;
}

// Box 0 is 01000, box 1 is 04000 and box 2 is 02000. Boxes 3, 4, 5 and 8 together make 0740. Each
// case is checked both ways, so the mapping must be one-to-one over all twelve boxes.
TEST(PermissionBoxes, BoxesToModeAndBack) {
    const struct {
        std::vector<int> on;
        std::uint32_t mode;
    } cases[] = {
        {{}, 0},
        {{3, 4, 5, 8}, 0740},
        {{1}, 04000},
        {{2}, 02000},
        {{0}, 01000},
        {{3, 4, 5, 6, 8, 9, 11}, 0755},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 07777},
    };
    for (const auto& c : cases) {
        PermissionBoxes::Boxes b{};
        for (int i : c.on) b[static_cast<size_t>(i)] = true;
        EXPECT_EQ(PermissionBoxes::modeFromBoxes(b), c.mode);
        EXPECT_EQ(PermissionBoxes::boxesFromMode(c.mode), b);
    }
}

// The listing is split at "\r", and only lines ended by one count. Names starting with "_" are
// dropped, the rest are sorted, and an empty line stays as an empty name that sorts first.
TEST(AccountLists, ParsesTheListing) {
    const struct {
        std::string output;
        std::vector<std::string> names;
    } cases[] = {
        {"root\r_daemon\rbob\ralice\r", {"alice", "bob", "root"}},
        {"root\rbob", {"root"}},             // the last name has no line end
        {"a\r\rb\r", {"", "a", "b"}},        // an empty line is an empty row
        {"web_user\r_svc\r", {"web_user"}},  // "_" only counts in front
        {"", {}},
        {"no line end at all", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountLists::parse(c.output), c.names) << c.output;
}

// Each line loses its leading blanks and is split at its first ":". The key keeps its trailing
// blanks, then " : ", then the value without its leading blanks. A line with no ":" loses its line
// end and runs into the next one, and empty lines vanish.
TEST(UnixDetails, ReformatsAVolumeDescription) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"   Device Node:        /dev/sdb1\r", "Device Node : /dev/sdb1\r"},
        {"Mount Point: /media/a:b\r", "Mount Point : /media/a:b\r"},           // split at the first ":" only
        {"Key  : value\r", "Key   : value\r"},                                 // blanks before ":" stay
        {"Name: x\r  more text\rSize: 1\r", "Name : x\rmore textSize : 1\r"},  // no ":" runs on
        {"\r\r", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnixDetails::reformatVolume(c.in), c.out) << c.in;
}

// Each ", " becomes a line end.
TEST(UnixDetails, ReformatsATypeDescription) {
    EXPECT_EQ(UnixDetails::reformatFile("ELF 64-bit LSB pie executable, x86-64, dynamically linked\r"),
              "ELF 64-bit LSB pie executable\rx86-64\rdynamically linked\r");
    EXPECT_EQ(UnixDetails::reformatFile("directory\r"), "directory\r");
    EXPECT_EQ(UnixDetails::reformatFile(""), "");
}

// valueOfLine takes the text after the first colon, trimmed of blanks and the line end, or the
// whole line when there is no colon. privilegeCode finds "rdwr" even behind a prefix, and gives
// empty text for "read". rowOf gives the first matching row, or -1.
TEST(InfosPresenter, LineValuesAndPrivilegeCodes) {
    EXPECT_EQ(InfosPresenter::valueOfLine("  File System:   ext4  \r"), "ext4");
    EXPECT_EQ(InfosPresenter::valueOfLine("no colon here"), "no colon here");
    EXPECT_EQ(InfosPresenter::valueOfLine(""), "");
    EXPECT_EQ(InfosPresenter::privilegeCode("rdwr,"), "rdwr");
    EXPECT_EQ(InfosPresenter::privilegeCode("xrdwr,"), "rdwr");
    EXPECT_EQ(InfosPresenter::privilegeCode("read"), "");
    EXPECT_EQ(InfosPresenter::rowOf({"a", "b", "b"}, "b"), 1);
    EXPECT_EQ(InfosPresenter::rowOf({}, "b"), -1);
}

// The details of the item the panel holds are its own, whatever bears its
// name by the time "+" is pressed.
TEST(UnixDetails, DescribesTheHeldItemNotWhatItsNameLeadsToNow) {
    testsupport::ScratchFolder tmp;
    ASSERT_TRUE(coretest::writeFile(tmp / "doc", "plain words\n", 04755));
    ASSERT_EQ(::chmod((tmp / "doc").c_str(), 04755), 0);
    ASSERT_EQ(::mkdir((tmp / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("doc", (tmp / "link").c_str()), 0);
    // The items are held before their names are changed below.
    const platform::HeldItem doc = platform::HeldItem::byPath(platform::FolderItem(tmp / "doc"));
    const platform::HeldItem folder = platform::HeldItem::byPath(platform::FolderItem(tmp / "folder"));
    const platform::HeldItem link = platform::HeldItem::byPath(platform::FolderItem(tmp / "link"));
    // Each name now leads elsewhere: "doc" to a new empty file, "folder" to a plain file. The
    // link's target name now reaches that empty file.
    ASSERT_EQ(::rename((tmp / "doc").c_str(), (tmp / "moved").c_str()), 0);
    ASSERT_TRUE(coretest::writeFile(tmp / "doc", ""));
    ASSERT_EQ(::rmdir((tmp / "folder").c_str()), 0);
    ASSERT_TRUE(coretest::writeFile(tmp / "folder", ""));
    // An empty volume list, so no item is described as a volume.
    const platform::VolumeList none;
    // As `file -b` describes the file by its name, set-user-ID bit included.
    EXPECT_EQ(UnixDetails::describe(doc, none), "setuid ASCII text\r");
    // Unlike a file's, a folder's description has no line end.
    EXPECT_EQ(UnixDetails::describe(folder, none), "directory");
    EXPECT_EQ(UnixDetails::describe(link, none), "symbolic link to doc");
}
