/*
 * Copies the text and turns each C0 control byte and DEL into '?', leaving every other byte as it
 * was.
 */
#include "names/terminal_text.h"

namespace {

bool isControlByte(char character) {
    const auto byte = static_cast<unsigned char>(character);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string terminalSafe(std::string_view text) {
    std::string safe(text);
    for (char& character : safe)
        if (isControlByte(character)) character = '?';
    return safe;
}
