/*
 * Tests how the resources folder is found from the executable's folder. candidates lists the
 * Resources folder beside it first and then a folder under share. find returns the first candidate
 * that exists as a directory, or an empty string. path() uses a folder set with setOverride
 * instead of searching, but only while that folder exists.
 */
#include "platform/media/ResourcesFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using platform::ResourcesFolder;

namespace {

std::string local(const QString& s) { return QFile::encodeName(s).toStdString(); }

class ResourcesFolderTest : public ::testing::Test {
protected:
    // The override is process-wide, so each test clears it when it ends so that it cannot reach
    // later tests.
    void TearDown() override { ResourcesFolder::setOverride(""); }
    QTemporaryDir tmp;
};

}  // namespace

TEST(ResourcesFolderCandidates, SiblingResourcesFirstThenShare) {
    struct Case {
        std::string exeDir;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/opt/vantorel/bin", {"/opt/vantorel/Resources", "/opt/vantorel/share/vantorel"}},
        {"/usr/bin", {"/usr/Resources", "/usr/share/vantorel"}},
        {"/bin", {"/Resources", "/share/vantorel"}},
        {"", {}},
    };
    // Each candidate is the parent of exeDir plus a fixed suffix. From /bin the parent is the
    // root, and an empty exeDir gives no candidates at all.
    for (const auto& c : cases) EXPECT_EQ(ResourcesFolder::candidates(c.exeDir), c.expected) << c.exeDir;
}

TEST_F(ResourcesFolderTest, FindPrefersTheBuildTreeLayoutAndFallsBackToShare) {
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    QDir().mkpath(root + "/bin");
    const std::string exeDir = local(root + "/bin");

    // Neither candidate exists yet, so nothing is found.
    EXPECT_EQ(ResourcesFolder::find(exeDir), "");

    QDir().mkpath(root + "/share/vantorel");
    EXPECT_EQ(ResourcesFolder::find(exeDir), local(root + "/share/vantorel"));

    QDir().mkpath(root + "/Resources");
    EXPECT_EQ(ResourcesFolder::find(exeDir), local(root + "/Resources"));
}

TEST_F(ResourcesFolderTest, AFileNamedResourcesIsNotAFolder) {
    const QString root = tmp.path();
    QDir().mkpath(root + "/bin");
    QFile f(root + "/Resources");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // find must check for a directory, not just for any entry with that name.
    EXPECT_EQ(ResourcesFolder::find(local(root + "/bin")), "");
}

TEST_F(ResourcesFolderTest, OverrideIsUsedOnlyWhileItExists) {
    const std::string dir = local(tmp.path());
    ResourcesFolder::setOverride(dir);
    EXPECT_EQ(ResourcesFolder::path(), dir);

    ResourcesFolder::setOverride(dir + "/missing");
    // A missing override gives an empty path instead of falling back to a search.
    EXPECT_EQ(ResourcesFolder::path(), "");
}

// The build lays out bin/ and Resources/ side by side, so the test binary
// itself finds the real folder without help.
TEST_F(ResourcesFolderTest, FindsTheBuildTreesResourcesBesideTheExecutablesFolder) {
    const std::string exeDir = ResourcesFolder::executableFolder();
    ASSERT_FALSE(exeDir.empty());
    ASSERT_EQ(exeDir.front(), '/');
    // Drops the last part of exeDir, so /x/build/bin becomes /x/build/Resources.
    const std::string expected = exeDir.substr(0, exeDir.find_last_of('/')) + "/Resources";
    EXPECT_EQ(ResourcesFolder::path(), expected);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(QByteArray::fromStdString(expected + "/Folder.png"))));
}
