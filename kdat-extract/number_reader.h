// The syntax of the file-number prompt's answer, read from a stdio stream one
// line at a time, so that no answer leaves anything behind for the next prompt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

// Longest number taken, sign and base prefix included; the rest of the line
// is discarded.
inline constexpr int kLongestNumber = 15;

struct NumberInput {
    std::FILE* stream = nullptr;
    // Set once a read meets the end of the input; it never clears, and every
    // later read yields nothing without touching the stream.
    bool ended = false;
};

// Skips white space (waiting for further lines), then reads an optional sign
// and digits: "0x" or "0X" for hexadecimal, a leading 0 for octal, decimal
// otherwise. A value beyond the signed 32-bit range becomes its nearest end.
// The rest of the line, its end (a line feed or a carriage return) included,
// is discarded whether or not a number was found, so each answer is one line.
std::optional<std::int32_t> readNumber(NumberInput& input);
