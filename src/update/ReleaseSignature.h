#pragma once
// The release archive's detached Ed25519 signature ("<archive>.sig": the 64
// raw signature bytes over the whole archive). Only an archive whose
// signature verifies against the program's release key is ever unpacked.
// Signatures made by libsodium, OpenSSL ("pkeyutl -sign -rawin") or any
// other plain Ed25519 signer are the same bytes.
#include <string>

class ReleaseSignature {
public:
    static constexpr std::size_t kSignatureBytes = 64;
    static constexpr std::size_t kPublicKeyBytes = 32;
    static constexpr std::size_t kSecretKeyBytes = 64;  // libsodium's form: seed, then public key

    // Missing: no signature came (an empty body); Malformed: something came
    // that is not laid out as a signature.
    enum class Result { Valid, NoKey, Missing, Malformed, Mismatch, Unreadable };

    // Verifies the regular file at `path` (never through a link).
    static Result VerifyFile(const std::string& path, const std::string& signature, const std::string& publicKey);
    static Result Verify(const std::string& data, const std::string& signature, const std::string& publicKey);

    // For our signing tool and the tests: a fresh key pair, and a signature.
    struct KeyPair {
        std::string publicKey;
        std::string secretKey;
    };
    static KeyPair MakeKeyPair();
    static std::string Sign(const std::string& data, const std::string& secretKey);

    // Nothing is checked before libsodium is ready; false when it cannot start.
    static bool Ready();
};
