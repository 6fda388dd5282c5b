#pragma once
// A fresh folder for one test of a folder walk, with the small tools such
// tests build their trees with. Mounts made in it are undone and the mount
// probe is restored when the test ends, whatever it left behind.
#include "platform/identity/FileSystemPlace.h"
#include "support/DeepTree.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class ScratchTree : public ::testing::Test {
protected:
    explicit ScratchTree(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        scratch_ = std::make_unique<testsupport::ScratchFolder>("vantorel-" + prefix_);
        dir = scratch_->path();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        platform::FileSystemPlace::setMountProbe(nullptr);
        for (const auto& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
        scratch_.reset();
    }

    std::string p(const std::string& rel) const { return dir + "/" + rel; }
    void file(const std::string& rel) { std::ofstream(p(rel)) << "x"; }
    void folder(const std::string& rel) { ASSERT_EQ(::mkdir(p(rel).c_str(), 0755), 0); }
    bool exists(const std::string& rel) const {
        struct stat st;
        return ::lstat(p(rel).c_str(), &st) == 0;
    }
    std::string read(const std::string& rel) const {
        std::ifstream f(p(rel), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // A tmpfs mounted at `rel`, when this process may mount.
    bool mountAt(const std::string& rel) {
        if (::mount("vantorel-test", p(rel).c_str(), "tmpfs", 0, "size=1m") != 0) return false;
        mounts.push_back(p(rel));
        return true;
    }
    // The folder at `rel` taken for a mount of its own, with no right to mount.
    void standInMount(const std::string& rel) {
        struct stat st;
        ASSERT_EQ(::stat(p(rel).c_str(), &st), 0);
        platform::FileSystemPlace::setMountProbe(
            [st](dev_t dev, ino_t ino) { return dev == st.st_dev && ino == st.st_ino; });
    }

    std::string dir;
    std::vector<std::string> mounts;

private:
    std::string prefix_;
    std::unique_ptr<testsupport::ScratchFolder> scratch_;
};
