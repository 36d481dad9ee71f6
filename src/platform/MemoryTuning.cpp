#include "platform/MemoryTuning.h"

// <features.h>, through any of the C library's headers, tells whether this
// is glibc.
#include <cstdlib>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace corvadine
{
void tuneMemoryAllocator()
{
#if defined(__GLIBC__)
    mallopt (M_MXFAST, 0);
    mallopt (M_TOP_PAD, 16 << 20);
    mallopt (M_TRIM_THRESHOLD, 64 << 20);
    mallopt (M_MMAP_THRESHOLD, 32 << 20);
#endif
}
} // namespace corvadine
