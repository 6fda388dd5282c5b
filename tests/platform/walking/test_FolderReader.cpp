/*
 * Tests a directory reader that hands out entries in batches and a budget that decides how many
 * descriptors a walk may hold open. Each reader test opens a folder, calls start() with the
 * descriptor, then pulls records with next() until it returns false, and checks error() to tell a
 * finished folder from a failed read. The budget tests set the spare descriptor count first, then
 * ask forWalk() for the walk's share.
 */
#include "platform/system/UniqueFd.h"
#include "platform/walking/DescriptorBudget.h"
#include "platform/walking/FolderReader.h"

#include "support/ScratchTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

namespace {

using platform::DescriptorBudget;
using platform::FolderReader;
using platform::FolderRecord;
using platform::UniqueFd;

class Reader : public ScratchTree {
protected:
    Reader() : ScratchTree("reader") {}
    UniqueFd open(const std::string& path) const { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }
};

TEST_F(Reader, EveryEntryOnceWithItsKindAndInodeAcrossManyBatches) {
    // Long names fill the smallest buffer many times over.
    std::map<std::string, unsigned char> want;
    for (int i = 0; i < 300; ++i) {
        const std::string name = std::string(200, 'n') + std::to_string(i);
        if (i % 3 == 0) {
            folder(name);
            want[name] = DT_DIR;
        } else {
            file(name);
            want[name] = DT_REG;
        }
    }
    ASSERT_EQ(::symlink("nowhere", p("link").c_str()), 0);
    want["link"] = DT_LNK;
    file("\xff raw");
    want["\xff raw"] = DT_REG;

    UniqueFd fd = open(dir);
    ASSERT_TRUE(fd);
    // A 4096-byte buffer cannot hold 300 names of over 200 bytes each, so next() must refill it
    // many times.
    FolderReader reader(4096);
    reader.start(fd.get());
    std::map<std::string, unsigned char> got;
    FolderRecord r;
    while (reader.next(r)) {
        // The name must end in a NUL so that data() can be passed straight to fstatat below.
        EXPECT_EQ(r.name.data()[r.name.size()], '\0');
        struct stat st;
        // AT_SYMLINK_NOFOLLOW stats the dangling "link" itself, so its inode matches the entry
        // rather than failing on "nowhere".
        ASSERT_EQ(::fstatat(fd.get(), r.name.data(), &st, AT_SYMLINK_NOFOLLOW), 0) << r.name;
        EXPECT_EQ(r.inode, st.st_ino) << r.name;
        // emplace fails on a repeated name, which catches an entry handed out twice across
        // refills.
        EXPECT_TRUE(got.emplace(std::string(r.name), r.type).second) << "twice: " << r.name;
    }
    EXPECT_EQ(reader.error(), 0);
    // Where the file system leaves kinds unknown, only the names can be compared.
    for (auto& [name, type] : got)
        if (type == DT_UNKNOWN) type = want[name];
    EXPECT_EQ(got, want);
}

TEST_F(Reader, AFolderOfNothingButDotsEndsAtOnceAndTheReaderServesTheNextFolder) {
    folder("empty");
    folder("full");
    file("full/a");
    FolderReader reader;
    FolderRecord r;
    UniqueFd empty = open(p("empty"));
    reader.start(empty.get());
    EXPECT_FALSE(reader.next(r));
    EXPECT_EQ(reader.error(), 0);
    UniqueFd full = open(p("full"));
    // start() on the same reader must drop the empty folder's end state, or "a" would never
    // appear.
    reader.start(full.get());
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.name, "a");
    EXPECT_FALSE(reader.next(r));
    EXPECT_EQ(reader.error(), 0);
}

TEST_F(Reader, AFailedReadIsAnErrorNotAnEmptyFolder) {
    file("plain");
    struct Case {
        const char* what;
        int fd;
        int error;
    };
    UniqueFd plain = open(p("plain"));
    ASSERT_TRUE(plain);
    // A folder a walk lost (its descriptor -1) must not read as an empty one.
    const Case cases[] = {
        {"a regular file", plain.get(), ENOTDIR}, {"a closed descriptor", 9999, EBADF}, {"no descriptor", -1, EBADF}};
    for (const Case& c : cases) {
        FolderReader reader;
        reader.start(c.fd);
        FolderRecord r;
        // Each case must end with a nonzero error(); an error of 0 here would look like an empty
        // folder.
        EXPECT_FALSE(reader.next(r)) << c.what;
        EXPECT_EQ(reader.error(), c.error) << c.what;
        std::vector<std::string> names;
        // readNames gives the same errno as the reader for the same descriptor.
        EXPECT_EQ(FolderReader::readNames(c.fd, names), c.error) << c.what;
    }
}

TEST(DescriptorBudget, AQuarterOfWhatTheProcessMayStillOpenWithinTheWalksOwnBound) {
    struct Case {
        int spare, most, want;
    };
    // The count of descriptors holds one more while it runs.
    const Case cases[] = {{401, 32, 32}, {401, 256, 100}, {41, 256, 10}, {5, 256, 2}, {401, 0, 2}};
    for (const Case& c : cases) {
        // The lambda lets ASSERT_TRUE end only this case, and the limit is undone when it returns.
        [&] {
            SCOPED_TRACE(testing::Message() << c.spare << " spare, at most " << c.most);
            coretest::DescriptorLimit limit(c.spare);
            ASSERT_TRUE(limit.ok());
            EXPECT_EQ(DescriptorBudget::forWalk(c.most), c.want) << c.spare << " spare, at most " << c.most;
        }();
    }
}

TEST(DescriptorBudget, RunningOutOfDescriptorsIsToldFromOtherFailures) {
    for (int err : {EMFILE, ENFILE, ENOMEM}) EXPECT_TRUE(DescriptorBudget::exhausted(err)) << err;
    for (int err : {0, ENOENT, EACCES, ELOOP, ENOTDIR}) EXPECT_FALSE(DescriptorBudget::exhausted(err)) << err;
}

}  // namespace
