// Single key presses from the console itself, for the program that asks
// its user something.
#pragma once

#include <cstddef>

// What readConsoleKey returns when there is no console to read, or its input has ended.
inline constexpr int kNoConsoleKey = -1;

// Waits for one key press on the console itself (never standard input) and
// returns its code, without echo and without waiting for Enter. A key without
// a character arrives as two codes on two calls: a lead code (0 or 224), then
// the key's own code. Standard output is flushed before the wait.
int readConsoleKey();
