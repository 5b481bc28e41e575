// Bytes that neither compress nor repeat, as sounds and images already
// compressed are: a byte from the wrong place shows, and no page of them is
// like another.
#pragma once

#include <cstddef>
#include <string>

namespace fixture {

// `length` bytes of a simple generator started at `seed`; the same seed gives the same bytes.
std::string noise(std::size_t length, unsigned seed);

}  // namespace fixture
