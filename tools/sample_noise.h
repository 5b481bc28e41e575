// Bytes that neither compress nor repeat, as sounds and images already
// compressed are, so that the sample's stored entries look like the game's.
#pragma once

#include <cstddef>
#include <string>

// `length` bytes of a linear congruential generator started at `seed`; the
// same seed always gives the same bytes, so every sample is alike.
inline std::string sampleNoise(std::size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}
