// The maker's release tool.
//   vantorel_sign_release keygen SECRET_FILE   writes a new secret key (hex,
//       mode 0600, never over an existing file) and prints the public key:
//       build the program with -DVANTOREL_UPDATE_PUBLIC_KEY=<that key>.
//   vantorel_sign_release sign SECRET_FILE ARCHIVE   writes ARCHIVE.sig.
//   vantorel_sign_release verify PUBLIC_KEY ARCHIVE   checks ARCHIVE.sig.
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
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC), mode);
    if (fd < 0) return false;
    const bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    return ::close(fd) == 0 && ok;
}

int usage() {
    std::fprintf(stderr, "usage: vantorel_sign_release keygen SECRET_FILE\n"
                         "       vantorel_sign_release sign SECRET_FILE ARCHIVE\n"
                         "       vantorel_sign_release verify PUBLIC_KEY ARCHIVE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || !ReleaseSignature::Ready()) return usage();
    const std::string cmd = argv[1];
    if (cmd == "keygen" && argc == 3) {
        const auto kp = ReleaseSignature::MakeKeyPair();
        if (!writeNew(argv[2], hexOf(kp.secretKey) + "\n", 0600, true)) {
            std::perror(argv[2]);
            return 1;
        }
        std::printf("%s\n", hexOf(kp.publicKey).c_str());
        return 0;
    }
    if (cmd == "sign" && argc == 4) {
        std::string hex, data;
        if (!readAll(argv[2], hex) || !readAll(argv[3], data)) {
            std::fprintf(stderr, "cannot read the key or the archive\n");
            return 1;
        }
        const std::string sig = ReleaseSignature::Sign(data, bytesOfHex(hex));
        if (sig.empty()) {
            std::fprintf(stderr, "not a secret key\n");
            return 1;
        }
        if (!writeNew(std::string(argv[3]) + ".sig", sig, 0644, false)) {
            std::perror("signature");
            return 1;
        }
        return 0;
    }
    if (cmd == "verify" && argc == 4) {
        std::string sig;
        readAll(std::string(argv[3]) + ".sig", sig);
        const auto r = ReleaseSignature::VerifyFile(argv[3], sig, bytesOfHex(argv[2]));
        std::printf("%s\n", r == ReleaseSignature::Result::Valid ? "valid" : "refused");
        return r == ReleaseSignature::Result::Valid ? 0 : 1;
    }
    return usage();
}
