// The maker's release tool.
//   vantorel_sign_release keygen SECRET_FILE   writes a new secret key (hex,
//       mode 0600, never over an existing file) and prints the public key:
//       build the program with -DVANTOREL_UPDATE_PUBLIC_KEY=<that key>.
//   vantorel_sign_release sign SECRET_FILE ARCHIVE VERSION   writes ARCHIVE.sig,
//       which signs the archive as the release VERSION (the version the
//       versions file lists for it, at most 255 bytes).
//   vantorel_sign_release verify PUBLIC_KEY ARCHIVE VERSION   checks ARCHIVE.sig.
// The archive is read in pieces: any size signs in little memory.
#include "platform/system/FdIo.h"
#include "platform/system/HexDigits.h"
#include "platform/system/UniqueFd.h"
#include "update/ReleaseSignature.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string hexOf(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) platform::HexDigits::appendByte(out, c);
    return out;
}

std::string bytesOfHex(const std::string& hex) {
    std::string out(hex.size() / 2, '\0');
    std::size_t len = 0;
    if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(), " \n", &len,
                       nullptr) != 0)
        return {};
    out.resize(len);
    return out;
}

bool readAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool writeNew(const std::string& path, const std::string& data, mode_t mode, bool exclusive) {
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC), mode));
    if (!fd) return false;
    const bool ok = platform::writeFull(fd.get(), data.data(), data.size()).ok();
    return fd.close() == 0 && ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: vantorel_sign_release keygen SECRET_FILE\n"
                 "       vantorel_sign_release sign SECRET_FILE ARCHIVE VERSION\n"
                 "       vantorel_sign_release verify PUBLIC_KEY ARCHIVE VERSION\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !update::ReleaseSignature::ready()) return usage();
    const std::string cmd = argv[1];
    if (cmd == "keygen" && argc == 3) {
        const auto kp = update::ReleaseSignature::makeKeyPair();
        if (!writeNew(argv[2], hexOf(kp.secretKey) + "\n", 0600, true)) {
            std::perror(argv[2]);
            return 1;
        }
        std::printf("%s\n", hexOf(kp.publicKey).c_str());
        return 0;
    }
    if (cmd == "sign" && argc == 5) {
        std::string hex;
        platform::UniqueFd archive(::open(argv[3], O_RDONLY | O_CLOEXEC));
        if (!readAll(argv[2], hex) || !archive) {
            std::fprintf(stderr, "cannot read the key or the archive\n");
            return 1;
        }
        if (std::string(argv[4]).size() > update::ReleaseSignature::kMaxVersionBytes) {
            std::fprintf(stderr, "the version is longer than %zu bytes\n", update::ReleaseSignature::kMaxVersionBytes);
            return 1;
        }
        const std::string sig = update::ReleaseSignature::signDescriptor(archive.get(), argv[4], bytesOfHex(hex));
        if (sig.empty()) {
            std::fprintf(stderr, "not a secret key, or the archive cannot be read\n");
            return 1;
        }
        if (!writeNew(std::string(argv[3]) + ".sig", sig, 0644, false)) {
            std::perror("signature");
            return 1;
        }
        return 0;
    }
    if (cmd == "verify" && argc == 5) {
        std::string sig;
        readAll(std::string(argv[3]) + ".sig", sig);
        const auto r = update::ReleaseSignature::verifyFile(argv[3], sig, argv[4], bytesOfHex(argv[2]));
        std::printf("%s\n", r == update::ReleaseSignature::Result::Valid ? "valid" : "refused");
        return r == update::ReleaseSignature::Result::Valid ? 0 : 1;
    }
    return usage();
}
