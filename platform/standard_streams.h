// What a command-line program needs to know of its standard streams.
#pragma once

#include <cstdio>

namespace platform {

// True when `stream` leads to a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// Makes `stream` pass bytes as they are: Windows would otherwise turn each
// "\n" into "\r\n" on the way out.
void useBinaryMode(std::FILE* stream);

// For as long as it lives, the console shows what the program writes as
// UTF-8. Nothing to do where terminals take UTF-8 as they are set up.
class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    [[maybe_unused]] unsigned int previousCodePage_ = 0;  // where the console has one
};

}  // namespace platform
