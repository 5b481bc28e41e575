#include "platform/memory_release.h"

namespace platform {

// The Windows heap gives blocks of about 512 KiB and more their own virtual
// memory, released as they are freed: nothing to change.
void releaseLargeBlocksWhenFreed() {}

}  // namespace platform
