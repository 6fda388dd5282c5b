/*
 * Tests the platform launcher: the command launchCommandFor builds for each kind of path, the
 * refusals launchApplication gives for a program or desktop entry another user could change or
 * swap, how applicationDisplayName reads a desktop entry, and how the real launcher starts a
 * program. Tests install a launcher through setLauncher, call launchApplication, then set nullptr
 * again, so later tests reach the real launcher. Tests that give files to uid 4242 need root and
 * skip without it.
 */
#include "platform/qt/Launcher.h"

#include "support/AccessList.h"
#include "support/NameSwapper.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Argv = std::vector<std::string>;

// Stores every argument vector it is handed and reports success without starting anything, so a
// test can see what would have run and how often.
struct Recording : platform::Launcher {
    std::vector<Argv> started;
    bool startDetached(const Argv& argv) override {
        started.push_back(argv);
        return true;
    }
};

// Each test gets its own temporary folder; SetUp stops the test if the folder could not be made.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string at(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // The mode is set by chmod after writing, so it is exactly the one asked for whatever the
    // umask gave the new file; the chmod result itself is not checked.
    std::string file(const std::string& name, const std::string& text, mode_t mode) const {
        const std::string p = at(name);
        std::ofstream(p) << text;
        ::chmod(p.c_str(), mode);
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(LauncherTest, CommandForEachKindOfItem) {
    const std::string desktop = file("editor.desktop", "[Desktop Entry]\nName=Editor\nExec=true\n", 0644);
    const std::string tool = file("tool", "#!/bin/sh\n", 0755);
    const std::string doc = file("notes.txt", "x", 0644);
    const std::string link = at("tool-link");
    ASSERT_EQ(::symlink(tool.c_str(), link.c_str()), 0);
    const std::string dangling = at("gone-link");
    ASSERT_EQ(::symlink(at("nowhere").c_str(), dangling.c_str()), 0);
    // A .desktop suffix alone earns no command: this fifo and the folder made below both carry it
    // and must get nullopt, like a plain document, a dangling link, a missing path, a bare name
    // and an empty path.
    const std::string fifo = at("pipe.desktop");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ::mkdir(at("folder.desktop").c_str(), 0755);

    struct Case {
        std::string path;
        std::optional<Argv> expected;
    } cases[] = {
        {desktop, Argv{"gio", "launch", desktop}},
        {tool, Argv{tool}},
        {link, Argv{link}},
        {doc, std::nullopt},
        {dangling, std::nullopt},
        {fifo, std::nullopt},
        {at("folder.desktop"), std::nullopt},
        {at("missing"), std::nullopt},
        {"tool", std::nullopt},
        {"", std::nullopt},
    };
    // The path is printed with any failure, since every case shares this one line.
    for (const auto& c : cases) EXPECT_EQ(platform::launchCommandFor(c.path), c.expected) << c.path;
}

// The program is started by a path looked up again: never one whose way
// another user could change, to have root run a program of theirs.
TEST_F(LauncherTest, AnApplicationAnotherUserCouldSwapIsNeverStarted) {
    // Giving a folder to uid 4242 takes privilege, and that uid need not exist as an account.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    ::mkdir(at("theirs").c_str(), 0755);
    ASSERT_EQ(::chown(at("theirs").c_str(), 4242, 4242), 0);
    const std::string tool = file("theirs/tool", "#!/bin/sh\n", 0755);
    const std::string entry = file("theirs/editor.desktop", "[Desktop Entry]\nName=Editor\nExec=true\n", 0644);
    const std::string link = at("tool-link");
    ASSERT_EQ(::symlink(tool.c_str(), link.c_str()), 0);
    // The tool and entry are root's own files, written by root; only the folder holding them
    // belongs to the other user, and that alone refuses them and the link in root's folder.
    for (const std::string& p : {tool, entry, link}) EXPECT_EQ(platform::launchCommandFor(p), std::nullopt) << p;
    Recording rec;
    platform::setLauncher(&rec);
    EXPECT_TRUE(platform::launchApplication(tool).contains("another user"));
    platform::setLauncher(nullptr);
    EXPECT_TRUE(rec.started.empty());
}

// What is started is what root or the user wrote: a program or a desktop
// entry another user owns, or may write by its mode, its access control list
// or its group, is refused even in root's own folder, as is a link to one.
TEST_F(LauncherTest, AnApplicationAnotherUserCouldRewriteIsNeverStarted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    using testsupport::AccessEntry;
    constexpr uid_t kOther = 4242;
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    const std::string entryText = "[Desktop Entry]\nName=Editor\nExec=true\n";
    // Each case gives the other user write access one way: as owner, through the world write bit
    // (0757), a named user or group entry with write, or a group-writable mode whose group is
    // theirs. roots.desktop grants that user only read (4), so it is still started.
    struct Case {
        std::string name;
        mode_t mode;
        uid_t owner;
        gid_t group;
        std::vector<AccessEntry> named;
        bool started;
    } cases[] = {
        {"theirTool", 0755, kOther, kOther, {}, false},
        {"theirs.desktop", 0644, kOther, kOther, {}, false},
        {"everyonesTool", 0757, 0, 0, {}, false},
        {"listedTool", 0755, 0, 0, {{AccessEntry::Kind::User, kOther, 7}}, false},
        {"listed.desktop", 0644, 0, 0, {{AccessEntry::Kind::Group, kOther, 6}}, false},
        {"theirGroupsTool", 0775, 0, kOther, {}, false},
        {"rootsTool", 0755, 0, 0, {}, true},
        {"roots.desktop", 0644, 0, 0, {{AccessEntry::Kind::User, kOther, 4}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = file(c.name, c.name.ends_with(".desktop") ? entryText : "#!/bin/sh\n", c.mode);
        ASSERT_EQ(::chown(p.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
        if (!c.named.empty()) {
            // Named access entries are added on top of the case's mode; zero means they were set.
            ASSERT_EQ(testsupport::setAccessList(p, c.mode, c.named), 0);
        }
        EXPECT_EQ(platform::launchCommandFor(p).has_value(), c.started);
        Recording rec;
        platform::setLauncher(&rec);
        const QString refused = platform::launchApplication(p);
        platform::setLauncher(nullptr);
        EXPECT_EQ(rec.started.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(refused, "");
        } else {
            // The refusal quotes the path in curly quotes and gives the reason in one fixed
            // sentence.
            EXPECT_EQ(refused.toStdString(), "\u201c" + p +
                                                 "\u201d was not started: it can be changed by another user, "
                                                 "who could make it do something else.");
        }
    }
    const std::string link = at("toTheirTool");
    ASSERT_EQ(::symlink(at("theirTool").c_str(), link.c_str()), 0);
    EXPECT_EQ(platform::launchCommandFor(link), std::nullopt) << "a link counts by what it leads to";
    // For a link the refusal names both the link and the file it leads to.
    EXPECT_EQ(platform::launchApplication(link).toStdString(),
              "\u201c" + link + "\u201d was not started: \u201c" + at("theirTool") +
                  "\u201d, where it leads, can be changed by another user, who could make it do something else.");
}

// As it happens: root's folder another user may write through its access
// control list, that user swapping the folder the program is in with a link
// to a folder of theirs in a loop; the stand-in launcher runs what it is
// handed as the kernel would, reading the program at its path.
TEST_F(LauncherTest, AnotherUserSwappingOnTheWayNeverHasTheirProgramRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user's victim";
    constexpr uid_t kOther = 4242;
    const std::string root = dir.path().toStdString();
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    // The other user can rename entries in att through its access list, though its mode and owner
    // are root's.
    ASSERT_EQ(::mkdir(at("att").c_str(), 0775), 0);
    ASSERT_EQ(testsupport::setAccessList(at("att"), 0775, {{testsupport::AccessEntry::Kind::User, kOther, 7}}), 0);
    ASSERT_EQ(::mkdir(at("att/d").c_str(), 0755), 0);
    // Root's tool prints "root's" and the other user's prints "theirs", so the program read at
    // launch shows whose it was.
    file("att/d/tool", "#!/bin/sh\necho root's\n", 0755);
    ASSERT_EQ(::mkdir(at("theirs").c_str(), 0755), 0);
    const std::string theirTool = file("theirs/tool", "#!/bin/sh\necho theirs\n", 0755);
    ASSERT_EQ(::chown(at("theirs").c_str(), kOther, kOther), 0);
    ASSERT_EQ(::chown(theirTool.c_str(), kOther, kOther), 0);
    // Swapping the names d and toTheirs makes att/d/tool reach theirs/tool.
    ASSERT_EQ(::symlink(at("theirs").c_str(), at("att/toTheirs").c_str()), 0);

    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        // Supplementary groups are cleared and the group changed before the user id, since once
        // uid 4242 is set the group can no longer be changed; exit codes 2 and 3 only tell which
        // step failed.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
            ::setresuid(kOther, kOther, kOther) != 0)
            ::_exit(2);
        // The swapper works through a handle on att itself, so it renames entries inside that
        // folder.
        const int fd = ::open(at("att").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) ::_exit(3);
        testsupport::NameSwapper loop(fd, "d", "toTheirs");
        // The child only waits after starting the loop, until the parent kills it.
        for (;;) ::pause();
    }
    // The parent spins until it sees att/d as a link at least once, proving the swap really runs;
    // the check after the launches fails the test if it never did.
    bool swapped = false;
    for (int i = 0; i < 200000 && !swapped; ++i) {
        struct stat st {};
        swapped = ::lstat(at("att/d").c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    // Reads the program at argv[0] as the kernel would at exec, so a path that meanwhile leads
    // into the other user's folder would be counted as theirs.
    struct Running : platform::Launcher {
        int started = 0, theirs = 0;
        bool startDetached(const Argv& argv) override {
            ++started;
            std::ifstream program(argv.at(0));
            std::string text((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
            if (text.find("theirs") != std::string::npos) ++theirs;
            return true;
        }
    } running;
    platform::setLauncher(&running);
    int told = 0;
    // Two hundred attempts against the running swap; each refusal must name att followed by "on
    // its way".
    for (int i = 0; i < 200; ++i)
        if (platform::launchApplication(at("att/d/tool"))
                .contains(QString::fromStdString(at("att")) + "\u201d on its way"))
            ++told;
    platform::setLauncher(nullptr);
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    ASSERT_TRUE(swapped) << "the other user's loop swapped nothing";
    EXPECT_EQ(running.theirs, 0) << running.started << " started";
    // Not even root's tool is started: att is writable by another user, so every launch is refused
    // whichever name d holds at that moment.
    EXPECT_EQ(running.started, 0);
    EXPECT_EQ(told, 200) << "each refusal names the folder another user can change";
}

TEST_F(LauncherTest, MissingApplicationStartsNothing) {
    Recording rec;
    platform::setLauncher(&rec);
    // A path that does not exist starts nothing and gives an empty message.
    EXPECT_EQ(platform::launchApplication(at("missing")), "") << "a program gone is not told";
    // Spaces, a semicolon and a $(...) in the name must reach the launcher untouched as a single
    // argument.
    const std::string tool = file("a b;$(touch x)", "#!/bin/sh\n", 0755);
    platform::launchApplication(tool);
    platform::setLauncher(nullptr);
    ASSERT_EQ(rec.started.size(), 1u);
    EXPECT_EQ(rec.started[0], Argv{tool}) << "the path is one argument, as it stands";
}

TEST_F(LauncherTest, DisplayNameOfADesktopEntryIsItsUntranslatedName) {
    const std::string entry = file("viewer.desktop",
                                   "# comment\n[Desktop Action New]\nName=New window\n[Desktop Entry]\n"
                                   "Name[fr]=Visionneuse\nName = Image Viewer \xC3\xA9\r\nExec=true\n",
                                   0644);
    // Only the untranslated Name of the [Desktop Entry] section counts: Name[fr] and the Name
    // under [Desktop Action New] are skipped, and the spaces around '=' and the trailing carriage
    // return are trimmed.
    EXPECT_EQ(platform::applicationDisplayName(entry), "Image Viewer \xC3\xA9");
    // With no Name, the file name without .desktop is used; a plain program gives its file name
    // and an empty path gives an empty name.
    EXPECT_EQ(platform::applicationDisplayName(file("bare.desktop", "[Desktop Entry]\nExec=true\n", 0644)), "bare");
    EXPECT_EQ(platform::applicationDisplayName(file("tool", "#!/bin/sh\n", 0755)), "tool");
    EXPECT_EQ(platform::applicationDisplayName(""), "");
}

// The real launcher: the program runs detached, from its argument vector, even
// when its path holds what a shell would read as commands.
TEST_F(LauncherTest, RealLauncherStartsTheExecutableDetached) {
    // The folder and file names hold spaces, quotes and shell syntax; the marker file appears only
    // if the script itself ran.
    const std::string folder = at("odd ;$(x) 'name'");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string marker = at("marker");
    const std::string tool = folder + "/run me";
    std::ofstream(tool) << "#!/bin/sh\necho started > '" << marker << "'\n";
    ::chmod(tool.c_str(), 0755);
    // The real launcher runs here; the marker is polled up to 200 times 25 ms, five seconds in
    // all.
    platform::launchApplication(tool);
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        seen = ::access(marker.c_str(), F_OK) == 0;
    }
    EXPECT_TRUE(seen);
}

// A started application that fails is not this program's child: it can
// never be left here as a zombie, however it ends.
TEST_F(LauncherTest, AStartedApplicationIsNeverLeftAsAZombieOfTheProgram) {
    const std::string marker = at("parent");
    // The script writes its own and its parent's process ids to a .part file and renames it, so
    // the reader never sees a half-written line, then exits with 3.
    const std::string tool = file(
        "failing",
        "#!/bin/sh\necho $$ $PPID > '" + marker + ".part'\n/bin/mv '" + marker + ".part' '" + marker + "'\nexit 3\n",
        0755);
    ASSERT_TRUE(platform::launcher().startDetached({tool}));
    std::string text;
    // Up to 400 polls of 25 ms, ten seconds, for the marker to appear.
    for (int i = 0; i < 400 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(marker);
        std::getline(in, text);
    }
    ASSERT_FALSE(text.empty()) << "the application did not start";
    long pid = 0, parent = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%ld %ld", &pid, &parent), 2);
    // The started program's parent is some other process, so its exit can never leave a zombie of
    // this one.
    EXPECT_NE(parent, long(::getpid()));
    // Nothing this program started is a zombie.
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string stat;
        std::ifstream in(e.path() / "stat");
        std::getline(in, stat);
        // The command name in parentheses may hold spaces or parentheses, so state and parent id
        // are read after the last ')'.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        // Only processes whose parent is this test are checked for the zombie state 'Z'.
        if (ppid == long(::getpid())) {
            EXPECT_NE(state, 'Z') << stat;
        }
    }
}

}  // namespace
