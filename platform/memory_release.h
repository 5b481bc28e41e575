// How freed memory goes back to the system, for programs whose threads take
// large buffers on one thread and free them on another.
#pragma once

namespace platform {

// From now on, large blocks go back to the system as soon as they are freed,
// rather than wait in the allocator's pools for reuse. Payloads read ahead
// are allocated by the reading threads and freed by the writing one; pooled,
// they would hold the process's memory well above what it holds live.
void releaseLargeBlocksWhenFreed();

}  // namespace platform
