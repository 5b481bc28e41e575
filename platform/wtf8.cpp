#include "platform/wtf8.h"

#include <optional>

namespace platform {

namespace {

constexpr char16_t kReplacement = 0xfffd;

bool isHighSurrogate(char32_t unit) { return unit >= 0xd800 && unit < 0xdc00; }

bool isLowSurrogate(char32_t unit) { return unit >= 0xdc00 && unit < 0xe000; }

void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xc0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xe0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3f));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// How many bytes a sequence starting with `lead` takes; 0 for a byte that
// starts none, C0 and C1 among them, as they could only start overlong forms.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead < 0xe0) return 2;
    if (lead >= 0xe0 && lead < 0xf0) return 3;
    if (lead >= 0xf0 && lead < 0xf5) return 4;
    return 0;
}

// The code point of the sequence of `length` bytes at `at`; none when the
// bytes are cut off, a continuation byte is missing, or the form is one
// utf16ToWtf8 never writes. A surrogate in three bytes is how it writes a
// lone one, and passes.
std::optional<char32_t> codeAt(std::string_view text, std::size_t at, std::size_t length) {
    if (length == 0 || text.size() - at < length) return std::nullopt;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return std::nullopt;
        code = code << 6 | (next & 0x3f);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff))) return std::nullopt;
    return code;
}

}  // namespace

std::string utf16ToWtf8(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (isHighSurrogate(code) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            code = 0x10000 + ((code - 0xd800) << 10) + (units[i + 1] - 0xdc00);
            ++i;
        }
        appendUtf8(text, code);
    }
    return text;
}

std::u16string wtf8ToUtf16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
        const std::optional<char32_t> code = codeAt(text, i, length);
        if (!code) {
            units += kReplacement;
            ++i;
            continue;
        }
        if (*code >= 0x10000) {
            units += static_cast<char16_t>(0xd800 + ((*code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xdc00 + ((*code - 0x10000) & 0x3ff));
        } else {
            units += static_cast<char16_t>(*code);
        }
        i += length;
    }
    return units;
}

}  // namespace platform
