#include "platform/writing/UserSecret.h"

#include "platform/system/UniqueFd.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {

namespace {

static_assert(UserSecret::kSize == crypto_shorthash_KEYBYTES);

bool readKey(const std::string& path, unsigned char* key) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0 && st.st_size == off_t(UserSecret::kSize) &&
           ::read(fd.get(), key, UserSecret::kSize) == ssize_t(UserSecret::kSize);
}

bool loadKey(unsigned char* key) {
    // The account's own home, never one a variable points at: root run with
    // another user's environment keeps root's secret.
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/') return false;
    const std::string config = std::string(pw->pw_dir) + "/.config";
    const std::string folder = config + "/vantorel";
    ::mkdir(config.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/temporaries.key";
    if (readKey(path, key)) return true;
    // Made whole under a name of this process, then linked at its name: two
    // processes making it at once end with the same one.
    unsigned char fresh[UserSecret::kSize];
    ::randombytes_buf(fresh, sizeof fresh);
    const std::string mine = path + "." + std::to_string(::getpid());
    const UniqueFd fd(::open(mine.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool written =
        fd && ::write(fd.get(), fresh, sizeof fresh) == ssize_t(sizeof fresh) && ::fsync(fd.get()) == 0;
    if (written && ::link(mine.c_str(), path.c_str()) != 0 && errno != EEXIST)
        ::renameat2(AT_FDCWD, mine.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    ::unlink(mine.c_str());
    return readKey(path, key);
}

struct Key {
    Key() {
        if (::sodium_init() < 0 || !loadKey(bytes)) ::randombytes_buf(bytes, sizeof bytes);
    }
    unsigned char bytes[UserSecret::kSize] = {};
};

}  // namespace

const unsigned char* UserSecret::key() {
    static const Key k;
    return k.bytes;
}

}  // namespace platform
