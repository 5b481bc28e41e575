/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time, with sequenceLength
 * choosing each step. isValidUtf8 stops at the first sequence that is not well formed.
 * withInvalidUtf8Replaced writes U+FFFD for one bad byte and goes on from the next byte, and
 * hexadecimalBytes spells every byte as two digits.
 */
#include "names/utf8_text.h"

namespace {

// Length of the well-formed sequence at the start of `bytes`, or 0.
std::size_t sequenceLength(std::string_view bytes) {
    // Both callers loop only while bytes remain, so byte(0) is always in range.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else
        return 0;
    // The size test comes before byte(1) is read, so a lone 0xC3 at the end gives 0 instead of a
    // read past the view.
    if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string withInvalidUtf8Replaced(std::string_view bytes) {
    std::string text;
    while (!bytes.empty()) {
        const std::size_t length = sequenceLength(bytes);
        if (length == 0) {
            // A bad lead byte or an unfinished tail is replaced one byte at a time. "\xE2\x82"
            // gives two U+FFFD: E2 needs three bytes, and 0x82 leads nothing.
            text += "\xEF\xBF\xBD";
            bytes.remove_prefix(1);
        } else {
            text += bytes.substr(0, length);
            bytes.remove_prefix(length);
        }
    }
    return text;
}

std::string hexadecimalBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The high nibble comes first, so byte 0xA7 gives "a7".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}
