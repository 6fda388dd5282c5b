#include "update/ReleaseSignature.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(ReleaseSignature::kSignatureBytes == crypto_sign_BYTES);
static_assert(ReleaseSignature::kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(ReleaseSignature::kSecretKeyBytes == crypto_sign_SECRETKEYBYTES);

namespace {
// Far beyond any release; a larger file is refused rather than read whole.
constexpr off_t kMaxArchiveBytes = off_t(2) << 30;
}  // namespace

bool ReleaseSignature::Ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

ReleaseSignature::Result ReleaseSignature::Verify(const std::string& data, const std::string& signature,
                                                  const std::string& publicKey) {
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || !Ready()) return Result::NoKey;
    if (signature.empty()) return Result::Missing;
    if (signature.size() != crypto_sign_BYTES) return Result::Malformed;
    const int rc = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                               reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                               reinterpret_cast<const unsigned char*>(publicKey.data()));
    return rc == 0 ? Result::Valid : Result::Mismatch;
}

ReleaseSignature::Result ReleaseSignature::VerifyFile(const std::string& path, const std::string& signature,
                                                      const std::string& publicKey) {
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) return Result::NoKey;
    if (signature.empty()) return Result::Missing;
    if (signature.size() != crypto_sign_BYTES) return Result::Malformed;
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxArchiveBytes)
        return Result::Unreadable;
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) {
        data.append(buf, static_cast<std::size_t>(n));
        if (static_cast<off_t>(data.size()) > kMaxArchiveBytes) return Result::Unreadable;
    }
    if (n < 0) return Result::Unreadable;
    return Verify(data, signature, publicKey);
}

ReleaseSignature::KeyPair ReleaseSignature::MakeKeyPair() {
    KeyPair kp;
    if (!Ready()) return kp;
    kp.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    kp.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(kp.publicKey.data()),
                        reinterpret_cast<unsigned char*>(kp.secretKey.data()));
    return kp;
}

std::string ReleaseSignature::Sign(const std::string& data, const std::string& secretKey) {
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES || !Ready()) return {};
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.data()));
    return sig;
}
