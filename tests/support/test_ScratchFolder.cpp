#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

TEST(ScratchFolder, IsMadeFreshAndGoesWithEverythingInIt) {
    std::string kept;
    {
        testsupport::ScratchFolder dir("scratch-test");
        kept = dir.path();
        ASSERT_TRUE(std::filesystem::is_directory(kept));
        std::filesystem::create_directories(dir / "a/b");
        std::ofstream(dir / "a/b/c") << "x";
        ::chmod((dir / "a").c_str(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ScratchFolder, AFolderThatCannotBeMadeIsAnErrorNotAnEmptyPath) {
    // An empty path used to come back here, and `dir / "name"` then named a
    // file at the root of the file system.
    testsupport::ScratchFolder base("scratch-base");
    EXPECT_THROW(testsupport::ScratchFolder("x", base / "missing"), std::system_error);
}

}  // namespace
