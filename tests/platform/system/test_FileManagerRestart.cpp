/*
 * Tests FileManagerRestart, which asks xdg-mime for the default folder handler, finds that desktop
 * entry in the application folders, takes the program named on its Exec line and ends the user's
 * processes of that name with pkill. The FakeDesktop fixture injects a command runner that answers
 * the query from mimeAnswer and mimeStatus and records each argv. It also supplies a temporary
 * applications folder, a fixed uid and the program's own name. Each test judges the outcome from
 * the recorded commands, and ExecProgram is also tested alone on entry texts.
 */
#include "platform/system/FileManagerRestart.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

using platform::CommandRunner;
using platform::FileManagerRestart;

namespace {

// Answers xdg-mime with a desktop id and records every program asked to run.
class FakeDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "fmrestart.XXXXXX").string();
        // mkdtemp fills in the X's in place, which is why the string's writable buffer is passed.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        apps = dir + "/applications";
        ASSERT_EQ(::mkdir(apps.c_str(), 0755), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Only one folder level is made, and a failing mkdir for an existing folder is ignored. The
    // ofstream truncates, so writing the same name again replaces its text, which the loop below
    // relies on.
    void entry(const std::string& relative, const std::string& text) {
        const auto slash = relative.rfind('/');
        if (slash != std::string::npos) ::mkdir((apps + "/" + relative.substr(0, slash)).c_str(), 0755);
        std::ofstream(apps + "/" + relative) << text;
    }

    FileManagerRestart restarter() {
        FileManagerRestart::Environment env;
        // Every command must carry a positive timeout. Commands other than xdg-mime always succeed
        // with no output.
        env.run = [this](const std::vector<std::string>& argv, const CommandRunner::Options& o) {
            ran.push_back(argv);
            EXPECT_GT(o.timeout.count(), 0);
            CommandRunner::Result r;
            r.started = true;
            r.exitStatus = argv[0] == "xdg-mime" ? mimeStatus : 0;
            if (argv[0] == "xdg-mime") r.output = mimeAnswer;
            return r;
        };
        // A folder that does not exist comes first, so lookups must go on to find entries in the
        // second.
        env.applicationDirs = {dir + "/missing", apps};
        env.uid = 1234;
        env.selfName = "vantorel";
        return FileManagerRestart(env);
    }

    std::string dir, apps;
    std::string mimeAnswer = "org.gnome.Nautilus.desktop\n";
    int mimeStatus = 0;
    std::vector<std::vector<std::string>> ran;
};

const std::vector<std::string> kQuery{"xdg-mime", "query", "default", "inode/directory"};

// -u and -U limit pkill to processes whose effective and real uid are 1234. -x demands a
// whole-name match, and "--" keeps the name from being read as an option.
TEST_F(FakeDesktop, EndsOnlyTheCurrentUsersProcessesOfTheFileManager) {
    entry("org.gnome.Nautilus.desktop", "[Desktop Entry]\nName=Files\nExec=nautilus --new-window %U\n");
    EXPECT_TRUE(restarter().Restart());
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], kQuery);
    EXPECT_EQ(ran[1], (std::vector<std::string>{"pkill", "-u", "1234", "-U", "1234", "-x", "--", "nautilus"}));
}

// The id "kde4-dolphin.desktop" is found as "kde4/dolphin.desktop". The quoted path with a space
// is reduced to its base name, cut to 15 bytes ("dolphin+beta.bi") and escaped, since pkill reads
// the name as a pattern.
TEST_F(FakeDesktop, EntryInASubFolderAndALongDottedNameMatchAsTheKernelNamesIt) {
    mimeAnswer = "kde4-dolphin.desktop";
    entry("kde4/dolphin.desktop", "[Desktop Entry]\nExec=\"/opt/kde 4/bin/dolphin+beta.bin-extra\" %u\n");
    EXPECT_TRUE(restarter().Restart());
    ASSERT_EQ(ran.size(), 2u);
    // 15 bytes are all a process name keeps; "." and "+" are taken literally.
    EXPECT_EQ(ran[1].back(), "dolphin\\+beta\\.bi");
}

// In each case the query runs but pkill must not.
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
    // The same fixture is reused, so ran is cleared and the entry rewritten for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        mimeAnswer = c.answer;
        mimeStatus = c.status;
        entry("org.gnome.Nautilus.desktop", c.entryText);
        EXPECT_FALSE(restarter().Restart());
        // The query runs even when it fails or returns nothing.
        ASSERT_FALSE(ran.empty());
        EXPECT_EQ(ran.size(), 1u) << "only the query ran";
    }
}

// Only the first plain Exec key counts: localized keys and later duplicates are ignored. Spaces
// and CR around the key and value are trimmed, and env is skipped together with its assignments
// and an option's argument. An empty Exec line or one holding only env gives nullopt.
TEST(FileManagerExec, ProgramOfTheExecLine) {
    struct Case {
        const char* entry;
        std::optional<std::string> program;
    } cases[] = {
        {"[Desktop Entry]\nExec=thunar %F\n", "thunar"},
        {"[Desktop Entry]\r\nExec = /usr/bin/nemo %U\r\n", "nemo"},
        {"[Desktop Entry]\nExec=env GTK_THEME=Adwaita -u XMODIFIERS pcmanfm-qt %U\n", "pcmanfm-qt"},
        {"[Desktop Entry]\nExec[de]=falsch\nExec=caja --no-desktop\nExec=ignored\n", "caja"},
        {"[Desktop Entry]\nExec=\n", std::nullopt},
        {"[Desktop Entry]\nExec=env A=1\n", std::nullopt},
        {"[Desktop Entry]\nName=No exec\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(FileManagerRestart::ExecProgram(c.entry), c.program);
    }
}

}  // namespace
