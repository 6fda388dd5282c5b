#include "update/ReleaseSignature.h"
#include "update/ReleaseUnpacker.h"
#include "zip/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ziptest::exists;
using ziptest::mem;
using ziptest::readFile;
using ziptest::writeFile;
using Result = ReleaseSignature::Result;

TEST(Signature, OnlyTheReleaseKeyVerifies) {
    const auto key = ReleaseSignature::MakeKeyPair();
    const auto other = ReleaseSignature::MakeKeyPair();
    const std::string data = "PK archive bytes";
    const std::string sig = ReleaseSignature::Sign(data, key.secretKey);
    ASSERT_EQ(sig.size(), 64u);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, key.publicKey), Result::Valid);
    EXPECT_EQ(ReleaseSignature::Verify(data + "x", sig, key.publicKey), Result::Mismatch);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, other.publicKey), Result::Mismatch);
    EXPECT_EQ(ReleaseSignature::Verify(data, ReleaseSignature::Sign(data, other.secretKey), key.publicKey),
              Result::Mismatch);
    EXPECT_EQ(ReleaseSignature::Verify(data, "", key.publicKey), Result::Missing);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig.substr(1), key.publicKey), Result::Malformed);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig + "\n", key.publicKey), Result::Malformed);
    EXPECT_EQ(ReleaseSignature::Verify(data, sig, ""), Result::NoKey);
}

TEST(Signature, FilesAreReadOnlyWhenRegularAndNeverThroughALink) {
    ziptest::TempDir dir;
    const auto key = ReleaseSignature::MakeKeyPair();
    const std::string data(300000, 'z');
    writeFile(dir / "a.zip", data);
    const std::string sig = ReleaseSignature::Sign(data, key.secretKey);
    EXPECT_EQ(ReleaseSignature::VerifyFile(dir / "a.zip", sig, key.publicKey), Result::Valid);
    ASSERT_EQ(::symlink((dir / "a.zip").c_str(), (dir / "link.zip").c_str()), 0);
    EXPECT_EQ(ReleaseSignature::VerifyFile(dir / "link.zip", sig, key.publicKey), Result::Unreadable);
    ASSERT_EQ(::mkfifo((dir / "fifo.zip").c_str(), 0600), 0);
    EXPECT_EQ(ReleaseSignature::VerifyFile(dir / "fifo.zip", sig, key.publicKey), Result::Unreadable);
    EXPECT_EQ(ReleaseSignature::VerifyFile(dir / "none.zip", sig, key.publicKey), Result::Unreadable);
}

class Unpack : public ::testing::Test {
protected:
    ReleaseUnpacker::State unpack(const ziptest::Archive& a) {
        writeFile(archive, a.build());
        ReleaseUnpacker u(archive);
        const auto s = u.Run();
        message = u.Message();
        return s;
    }
    ziptest::TempDir dir;
    std::string archive = dir / "Vantorel.zip";
    std::string message;
};

TEST_F(Unpack, EntriesGoBesideTheArchiveWhichIsThenDeleted) {
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg/", ""), mem("Vantorel.pkg/payload", "installer bytes", 8), mem("notes.txt", "hi")};
    writeFile(dir / "notes.txt", "an older file");
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/payload"), "installer bytes");
    EXPECT_EQ(readFile(dir / "notes.txt"), "hi") << "an existing file is replaced";
    EXPECT_FALSE(exists(archive));
}

TEST_F(Unpack, NothingLeavesTheFolderAndTheArchiveIsNeverWrittenOver) {
    ziptest::Archive a;
    a.members = {mem("../escape.txt", "out"), mem("Vantorel.zip", "not me"), mem("/abs.txt", "abs")};
    const std::string before = a.build();
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Done) << message;
    EXPECT_FALSE(exists(dir.path() + "/../escape.txt"));
    EXPECT_TRUE(exists(dir / "escape.txt")) << "\"..\" at the top stays in the folder";
    EXPECT_TRUE(exists(dir / "abs.txt"));
    EXPECT_TRUE(exists(dir.path())) << "the folder itself is never deleted";
}

TEST_F(Unpack, FailuresGiveTheArchiveOrEntryMessageAndKeepTheArchive) {
    ziptest::Archive encrypted;
    encrypted.members = {mem("ok.txt", "fine"), mem("secret.txt", "xx")};
    encrypted.members[1].flags = 1;
    EXPECT_EQ(unpack(encrypted), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(message, "Extraction error about secret.txt. Unsupported format (encrypted)");
    EXPECT_TRUE(exists(archive));
    EXPECT_EQ(readFile(dir / "ok.txt"), "fine") << "entries before the failure stay";

    writeFile(archive, "<html>not a zip</html>");
    ReleaseUnpacker notZip(archive);
    EXPECT_EQ(notZip.Run(), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(notZip.Message(), "Extraction error : File does not appear to by a Zip file ('PK' header missing)");
    EXPECT_TRUE(exists(archive));

    ziptest::Archive whole;
    whole.members = {mem("a.txt", std::string(5000, 'a'), 8)};
    const std::string bytes = whole.build();
    writeFile(archive, bytes.substr(0, bytes.size() / 2));
    ReleaseUnpacker truncated(archive);
    EXPECT_EQ(truncated.Run(), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(truncated.Message().rfind("Extraction error : ", 0), 0u) << truncated.Message();
    EXPECT_TRUE(exists(archive));
}

TEST_F(Unpack, AFolderWhereAFileGoesIsNotDeleted) {
    ASSERT_EQ(::mkdir((dir / "Vantorel.pkg").c_str(), 0755), 0);
    writeFile(dir / "Vantorel.pkg/keep", "mine");
    ziptest::Archive a;
    a.members = {mem("Vantorel.pkg", "file")};
    EXPECT_EQ(unpack(a), ReleaseUnpacker::State::Failed);
    EXPECT_EQ(readFile(dir / "Vantorel.pkg/keep"), "mine");
    EXPECT_EQ(message.rfind("Extraction error about Vantorel.pkg. ", 0), 0u) << message;
}

}  // namespace
