// Sizes for people to read, as `ls -h` shows them, so that a listing reads
// the same as the files' once extracted.
#pragma once

#include <cstdint>
#include <string>

// Below 1024 the number itself; above, in powers of 1024 with K, M, G, T,
// P or E, and one decimal while below 10. Always rounded up, never shown
// smaller than it is: 1024 is "1.0K", 1025 "1.1K", 10241 "11K".
std::string humanSize(std::uint64_t bytes);
