#include "platform/standard_streams.h"

#include <unistd.h>

namespace platform {

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

void useBinaryMode(std::FILE*) {}

Utf8Console::Utf8Console() = default;
Utf8Console::~Utf8Console() = default;

}  // namespace platform
