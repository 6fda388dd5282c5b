#include "platform/system/FreedMemory.h"

// A header of the C library comes first: it is what defines __GLIBC__, and
// without it the call below would be compiled away without a word.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void giveBackFreedMemory() {
#if defined(__GLIBC__)
    // Every arena, the listing threads' ones included, not only the main
    // heap's end: the free pages inside them are handed back too.
    ::malloc_trim(0);
#endif
}

}  // namespace platform
