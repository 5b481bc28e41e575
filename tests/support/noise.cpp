/*
 * Fills the string byte by byte from the top byte of an unsigned state, updated each time by a
 * fixed multiply-and-add.
 */
#include "tests/support/noise.h"

namespace fixture {

std::string noise(std::size_t length, unsigned seed) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

}  // namespace fixture
