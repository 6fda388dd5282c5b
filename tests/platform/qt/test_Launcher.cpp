#include "platform/qt/Launcher.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Argv = std::vector<std::string>;

struct Recording : platform::Launcher {
    std::vector<Argv> started;
    bool startDetached(const Argv& argv) override {
        started.push_back(argv);
        return true;
    }
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::string at(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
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
    for (const auto& c : cases) EXPECT_EQ(platform::launchCommandFor(c.path), c.expected) << c.path;
}

// The program is started by a path looked up again: never one whose way
// another user could change, to have root run a program of theirs.
TEST_F(LauncherTest, AnApplicationAnotherUserCouldSwapIsNeverStarted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a folder to another user";
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    ::mkdir(at("theirs").c_str(), 0755);
    ASSERT_EQ(::chown(at("theirs").c_str(), 4242, 4242), 0);
    const std::string tool = file("theirs/tool", "#!/bin/sh\n", 0755);
    const std::string entry = file("theirs/editor.desktop", "[Desktop Entry]\nName=Editor\nExec=true\n", 0644);
    const std::string link = at("tool-link");
    ASSERT_EQ(::symlink(tool.c_str(), link.c_str()), 0);
    for (const std::string& p : {tool, entry, link}) EXPECT_EQ(platform::launchCommandFor(p), std::nullopt) << p;
    Recording rec;
    platform::setLauncher(&rec);
    platform::launchApplication(tool);
    platform::setLauncher(nullptr);
    EXPECT_TRUE(rec.started.empty());
}

TEST_F(LauncherTest, MissingApplicationStartsNothing) {
    Recording rec;
    platform::setLauncher(&rec);
    platform::launchApplication(at("missing"));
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
    EXPECT_EQ(platform::applicationDisplayName(entry), "Image Viewer \xC3\xA9");
    EXPECT_EQ(platform::applicationDisplayName(file("bare.desktop", "[Desktop Entry]\nExec=true\n", 0644)), "bare");
    EXPECT_EQ(platform::applicationDisplayName(file("tool", "#!/bin/sh\n", 0755)), "tool");
    EXPECT_EQ(platform::applicationDisplayName(""), "");
}

// The real launcher: the program runs detached, from its argument vector, even
// when its path holds what a shell would read as commands.
TEST_F(LauncherTest, RealLauncherStartsTheExecutableDetached) {
    const std::string folder = at("odd ;$(x) 'name'");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string marker = at("marker");
    const std::string tool = folder + "/run me";
    std::ofstream(tool) << "#!/bin/sh\necho started > '" << marker << "'\n";
    ::chmod(tool.c_str(), 0755);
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
    const std::string tool = file(
        "failing",
        "#!/bin/sh\necho $$ $PPID > '" + marker + ".part'\n/bin/mv '" + marker + ".part' '" + marker + "'\nexit 3\n",
        0755);
    ASSERT_TRUE(platform::launcher().startDetached({tool}));
    std::string text;
    for (int i = 0; i < 400 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(marker);
        std::getline(in, text);
    }
    ASSERT_FALSE(text.empty()) << "the application did not start";
    long pid = 0, parent = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%ld %ld", &pid, &parent), 2);
    EXPECT_NE(parent, long(::getpid()));
    // Nothing this program started is a zombie.
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string stat;
        std::ifstream in(e.path() / "stat");
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == long(::getpid())) {
            EXPECT_NE(state, 'Z') << stat;
        }
    }
}

}  // namespace
