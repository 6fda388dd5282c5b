/*
 * Tests FileManagerRestart. It asks xdg-mime for the default handler of inode/directory, reads
 * that desktop entry from the application folders, takes the program from its Exec line, and ends
 * the user's own running processes of that executable. An Environment supplies the command runner,
 * the folders, the real and effective user ids, and this program's own name, so tests can fake
 * each outside call. FakeDesktop answers only the query and records every argv. RunningPrograms
 * passes other commands to the real CommandRunner and starts copies of sleep as nobody and as root
 * to see which ones survive. message() turns the outcome of restart() into text for the user.
 */
#include "platform/programs/FileManagerRestart.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using platform::CommandRunner;
using platform::FileManagerRestart;

namespace {

// Answers xdg-mime with a desktop id and records every program asked to run.
class FakeDesktop : public ::testing::Test {
protected:
    // Each test gets a fresh applications folder inside its own scratch folder.
    void SetUp() override {
        dir = scratch.path();
        ASSERT_FALSE(dir.empty());
        apps = dir + "/applications";
        ASSERT_EQ(::mkdir(apps.c_str(), 0755), 0);
    }

    // Writes an entry at a path relative to apps, and makes one level of subfolder when the path
    // has a slash.
    void entry(const std::string& relative, const std::string& text) {
        const auto slash = relative.rfind('/');
        if (slash != std::string::npos) ::mkdir((apps + "/" + relative.substr(0, slash)).c_str(), 0755);
        std::ofstream(apps + "/" + relative) << text;
    }

    FileManagerRestart restarter() {
        FileManagerRestart::Environment env;
        // Every command is recorded. xdg-mime gets mimeAnswer and mimeStatus, and anything else
        // reports exit 0 without running.
        env.run = [this](const std::vector<std::string>& argv, const CommandRunner::Options& o) {
            ran.push_back(argv);
            // The restarter is expected to pass a positive time-out on every call.
            EXPECT_GT(o.timeout.count(), 0);
            CommandRunner::Result r;
            r.started = true;
            r.exitStatus = argv[0] == "xdg-mime" ? mimeStatus : 0;
            if (argv[0] == "xdg-mime") r.output = mimeAnswer;
            return r;
        };
        // The first folder does not exist, so lookup must skip it and go on to apps.
        env.applicationDirs = {dir + "/missing", apps};
        // Equal ids other than 0, so the superuser refusal does not apply.
        env.uid = 1234;
        env.euid = 1234;
        env.selfName = "vantorel";
        return FileManagerRestart(env);
    }

    testsupport::ScratchFolder scratch{"fmrestart"};
    std::string dir, apps;
    // The default answer is a desktop id with a trailing newline, the way the query prints it.
    std::string mimeAnswer = "org.gnome.Nautilus.desktop\n";
    // A nonzero status makes the faked query count as failed.
    int mimeStatus = 0;
    // Each argv passed to run, in call order.
    std::vector<std::vector<std::string>> ran;
};

const std::vector<std::string> kQuery{"xdg-mime", "query", "default", "inode/directory"};

// Real processes, started as the user "nobody" and as root, running copies
// of a harmless program: the entry's own file, and another file of the same
// name.
class RunningPrograms : public FakeDesktop {
protected:
    void SetUp() override {
        FakeDesktop::SetUp();
        // Switching a child to nobody needs the test to run as root, while a child started with
        // uid 0 keeps the test's own ids.
        const passwd* pw = ::getpwnam("nobody");
        ASSERT_NE(pw, nullptr);
        user = pw->pw_uid;
        // The scratch folder is opened to 0755 so that processes running as nobody can reach the
        // copied programs.
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        for (const char* sub : {"/bin", "/other"}) ASSERT_EQ(::mkdir((dir + sub).c_str(), 0755), 0);
        fileManager = dir + "/bin/fakefm";
        twin = dir + "/other/fakefm";
        for (const std::string& copy : {fileManager, twin}) {
            // Two copies of sleep with the same file name in different folders. Only the one under
            // a programDirs folder is the entry's executable.
            std::filesystem::copy_file("/bin/sleep", copy);
            ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
        }
    }
    void TearDown() override {
        for (pid_t pid : started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        FakeDesktop::TearDown();
    }

    pid_t start(const std::string& exe, uid_t uid) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // In the child the groups, then the gid, then the uid are dropped, because group
            // changes need rights that setuid takes away. Exit 126 marks a failed switch and 127 a
            // failed exec.
            if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
            ::execl(exe.c_str(), "fakefm", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        started.push_back(pid);
        // Running the program, not yet this test's copy of itself.
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        // Polls /proc/<pid>/exe for up to 5 s (500 x 10 ms) until it names exe.
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::read_symlink(link, ec) == exe) return pid;
            ::usleep(10000);
        }
        ADD_FAILURE() << "the program did not start";
        return pid;
    }
    // Ended by SIGTERM within a few seconds (it would run for a minute).
    bool ended(pid_t pid) {
        // Waits up to 3 s (300 x 10 ms) for the exit, and requires a death by SIGTERM. A reaped
        // pid is dropped from started so TearDown does not signal it again.
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(started, pid);
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
            }
            ::usleep(10000);
        }
        return false;
    }
    // waitpid with WNOHANG gives 0 only for a live child not yet reaped, and -1 once it is reaped
    // or was never a child.
    bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    FileManagerRestart restarterAs(unsigned uid, unsigned euid) {
        FileManagerRestart::Environment env;
        // Only the query is faked. Every other command, including whatever the restarter uses to
        // end processes, really runs.
        env.run = [this](const std::vector<std::string>& argv, const CommandRunner::Options& o) {
            ran.push_back(argv);
            if (argv[0] == "xdg-mime") {
                CommandRunner::Result r;
                r.started = true;
                r.exitStatus = 0;
                r.output = mimeAnswer;
                return r;
            }
            return CommandRunner::run(argv, o);
        };
        env.applicationDirs = {apps};
        // The executable is looked up through programDirs, and the first of these does not exist.
        env.programDirs = {dir + "/missing", dir + "/bin"};
        env.uid = uid;
        env.euid = euid;
        env.selfName = "vantorel";
        return FileManagerRestart(env);
    }

    uid_t user = 0;
    std::string fileManager, twin;
    // Pids still to be killed and reaped in TearDown.
    std::vector<pid_t> started;
};

TEST_F(RunningPrograms, EndsOnlyTheUsersOwnProcessesOfTheEntrysExecutable) {
    entry("org.gnome.Nautilus.desktop",
          "[Desktop Entry]\nName=Files\nExec=fakefm --new-window %U\n"
          "Categories=GNOME;GTK;Utility;Core;FileManager;\n");
    const pid_t mine = start(fileManager, user);
    const pid_t roots = start(fileManager, 0);
    const pid_t sameName = start(twin, user);
    // Three processes: the user's copy of the entry's program, root's copy of the same file, and
    // the user's copy of another file with the same name. Only the first may be ended.
    EXPECT_EQ(restarterAs(user, user).restart().outcome, FileManagerRestart::Outcome::Ended);
    EXPECT_TRUE(ended(mine));
    EXPECT_TRUE(running(roots));
    EXPECT_TRUE(running(sameName)) << "another program of the same name was ended";
}

TEST_F(RunningPrograms, NothingIsEndedForAnEntryThatIsNoFileManager) {
    // An editor that opens folders too, and programs that are no file
    // manager at all: the entry alone decides, not a list of names.
    const std::string entries[] = {
        "[Desktop Entry]\nName=Code\nExec=fakefm %F\nCategories=TextEditor;Development;IDE;\n"
        "MimeType=text/plain;inode/directory;\n",
        "[Desktop Entry]\nName=Shell\nExec=fakefm\n",
        "[Desktop Entry]\nExec=fakefm\n[Desktop Action x]\nCategories=FileManager;\n",
    };
    const pid_t mine = start(fileManager, user);
    // None of these has FileManager in its main group's Categories. The first is an editor that
    // lists inode/directory, the second has no Categories, and the third puts them under an action
    // group.
    for (const std::string& text : entries) {
        SCOPED_TRACE(text);
        entry("org.gnome.Nautilus.desktop", text);
        EXPECT_EQ(restarterAs(user, user).restart().outcome, FileManagerRestart::Outcome::NoFileManager);
        EXPECT_TRUE(running(mine));
    }
}

TEST_F(RunningPrograms, NothingIsEndedByTheSuperuser) {
    entry("org.gnome.Nautilus.desktop", "[Desktop Entry]\nExec=fakefm\nCategories=System;FileManager;\n");
    const pid_t roots = start(fileManager, 0);
    const pid_t mine = start(fileManager, user);
    // The restart is refused both when the real and effective ids are root and when only the
    // effective id is.
    EXPECT_EQ(restarterAs(0, 0).restart().outcome, FileManagerRestart::Outcome::Superuser);
    EXPECT_EQ(restarterAs(user, 0).restart().outcome, FileManagerRestart::Outcome::Superuser);
    EXPECT_TRUE(running(roots));
    EXPECT_TRUE(running(mine));
}

// What a restart that ended nothing says: the cause, never silence.
TEST_F(RunningPrograms, ARestartThatEndsNothingSaysWhy) {
    entry("org.gnome.Nautilus.desktop", "[Desktop Entry]\nExec=fakefm\nCategories=System;FileManager;\n");
    const pid_t mine = start(fileManager, user);
    struct Case {
        const char* what;
        unsigned uid, euid;
        bool running;
        FileManagerRestart::Outcome outcome;
        std::string message;
    } cases[] = {
        {"run as the superuser", 0, 0, true, FileManagerRestart::Outcome::Superuser,
         "File Manager was not restarted: this program runs as the superuser, and then ends no process."},
        {"no file manager of the user's running", user + 1, user + 1, true, FileManagerRestart::Outcome::NotRunning,
         "File Manager was not restarted: \xE2\x80\x9C"
         "fakefm\xE2\x80\x9D was not running."},
        {"ended", user, user, true, FileManagerRestart::Outcome::Ended, ""},
        {"nothing left running", user, user, false, FileManagerRestart::Outcome::NotRunning,
         "File Manager was not restarted: \xE2\x80\x9C"
         "fakefm\xE2\x80\x9D was not running."},
    };
    for (const Case& c : cases) {
        // Each case runs in a lambda, so a failed ASSERT leaves only that case.
        [&] {
            SCOPED_TRACE(c.what);
            // In the last case ended() reaps the process that the Ended case sent SIGTERM to, so
            // the restart then finds none. The cases rely on this order.
            if (!c.running) {
                ASSERT_TRUE(ended(mine));
            }
            const FileManagerRestart::Result r = restarterAs(c.uid, c.euid).restart();
            EXPECT_EQ(r.outcome, c.outcome);
            // An Ended result gives an empty message.
            EXPECT_EQ(FileManagerRestart::message(r), c.message);
        }();
    }
    EXPECT_FALSE(running(mine));
}

TEST_F(FakeDesktop, NothingIsEndedWhenTheFileManagerCannotBeNamedSafely) {
    struct Case {
        const char* what;
        std::string answer;
        int status;
        std::string entryText;
    } cases[] = {
        {"xdg-mime failed", "org.gnome.Nautilus.desktop", 1, "[Desktop Entry]\nExec=nautilus\n"},
        {"no default", "", 0, "[Desktop Entry]\nExec=nautilus\n"},
        {"id escaping the folder", "../../evil.desktop", 0, "[Desktop Entry]\nExec=nautilus\n"},
        {"no such entry", "org.other.Files.desktop", 0, "[Desktop Entry]\nExec=nautilus\n"},
        {"Exec outside the main group", "org.gnome.Nautilus.desktop", 0,
         "[Desktop Action new]\nExec=nautilus\n[Desktop Entry]\nName=Files\n"},
        {"a sandbox launcher", "org.gnome.Nautilus.desktop", 0,
         "[Desktop Entry]\nExec=/usr/bin/flatpak run org.gnome.Nautilus\n"},
        {"a shell line", "org.gnome.Nautilus.desktop", 0, "[Desktop Entry]\nExec=sh -c \"nautilus; rm -rf ~\"\n"},
        {"this program itself", "org.gnome.Nautilus.desktop", 0, "[Desktop Entry]\nExec=/usr/bin/vantorel %f\n"},
        {"a name that is an option", "org.gnome.Nautilus.desktop", 0, "[Desktop Entry]\nExec=\"-v\"\n"},
    };
    // The refused cases are a failed or empty query, an id with .. parts, an unknown id, and Exec
    // lines that sit outside [Desktop Entry], go through a launcher or a shell, name this program,
    // or start with a dash.
    for (const Case& c : cases) {
        [&] {
            SCOPED_TRACE(c.what);
            ran.clear();
            mimeAnswer = c.answer;
            mimeStatus = c.status;
            // Categories=FileManager is added to every entry so it would qualify as a file
            // manager, and only the case's own flaw can refuse it.
            entry("org.gnome.Nautilus.desktop", c.entryText + "Categories=FileManager;\n");
            const FileManagerRestart::Result r = restarter().restart();
            EXPECT_EQ(r.outcome, FileManagerRestart::Outcome::NoFileManager);
            EXPECT_EQ(
                FileManagerRestart::message(r),
                "File Manager was not restarted: the desktop names no file manager that this program can restart.");
            ASSERT_FALSE(ran.empty());
            EXPECT_EQ(ran.size(), 1u) << "only the query ran";
        }();
    }
}

// The cases show that execProgram reads the first plain Exec key of [Desktop Entry], trimming
// spaces and \r. It skips an env prefix with its VAR=value and -u NAME arguments, ignores
// localised Exec[xx] keys and later duplicates, and gives nullopt when no program is named.
TEST(FileManagerExec, ProgramOfTheExecLine) {
    struct Case {
        const char* entry;
        std::optional<std::string> program;
    } cases[] = {
        {"[Desktop Entry]\nExec=thunar %F\n", "thunar"},
        {"[Desktop Entry]\r\nExec = /usr/bin/nemo %U\r\n", "/usr/bin/nemo"},
        {"[Desktop Entry]\nExec=env GTK_THEME=Adwaita -u XMODIFIERS pcmanfm-qt %U\n", "pcmanfm-qt"},
        {"[Desktop Entry]\nExec[de]=falsch\nExec=caja --no-desktop\nExec=ignored\n", "caja"},
        {"[Desktop Entry]\nExec=\n", std::nullopt},
        {"[Desktop Entry]\nExec=env A=1\n", std::nullopt},
        {"[Desktop Entry]\nName=No exec\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(FileManagerRestart::execProgram(c.entry), c.program);
    }
}

}  // namespace
