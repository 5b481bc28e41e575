#include <malloc.h>

#include "platform/memory_release.h"

namespace platform {

// glibc maps blocks of 128 KiB and more by themselves, but raises that
// threshold each time such a block is freed, up to 32 MiB; buffers of a few
// MiB then come from the threads' pools, and stay there when freed. Setting
// the threshold fixes it where it starts. C libraries without the setting
// keep their own ways.
void releaseLargeBlocksWhenFreed() {
#ifdef M_MMAP_THRESHOLD
    static const bool fixed = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)fixed;
#endif
}

}  // namespace platform
