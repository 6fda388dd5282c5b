#include "platform/media/ResourcesFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using platform::ResourcesFolder;

namespace {

std::string Local(const QString& s) { return QFile::encodeName(s).toStdString(); }

class ResourcesFolderTest : public ::testing::Test {
protected:
    void TearDown() override { ResourcesFolder::SetOverride(""); }
    QTemporaryDir tmp;
};

} // namespace

TEST(ResourcesFolderCandidates, SiblingResourcesFirstThenShare)
{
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
    for (const auto& c : cases)
        EXPECT_EQ(ResourcesFolder::Candidates(c.exeDir), c.expected) << c.exeDir;
}

TEST_F(ResourcesFolderTest, FindPrefersTheBuildTreeLayoutAndFallsBackToShare)
{
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    QDir().mkpath(root + "/bin");
    const std::string exeDir = Local(root + "/bin");

    EXPECT_EQ(ResourcesFolder::Find(exeDir), "");

    QDir().mkpath(root + "/share/vantorel");
    EXPECT_EQ(ResourcesFolder::Find(exeDir), Local(root + "/share/vantorel"));

    QDir().mkpath(root + "/Resources");
    EXPECT_EQ(ResourcesFolder::Find(exeDir), Local(root + "/Resources"));
}

TEST_F(ResourcesFolderTest, AFileNamedResourcesIsNotAFolder)
{
    const QString root = tmp.path();
    QDir().mkpath(root + "/bin");
    QFile f(root + "/Resources");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(ResourcesFolder::Find(Local(root + "/bin")), "");
}

TEST_F(ResourcesFolderTest, OverrideIsUsedOnlyWhileItExists)
{
    const std::string dir = Local(tmp.path());
    ResourcesFolder::SetOverride(dir);
    EXPECT_EQ(ResourcesFolder::Path(), dir);

    ResourcesFolder::SetOverride(dir + "/missing");
    EXPECT_EQ(ResourcesFolder::Path(), "");
}

// The build lays out bin/ and Resources/ side by side, so the test binary
// itself finds the real folder without help.
TEST_F(ResourcesFolderTest, FindsTheBuildTreesResourcesBesideTheExecutablesFolder)
{
    const std::string exeDir = ResourcesFolder::ExecutableFolder();
    ASSERT_FALSE(exeDir.empty());
    ASSERT_EQ(exeDir.front(), '/');
    const std::string expected = exeDir.substr(0, exeDir.find_last_of('/')) + "/Resources";
    EXPECT_EQ(ResourcesFolder::Path(), expected);
    EXPECT_TRUE(QFile::exists(QFile::decodeName(QByteArray::fromStdString(expected + "/Folder.png"))));
}
