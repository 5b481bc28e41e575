// Counts the mount keeps of its own work, read only by the tests: the one
// way to see from outside that an entry read in order is inflated once,
// that a read far into it costs no more than one checkpoint's span, and
// that a file inflated ahead is not inflated again. They stay in the
// product, where nothing reads them, as a relaxed atomic add per chunk
// costs nothing a read would feel, and the tests then test the program
// that ships rather than a build of their own.
#pragma once

#include <cstdint>

namespace diagnostics {

// The file bytes the span readers of this process have inflated, all told.
std::uint64_t spanBytesInflated();

void countSpanBytesInflated(std::uint64_t bytes);

}  // namespace diagnostics
