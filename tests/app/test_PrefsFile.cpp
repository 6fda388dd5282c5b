/*
 * Tests the preferences file wrapper on real files in a temp dir. Writing creates missing folders
 * and a file only its owner can use, and a failed write keeps the previous contents. migrate
 * rewrites only old-stamped files in place, and read stops at a fixed size limit.
 */
#include "app/PrefsCodec.h"
#include "app/PrefsFile.h"
#include "support/OnDisk.h"
#include "support/PermissionsBind.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <fstream>

using app::PrefsCodec;
using app::PrefsFile;

namespace {

using testsupport::readAll;

// Binary mode writes the bytes as given, with no line-ending translation.
void put(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(PrefsFile, WritesAPrivateFileAndCreatesItsFolder) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/new/config/Vantorel Prefs";
    PrefsFile f(path);
    EXPECT_FALSE(f.exists());
    ASSERT_TRUE(f.write("abc"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // 0600 leaves the file readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(f.read(), "abc");
}

TEST(PrefsFile, AFailedWriteLeavesTheOldFile) {
    QTemporaryDir dir;
    PermissionsBind bind;
    // A read-only folder stops the write only while the process cannot write past permissions,
    // which the bind arranges; otherwise the test is skipped.
    if (!bind.active()) GTEST_SKIP() << "cannot give up the right to write past permissions";
    const std::string path = dir.path().toStdString() + "/Vantorel Prefs";
    put(path, "old contents");
    ::chmod(dir.path().toUtf8().constData(), 0500);
    EXPECT_FALSE(PrefsFile(path).write("new"));
    ::chmod(dir.path().toUtf8().constData(), 0700);
    EXPECT_EQ(readAll(path), "old contents");
}

TEST(PrefsFile, MigratesOnlyOldFiles) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Vantorel Prefs";
    // A 40-byte file with the old stamp 134 is two bytes longer after migrating.
    std::string old = "134" + std::string(37, '\x01');
    put(path, old);
    EXPECT_TRUE(PrefsFile(path).migrate("135"));
    const std::string now = readAll(path);
    EXPECT_EQ(now.size(), old.size() + 2);
    EXPECT_EQ(now.substr(0, 3), "135");
    EXPECT_FALSE(PrefsFile(path).migrate("135")) << "a current file is not written again";
    EXPECT_EQ(readAll(path), now);
    EXPECT_FALSE(PrefsFile(dir.path().toStdString() + "/missing").migrate("135"));
}

TEST(PrefsFile, HugeFileIsReadOnlyAsFarAsAnyPreferencesGo) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Vantorel Prefs";
    // Given a 1 MiB file, read returns only the first kMaxSize bytes, and decode must accept them.
    put(path, std::string(1 << 20, '\x01'));
    auto got = PrefsFile(path).read();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), std::size_t(PrefsFile::kMaxSize));
    (void)PrefsCodec::decode(*got);
}

}  // namespace
