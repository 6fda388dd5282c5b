/*
 * Signs and checks release archives with libsodium's prehashed Ed25519, the signer and the checker
 * building the digest the same way. startDigest feeds the magic, a one-byte version length and the
 * version; the archive's bytes follow from memory or, through digestFile, from a descriptor in
 * pieces; conclude checks and finishSignature writes the signature file. precheck settles key,
 * layout and version before any archive byte is read. ready() guards every libsodium use.
 */
#include "update/ReleaseSignature.h"

#include "platform/system/FdIo.h"
#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

namespace update {

// The header states these sizes without including sodium.h; these checks stop the build should
// libsodium's sizes differ.
static_assert(ReleaseSignature::kSignatureBytes == crypto_sign_BYTES);
static_assert(ReleaseSignature::kPublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(ReleaseSignature::kSecretKeyBytes == crypto_sign_SECRETKEYBYTES);

namespace {

using Result = ReleaseSignature::Result;

constexpr std::string_view kMagic = "VRS1";
// Magic, signature and length byte come to 4 + 64 + 1 = 69 bytes, the version following: version
// "1.2.3" makes a 74-byte file.
constexpr std::size_t kHeadBytes = 4 + crypto_sign_BYTES + 1;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The digest starts with the magic and the version, exactly as laid out.
void startDigest(crypto_sign_ed25519ph_state& state, const std::string& version) {
    crypto_sign_ed25519ph_init(&state);
    // The length fits one byte: sign refuses versions over 255 bytes, and an offered version that
    // long can never equal a parsed one, so precheck answers OtherVersion before this runs.
    const unsigned char length = static_cast<unsigned char>(version.size());
    crypto_sign_ed25519ph_update(&state, bytes(kMagic), kMagic.size());
    crypto_sign_ed25519ph_update(&state, &length, 1);
    crypto_sign_ed25519ph_update(&state, bytes(version), version.size());
}

// Feeds the whole regular file at `fd` into the digest, a piece at a time.
bool digestFile(int fd, crypto_sign_ed25519ph_state& state, platform::WorkControl* control = nullptr) {
    struct stat st {};
    // Folders, FIFOs and other non-regular files are refused here, which verifyDescriptor reports
    // as Unreadable.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (control) control->setTotal(static_cast<std::uint64_t>(st.st_size));
    // Pieces of 262144 bytes, read with pread at `at`, so the descriptor's own offset never moves.
    std::vector<unsigned char> piece(1 << 18);
    off_t at = 0;
    for (;;) {
        if (platform::WorkControl::stopped(control)) return false;
        const platform::FdTransfer n = platform::preadFull(fd, piece.data(), piece.size(), at);
        if (!n.ok()) return false;
        // Reading goes on until a read brings no bytes, not up to the fstat size, which only sets
        // the progress total.
        if (n.bytes == 0) return true;
        crypto_sign_ed25519ph_update(&state, piece.data(), static_cast<unsigned long long>(n.bytes));
        at += static_cast<off_t>(n.bytes);
        platform::WorkControl::advance(control, n.bytes);
    }
}

// Everything that can be said before the archive is read.
Result precheck(const std::string& signatureFile, const std::string& version, const std::string& publicKey,
                ReleaseSignature::Parts& parts) {
    // The order decides which result is told: a bad key reports NoKey even when no signature came.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES || !ReleaseSignature::ready()) return Result::NoKey;
    if (signatureFile.empty()) return Result::Missing;
    auto parsed = ReleaseSignature::parse(signatureFile);
    if (!parsed) return Result::Malformed;
    if (parsed->version != version) return Result::OtherVersion;
    parts = std::move(*parsed);
    return Result::Valid;
}

Result conclude(crypto_sign_ed25519ph_state& state, ReleaseSignature::Parts& parts, const std::string& publicKey) {
    const int rc = crypto_sign_ed25519ph_final_verify(&state, reinterpret_cast<unsigned char*>(parts.signature.data()),
                                                      bytes(publicKey));
    // Any nonzero answer, from a wrong key as much as from altered bytes, is Mismatch.
    return rc == 0 ? Result::Valid : Result::Mismatch;
}

std::string finishSignature(crypto_sign_ed25519ph_state& state, const std::string& version,
                            const std::string& secretKey) {
    std::string sig(crypto_sign_BYTES, '\0');
    // The 64-byte libsodium secret key signs the digest; the null pointer skips reporting the
    // signature's length.
    crypto_sign_ed25519ph_final_create(&state, reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes(secretKey));
    std::string file(kMagic);
    file += sig;
    file.push_back(static_cast<char>(static_cast<unsigned char>(version.size())));
    file += version;
    return file;
}

// sign and signDescriptor return an empty string when this fails; parse refuses any file under 69
// bytes, so it never passes for a signature.
bool canSign(const std::string& version, const std::string& secretKey) {
    return secretKey.size() == crypto_sign_SECRETKEYBYTES && version.size() <= ReleaseSignature::kMaxVersionBytes &&
           ReleaseSignature::ready();
}

}  // namespace

bool ReleaseSignature::ready() {
    // A function-local static: sodium_init runs once, on the first call from any thread, and a
    // failure stays cached for every later call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<ReleaseSignature::Parts> ReleaseSignature::parse(const std::string& file) {
    if (file.size() < kHeadBytes || std::string_view(file).substr(0, kMagic.size()) != kMagic) return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(file[kHeadBytes - 1]);
    // The length byte must account for every remaining byte: a truncated file, or one with bytes
    // after the version, is refused.
    if (file.size() != kHeadBytes + length) return std::nullopt;
    return Parts{file.substr(kMagic.size(), crypto_sign_BYTES), file.substr(kHeadBytes)};
}

ReleaseSignature::Result ReleaseSignature::Verify(const std::string& data, const std::string& signatureFile,
                                                  const std::string& version, const std::string& publicKey) {
    Parts parts;
    if (const Result r = precheck(signatureFile, version, publicKey, parts); r != Result::Valid) return r;
    crypto_sign_ed25519ph_state state;
    startDigest(state, version);
    crypto_sign_ed25519ph_update(&state, bytes(data), data.size());
    return conclude(state, parts, publicKey);
}

ReleaseSignature::Result ReleaseSignature::verifyDescriptor(int fd, const std::string& signatureFile,
                                                            const std::string& version, const std::string& publicKey,
                                                            platform::WorkControl* control) {
    Parts parts;
    if (const Result r = precheck(signatureFile, version, publicKey, parts); r != Result::Valid) return r;
    crypto_sign_ed25519ph_state state;
    startDigest(state, version);
    // Reached only after precheck passed: a non-regular file, a failed read or a stop all come out
    // Unreadable.
    if (!digestFile(fd, state, control)) return Result::Unreadable;
    return conclude(state, parts, publicKey);
}

ReleaseSignature::Result ReleaseSignature::verifyFile(const std::string& path, const std::string& signatureFile,
                                                      const std::string& version, const std::string& publicKey) {
    // Non-blocking: a FIFO put at the name never hangs the open; it is refused.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        Parts parts;
        // Run although the open failed, so a bad key or signature is reported as verifyDescriptor
        // would, and Unreadable only when all checks pass.
        const Result r = precheck(signatureFile, version, publicKey, parts);
        return r != Result::Valid ? r : Result::Unreadable;
    }
    return verifyDescriptor(fd.get(), signatureFile, version, publicKey);
}

ReleaseSignature::KeyPair ReleaseSignature::makeKeyPair() {
    KeyPair kp;
    if (!ready()) return kp;
    kp.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    kp.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(kp.publicKey.data()),
                        reinterpret_cast<unsigned char*>(kp.secretKey.data()));
    return kp;
}

std::string ReleaseSignature::sign(const std::string& data, const std::string& version, const std::string& secretKey) {
    if (!canSign(version, secretKey)) return {};
    crypto_sign_ed25519ph_state state;
    startDigest(state, version);
    crypto_sign_ed25519ph_update(&state, bytes(data), data.size());
    return finishSignature(state, version, secretKey);
}

std::string ReleaseSignature::signDescriptor(int fd, const std::string& version, const std::string& secretKey) {
    if (!canSign(version, secretKey)) return {};
    crypto_sign_ed25519ph_state state;
    startDigest(state, version);
    // An unreadable file yields the empty string, the same as a refused key.
    if (!digestFile(fd, state)) return {};
    return finishSignature(state, version, secretKey);
}

}  // namespace update
