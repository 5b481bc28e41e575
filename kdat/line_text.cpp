/*
 * Formats kdat's output lines and writes them in one known text form. writeLinesIn sets a form
 * shared by the whole file, which printText, pathInLine and shownPath use, while printJson always
 * uses UTF-8. Both print calls go through printIn, which formats straight into the stream when it
 * takes bytes as given, and otherwise formats into a string that platform::writeText converts.
 */
#include "kdat/line_text.h"

#include <cstdarg>

#include "names/terminal_text.h"
#include "platform/standard_streams.h"

namespace {

// Native until writeLinesIn runs, so lines printed before then are in the host's code page.
platform::NameForm chosenForm = platform::NameForm::native;

// Most lines fit the first buffer; a longer one is formatted again in full.
std::string formatted(const char* format, std::va_list arguments) {
    char buffer[512];
    std::va_list again;
    // The first vsnprintf uses up `arguments`, so a copy is kept for the second pass a long line
    // needs.
    va_copy(again, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    std::string text;
    // length excludes the terminator: a 600-character line returns 600, which does not fit in 512,
    // so the string is sized 601, filled, and the terminator popped. A length of 0 or below leaves
    // the text empty.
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

// A listing writes a line an entry: where nothing converts the text, it is
// formatted straight into the stream's buffer.
[[gnu::format(printf, 3, 0)]] void printIn(std::FILE* stream, platform::NameForm form, const char* format,
                                           std::va_list arguments) {
    if (platform::takesBytesAsGiven(stream)) {
        std::vfprintf(stream, format, arguments);
        return;
    }
    platform::writeText(stream, formatted(format, arguments), form);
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
    printIn(stream, chosenForm, format, arguments);
    va_end(arguments);
}

void printJson(std::FILE* stream, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // JSON is always UTF-8, whatever form the other lines use.
    printIn(stream, platform::NameForm::utf8, format, arguments);
    va_end(arguments);
}

std::string pathInLine(std::string_view path) {
    return platform::pathAsText(path, chosenForm);
}

std::string shownPath(std::string_view path) {
    return terminalSafe(pathInLine(path));
}
