// The maker's tool, run as the maker runs it: a key pair, a signature of an
// archive as a version, and the checks the program makes of it.
#include "platform/programs/CommandRunner.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateServer.h"
#include "zip/ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::CommandRunner;

CommandRunner::Result tool(std::vector<std::string> args) {
    args.insert(args.begin(), VANTOREL_SIGN_RELEASE);
    CommandRunner::Options o;
    o.timeout = std::chrono::seconds(60);
    return CommandRunner::run(args, o);
}

TEST(SignReleaseTool, SignsAnArchiveAsAVersionTheProgramAccepts) {
    ziptest::ScratchFolder dir;
    const std::string secret = dir / "secret", archive = dir / "a.zip";
    const auto made = tool({"keygen", secret});
    ASSERT_TRUE(made.succeeded());
    const std::string publicHex = made.output.substr(0, 64);
    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(tool({"keygen", secret}).succeeded()) << "never over an existing key";

    // Several read pieces long, so the pieces are joined as one digest.
    std::string body(3000000, 'r');
    body[1234567] = 'x';
    ziptest::writeFile(archive, body);
    ASSERT_TRUE(tool({"sign", secret, archive, "v2.0.0"}).succeeded());
    const std::string sig = ziptest::readFile(archive + ".sig");
    const std::string key = update::UpdateServer::keyFromHex(publicHex);
    EXPECT_EQ(update::ReleaseSignature::Verify(body, sig, "v2.0.0", key), update::ReleaseSignature::Result::Valid);
    EXPECT_EQ(update::ReleaseSignature::Verify(body, sig, "v2.0.1", key),
              update::ReleaseSignature::Result::OtherVersion);

    EXPECT_TRUE(tool({"verify", publicHex, archive, "v2.0.0"}).succeeded());
    EXPECT_FALSE(tool({"verify", publicHex, archive, "v1.0.0"}).succeeded());
    body[2999999] = 's';
    ziptest::writeFile(archive, body);
    EXPECT_FALSE(tool({"verify", publicHex, archive, "v2.0.0"}).succeeded());
    EXPECT_FALSE(tool({"sign", secret, archive, std::string(256, 'v')}).succeeded()) << "no room for the version";
}

}  // namespace
