#include "kdat/line_text.h"

#include <cstdarg>

#include "names/terminal_text.h"
#include "platform/standard_streams.h"

namespace {

platform::NameForm chosenForm = platform::NameForm::native;

// Most lines fit the first buffer; a longer one is formatted again in full.
std::string formatted(const char* format, std::va_list arguments) {
    char buffer[512];
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    std::string text;
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        text.assign(buffer, static_cast<std::size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    }
    va_end(again);
    return text;
}

}  // namespace

void writeLinesIn(platform::NameForm form) {
    chosenForm = form;
}

platform::NameForm lineForm() {
    return chosenForm;
}

void printText(std::FILE* stream, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    platform::writeText(stream, text, chosenForm);
}

void printJson(std::FILE* stream, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    platform::writeText(stream, text, platform::NameForm::utf8);
}

std::string pathInLine(std::string_view path) {
    return platform::pathAsText(path, chosenForm);
}

std::string shownPath(std::string_view path) {
    return terminalSafe(pathInLine(path));
}
