#pragma once
// A secret of the user's own, that the names of our temporaries are checked
// with (OwnTemporaries): kept in the user's configuration folder
// ("~/.config/vantorel/temporaries.key"), made there once, and believed only
// as a regular file of the user's that no one else may read or write. Where
// none can be kept, a secret of this process alone: what it leaves is then
// never taken for ours by another run, which is safe (kept, not removed).
#include <cstddef>

namespace platform {

class UserSecret {
public:
    static constexpr std::size_t kSize = 16;  // SipHash's key
    // kSize bytes, read or made on first use.
    static const unsigned char* key();
};

}  // namespace platform
