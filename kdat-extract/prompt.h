// Enter's command: asks for a file number and extracts that entry.
#pragma once

#include <cstdint>

// Reads the answer to the file-number prompt, one line of standard input: an
// integer in C's syntax (sign, 0x for hexadecimal, 0 for octal) of at most 15
// characters at its start, clamped to the signed 32-bit range; the rest of
// the line is dropped. False when the line holds no number; once standard
// input has ended, every read is false at once.
bool readFileNumber(std::int32_t& number);

// Asks for a file number counted from 1 and extracts that entry, or says the
// number is illegal.
void promptForEntry();
