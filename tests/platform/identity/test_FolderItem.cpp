/*
 * Tests FolderItem, a value type over an absolute path. The first tests work on strings only:
 * normalisation, name and parent, child names, the display form, shell quoting and name order. The
 * FolderItemOnDisk tests build files, folders and symlinks in a scratch folder and check kinds,
 * Finder type and creator, dates, permissions, owner, the immutable flag, and folder creation and
 * removal. The Finder info reader is installed through a static call on FolderItem, so the test
 * that installs one resets it to nullptr before it ends.
 */
#include "platform/identity/FolderItem.h"
#include "platform/system/UniqueFd.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/programs/CommandRunner.h"
#include "support/CoreTestSupport.h"
#include "support/PermissionsBind.h"

using coretest::writeFile;
using platform::FileTime;
using platform::FolderItem;
using testsupport::ScratchFolder;

// Trailing and repeated slashes collapse, so "//usr///lib/" becomes "/usr/lib". The root is its
// own name and has an empty parent. Relative or empty input gives an empty path, and bytes such as
// \xff stay as they are.
TEST(FolderItem, PathNormalisationNameAndParent) {
    struct Case {
        std::string in, path, name, parent;
    } cases[] = {
        {"/", "/", "/", ""},           {"//usr///lib/", "/usr/lib", "lib", "/usr"},
        {"/etc", "/etc", "etc", "/"},  {"/a b/c\xff", "/a b/c\xff", "c\xff", "/a b"},
        {"relative/path", "", "", ""}, {"", "", "", ""},
    };
    for (const auto& c : cases) {
        FolderItem f(c.in);
        EXPECT_EQ(f.path(), c.path) << c.in;
        EXPECT_EQ(f.name(), c.name) << c.in;
        EXPECT_EQ(f.parent().path(), c.parent) << c.in;
    }
    // The length 4 keeps the embedded NUL in the string. Such a path cannot name a file through a
    // C string, so the item is null.
    EXPECT_TRUE(FolderItem(std::string("/a\0b", 4)).isNull());
}

TEST(FolderItem, ChildRefusesNamesThatLeaveTheFolder) {
    FolderItem dir("/tmp");
    // Every name that could leave the folder is refused: an empty name, the dot names, any slash,
    // or an embedded NUL (length 3 keeps it).
    for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                                 std::string_view("a/b"), std::string_view("/"), std::string_view("x\0y", 3)})
        EXPECT_FALSE(dir.child(bad).has_value()) << bad;
    // Only "." and ".." are special, so "..." is an ordinary name.
    EXPECT_EQ(dir.child("...")->path(), "/tmp/...");
    EXPECT_EQ(FolderItem("/").child("etc")->path(), "/etc");
    // A default-constructed item has no path, so it has no children.
    EXPECT_FALSE(FolderItem().child("x").has_value());
}

TEST(FolderItem, DisplayNameShowsTheNameInItsVisibleForm) {
    FolderItem f("/tmp/caf\xc3\xa9 \xff\xfe\n.txt");
    // Bytes that are not valid UTF-8 show as upper-case \xHH and a newline shows as \n, while
    // valid UTF-8 such as é is left as it is.
    EXPECT_EQ(f.displayName(), "caf\xc3\xa9 \\xFF\\xFE\\n.txt");
    EXPECT_EQ(f.name(), "caf\xc3\xa9 \xff\xfe\n.txt");  // the real name keeps its bytes
}

// Each shell metacharacter gets its own backslash, and UTF-8 passes unchanged. A newline or tab
// switches the whole path to single quotes, where each ' becomes '\'' (close, escaped quote,
// reopen). So "'quote'" ends as '\''quote'\'''.
TEST(FolderItem, ShellPathForms) {
    struct Case {
        std::string path, shell;
    } cases[] = {
        {"/", "/"},
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1"},
        {"/Volumes/My Disk/a b", "/Volumes/My\\ Disk/a\\ b"},
        {"/tmp/it's", "/tmp/it\\'s"},
        {"/tmp/a;rm -rf ~", "/tmp/a\\;rm\\ -rf\\ \\~"},
        {"/tmp/$HOME`id`", "/tmp/\\$HOME\\`id\\`"},
        {"/tmp/\"q\"&|<>()*?[]{}!#\\", "/tmp/\\\"q\\\"\\&\\|\\<\\>\\(\\)\\*\\?\\[\\]\\{\\}\\!\\#\\\\"},
        {"/tmp/caf\xc3\xa9", "/tmp/caf\xc3\xa9"},
        {"/tmp/new\nline", "'/tmp/new\nline'"},
        {"/tmp/tab\tand 'quote'", "'/tmp/tab\tand '\\''quote'\\'''"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderItem(c.path).shellPath(), c.shell) << c.path;
}

// The paths mix every quoting case above: both quote kinds, globs, tilde, raw bytes, newline and
// tab.
TEST(FolderItem, ShellPathReadsBackAsTheSameWord) {
    const std::string tricky[] = {
        "/tmp/plain", "/tmp/with space", "/tmp/it's",         "/tmp/\"dq\"",      "/tmp/semi;colon", "/tmp/$HOME",
        "/tmp/`id`",  "/tmp/new\nline",  "/tmp/\xff\xfe raw", "/tmp/back\\slash", "/tmp/*?[a]",      "/tmp/~user",
        "/tmp/a&b|c", "/tmp/tab\there",  "/tmp/'\n'",         "/tmp/!bang#hash",  "/tmp/(x){y}<z>",  "/tmp/=eq%p,c",
    };
    for (const auto& path : tricky) {
        // The shell here is the test's reader of the quoting; the product
        // never hands a shell path to a shell.
        auto r = platform::CommandRunner::run({"/bin/sh", "-c", "printf %s " + FolderItem(path).shellPath()});
        // started only shows that /bin/sh ran. The printed bytes must equal the original path
        // exactly, because printf %s adds no newline.
        EXPECT_TRUE(r.started) << path;
        EXPECT_EQ(r.output, path) << FolderItem(path).shellPath();
    }
}

// Names compare case-insensitively first, and bytes break ties. "A" < "a" because 0x41 < 0x61. "é"
// < "Éz" holds only if é and É fold together: raw bytes would compare C3 A9 against C3 89 and say
// false. Once folded, the shorter name sorts first.
TEST(FolderItem, NameOrderIsCaseInsensitiveWithByteTies) {
    using platform::folderItemDetail::nameLess;
    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"apple", "Banana", true},
        {"Banana", "apple", false},
        {"A", "a", true},
        {"a", "A", false},
        {"a", "ab", true},
        {"ab", "a", false},
        {"Z", "\xff", true},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9", true},
        {"\xc3\xa9", "\xc3\x89z", true},
        {"x", "x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(nameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Each test gets a fresh scratch folder, and tmp / name builds paths inside it.
class FolderItemOnDisk : public ::testing::Test {
protected:
    ScratchFolder tmp;
    FolderItem dir{tmp.path()};
};

// Both the executable script and the .desktop file report "APPL". A folder reports "fold", the
// root "disk", and anything else "". Links, dangling ones included, exist as aliases and are not
// directories, so their targets are not followed.
TEST_F(FolderItemOnDisk, KindsAndAliases) {
    ASSERT_TRUE(writeFile(tmp / "tool", "#!/bin/sh\n", 0755));
    ASSERT_TRUE(writeFile(tmp / "Editor.desktop", "[Desktop Entry]\n", 0644));
    ASSERT_TRUE(writeFile(tmp / "doc.txt", "hello", 0644));
    ASSERT_EQ(::mkdir((tmp / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("folder", (tmp / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (tmp / "dangling").c_str()), 0);

    struct Case {
        std::string name, type;
        bool dir, alias;
    } cases[] = {
        {"tool", "APPL", false, false},  {"Editor.desktop", "APPL", false, false}, {"doc.txt", "", false, false},
        {"folder", "fold", true, false}, {"to-folder", "", false, true},           {"dangling", "", false, true},
    };
    for (const auto& c : cases) {
        FolderItem f(tmp / c.name);
        EXPECT_TRUE(f.exists()) << c.name;
        EXPECT_EQ(f.macType(), c.type) << c.name;
        EXPECT_EQ(f.isDirectory(), c.dir) << c.name;
        EXPECT_EQ(f.isAlias(), c.alias) << c.name;
        EXPECT_FALSE(f.isVolume()) << c.name;
    }
    EXPECT_FALSE(FolderItem(tmp / "missing").exists());
    EXPECT_EQ(FolderItem(tmp / "missing").macType(), "");
    EXPECT_TRUE(FolderItem("/").isVolume());
    EXPECT_EQ(FolderItem("/").macType(), "disk");
    EXPECT_EQ(FolderItem(tmp / "doc.txt").length(), 5);
    // A folder reports length 0, whatever its directory size on disk is.
    EXPECT_EQ(FolderItem(tmp / "folder").length(), 0);
}

// The Finder info holds the type in its first 4 bytes and the creator in the next 4. The xattr
// check runs only where the file system accepts user attributes.
TEST_F(FolderItemOnDisk, FinderTypeFromAttributeOrInstalledReader) {
    ASSERT_TRUE(writeFile(tmp / "doc", "x"));
    platform::FinderInfoBytes info{};
    std::memcpy(info.data(), "TEXTttxt", 8);
    if (::setxattr((tmp / "doc").c_str(), "user.com.apple.FinderInfo", info.data(), info.size(), 0) == 0) {
        EXPECT_EQ(FolderItem(tmp / "doc").macType(), "TEXT");
        EXPECT_EQ(FolderItem(tmp / "doc").macCreator(), "ttxt");
    }
    // The installed reader returns "PDF CARO" for every path, and its answer is what is reported
    // here.
    platform::FolderItem::setFinderInfoReader([](const std::string&) -> std::optional<platform::FinderInfoBytes> {
        platform::FinderInfoBytes b{};
        std::memcpy(b.data(), "PDF CARO", 8);
        return b;
    });
    EXPECT_EQ(FolderItem(tmp / "doc").macType(), "PDF ");
    EXPECT_EQ(FolderItem(tmp / "doc").macCreator(), "CARO");
    // Resetting the reader keeps the static state from leaking into other tests.
    platform::FolderItem::setFinderInfoReader(nullptr);
    ASSERT_TRUE(writeFile(tmp / "plain", "x"));
    EXPECT_EQ(FolderItem(tmp / "plain").macType(), "");
}

TEST_F(FolderItemOnDisk, DatesPermissionsOwner) {
    ASSERT_TRUE(writeFile(tmp / "f", "x", 0640));
    FolderItem f(tmp / "f");
    // The values are a large positive time, a negative time that is not a whole second
    // (-1.500000001 s, before the epoch), and zero. Each must read back exactly to the nanosecond.
    for (std::int64_t ns : {std::int64_t(1234567890123456789), std::int64_t(-1500000001), std::int64_t(0)}) {
        FileTime when{std::chrono::nanoseconds(ns)};
        ASSERT_TRUE(f.setModificationDate(when));
        EXPECT_EQ(f.modificationDate().value(), when) << ns;
    }
    // A link's own date changes; its target's does not.
    ASSERT_EQ(::symlink("f", (tmp / "l").c_str()), 0);
    FileTime before = *f.modificationDate();
    ASSERT_TRUE(FolderItem(tmp / "l").setModificationDate(FileTime{std::chrono::seconds(1000)}));
    EXPECT_EQ(*f.modificationDate(), before);
    EXPECT_EQ(*FolderItem(tmp / "l").modificationDate(), FileTime{std::chrono::seconds(1000)});

    int err = 0;
    // Failure returns false and passes errno back through the optional pointer.
    EXPECT_FALSE(FolderItem(tmp / "missing").setModificationDate(before, &err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(FolderItem(tmp / "missing").modificationDate().has_value());

    EXPECT_EQ(f.permissions(), 0640u);
    // permissions() includes the sticky bit 01000 beyond the 0777 bits.
    ASSERT_EQ(::chmod(f.path().c_str(), 01755), 0);
    EXPECT_EQ(f.permissions(), 01755u);
    struct passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(f.owner(), pw->pw_name);
    EXPECT_FALSE(f.group().empty());
    EXPECT_EQ(FolderItem(tmp / "missing").owner(), "");
    // Birth time is checked only where the file system reports one.
    if (auto born = f.creationDate()) {
        EXPECT_LE(*born, std::chrono::system_clock::now());
    }
}

TEST_F(FolderItemOnDisk, LockedIsTheImmutableAttribute) {
    ASSERT_TRUE(writeFile(tmp / "f", "x"));
    FolderItem f(tmp / "f");
    EXPECT_FALSE(f.locked());
    platform::UniqueFd fd(::open(f.path().c_str(), O_RDONLY));
    int flags = 0;
    // The comma expression sets the flag only if reading the flags succeeded. The second ioctl's
    // result decides whether set is true.
    bool set = ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
               (flags |= FS_IMMUTABLE_FL, ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        GTEST_SKIP() << "setting the immutable attribute needs privilege here";
    }
    EXPECT_TRUE(f.locked());
    // Clearing the flag lets the scratch folder be deleted afterwards, because an immutable file
    // cannot be unlinked.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
    EXPECT_FALSE(f.locked());
}

TEST_F(FolderItemOnDisk, WritingNeverRecursesOrFollows) {
    FolderItem sub(tmp / "sub");
    ASSERT_TRUE(sub.createDirectory());
    EXPECT_TRUE(sub.isDirectory());
    int err = 0;
    // Creating an existing folder fails with EEXIST and does not reuse it.
    EXPECT_FALSE(sub.createDirectory(&err));
    EXPECT_EQ(err, EEXIST);

    ASSERT_TRUE(writeFile(tmp / "sub/keep", "x"));
    // Removal does not recurse, so a non-empty folder stays and its content too.
    EXPECT_FALSE(sub.removeFile(&err));
    EXPECT_EQ(err, ENOTEMPTY);
    EXPECT_TRUE(FolderItem(tmp / "sub/keep").exists());

    // Removing a link removes the link, never what it points to.
    ASSERT_EQ(::symlink("sub", (tmp / "link").c_str()), 0);
    EXPECT_TRUE(FolderItem(tmp / "link").removeFile());
    EXPECT_FALSE(FolderItem(tmp / "link").exists());
    EXPECT_TRUE(FolderItem(tmp / "sub/keep").exists());

    EXPECT_TRUE(FolderItem(tmp / "sub/keep").removeFile());
    // The folder goes only once it is empty. A second removal finds nothing and reports ENOENT.
    EXPECT_TRUE(sub.removeFile());
    EXPECT_FALSE(sub.exists());
    EXPECT_FALSE(sub.removeFile(&err));
    EXPECT_EQ(err, ENOENT);
}
