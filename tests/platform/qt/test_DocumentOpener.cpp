#include "platform/qt/DocumentOpener.h"
#include "support/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

// The desktop's opener is found on PATH; each case puts a stand-in there
// that answers as the real one does when a program took the file (exit 0)
// or none was found (a failure status), or leaves none at all.
class ConfirmedOpen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* p = std::getenv("PATH");
        savedPath = p ? p : "";
        ::setenv("PATH", dir.path().c_str(), 1);
        ASSERT_TRUE(coretest::writeFile(dir / "Vantorel.pkg", "installer"));
    }
    void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }
    void opener(const char* target) { ASSERT_EQ(::symlink(target, (dir / "xdg-open").c_str()), 0); }

    coretest::TempDir dir;
    std::string savedPath;
    platform::DocumentOpener& desktop() {
        platform::setDocumentOpener(nullptr);
        return platform::documentOpener();
    }
};

TEST_F(ConfirmedOpen, AProgramTookTheFile) {
    opener("/bin/true");
    EXPECT_TRUE(desktop().openAndConfirm(dir / "Vantorel.pkg"));
}

TEST_F(ConfirmedOpen, NoProgramForTheFileIsAFailure) {
    opener("/bin/false");
    EXPECT_FALSE(desktop().openAndConfirm(dir / "Vantorel.pkg"));
}

TEST_F(ConfirmedOpen, NoOpenerAtAllIsAFailure) {
    EXPECT_FALSE(desktop().openAndConfirm(dir / "Vantorel.pkg"));
}

}  // namespace
