#pragma once
// The release archive's detached signature ("<archive>.sig"), laid out as
//   4 bytes   "VRS1"
//   64 bytes  an Ed25519ph signature (RFC 8032; libsodium's crypto_sign_ed25519ph)
//   1 byte    n, the length of the version text
//   n bytes   the version the archive is released as, as the versions file lists it
// and nothing after. The signature is over the SHA-512 digest of
// "VRS1" || n || version || the archive's bytes, so a release cannot be
// offered under another version's name, and the archive is read in pieces
// by the signer and the checker alike: its size costs no memory. Only an
// archive whose signature verifies against the program's release key, for
// the version offered, is ever unpacked.
#include "platform/system/WorkControl.h"

#include <optional>
#include <string>

namespace update {

class ReleaseSignature {
public:
    static constexpr std::size_t kSignatureBytes = 64;
    static constexpr std::size_t kPublicKeyBytes = 32;
    static constexpr std::size_t kSecretKeyBytes = 64;  // libsodium's form: seed, then public key
    static constexpr std::size_t kMaxVersionBytes = 255;

    // Missing: no signature came (an empty body); Malformed: something came
    // that is not laid out as above; OtherVersion: it signs another version
    // than the one offered.
    enum class Result { Valid, NoKey, Missing, Malformed, OtherVersion, Mismatch, Unreadable };

    // A signature file's parts; nothing when it is not laid out as above.
    struct Parts {
        std::string signature;
        std::string version;
    };
    static std::optional<Parts> parse(const std::string& signatureFile);

    // Checks the regular file open at `fd`, read from its first byte to its
    // end without moving the descriptor's offset, as the release `version`.
    // `control`, when given, counts the bytes read out of the file's size,
    // and a stop asked through it ends the reading (Unreadable).
    static Result verifyDescriptor(int fd, const std::string& signatureFile, const std::string& version,
                                   const std::string& publicKey, platform::WorkControl* control = nullptr);
    // Opens the regular file at `path` (never through a link) and checks it.
    static Result verifyFile(const std::string& path, const std::string& signatureFile, const std::string& version,
                             const std::string& publicKey);
    static Result Verify(const std::string& data, const std::string& signatureFile, const std::string& version,
                         const std::string& publicKey);

    // For our signing tool and the tests: a fresh key pair, and a signature
    // file (empty when the key is not one, the version is longer than
    // kMaxVersionBytes or the file cannot be read).
    struct KeyPair {
        std::string publicKey;
        std::string secretKey;
    };
    static KeyPair makeKeyPair();
    static std::string sign(const std::string& data, const std::string& version, const std::string& secretKey);
    static std::string signDescriptor(int fd, const std::string& version, const std::string& secretKey);

    // Nothing is checked before libsodium is ready; false when it cannot start.
    static bool ready();
};

}  // namespace update
