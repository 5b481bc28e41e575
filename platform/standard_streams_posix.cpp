/*
 * POSIX side of the standard streams: bytes pass through unchanged, so binary mode is a no-op and
 * text and paths go out as given.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

namespace platform {

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

void useBinaryMode(std::FILE*) {}

bool writeText(std::FILE* stream, std::string_view text, NameForm) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool takesBytesAsGiven(std::FILE*) {
    return true;
}

std::string pathAsText(std::string_view path, NameForm) {
    return std::string(path);
}

}  // namespace platform
