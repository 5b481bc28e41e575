// The file bytes the span readers of this process have inflated, all told:
// how a test sees that reading an entry in order inflates its stream once,
// and that a read far into it costs no more than one checkpoint's span.
#pragma once

#include <cstdint>

std::uint64_t spanBytesInflated();

void countSpanBytesInflated(std::uint64_t bytes);
