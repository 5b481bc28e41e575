/*
 * Decodes entry names through an optional host converter and prepares them for a terminal. A
 * default EntryNames leaves names as their bytes and marks every one converted.
 */
#include "names/entry_names.h"

#include "names/terminal_text.h"

std::optional<EntryNames> EntryNames::convertingFrom(const std::string& encoding) {
    EntryNames names;
    names.converter_ = platform::openNameConverter(encoding);
    if (!names.converter_) return std::nullopt;
    names.encoding_ = encoding;
    return names;
}

platform::NameForm EntryNames::form() const {
    return converts() ? platform::NameForm::utf8 : platform::NameForm::native;
}

DecodedName EntryNames::read(std::string_view bytes) const {
    DecodedName name;
    // Without a converter, the bytes stand and count as converted. With one, a failed conversion
    // keeps the bytes but marks the name unconverted, and entryNamed then never matches it.
    if (!converter_ || !platform::convertToUtf8(*converter_, bytes, name.text)) {
        name.text.assign(bytes);
        name.converted = !converter_;
    }
    return name;
}

std::string EntryNames::shown(std::string_view text) const {
    std::string safe = terminalSafe(text);
    if (!converts()) return safe;
    // Converted text is UTF-8, where U+0080 to U+009F (C2 80 to C2 9F) are
    // control characters too; a terminal may act on them as on ESC sequences.
    std::string shown;
    for (std::size_t i = 0; i < safe.size(); ++i) {
        // Only a C2 followed by 80 to 9F is replaced, both bytes becoming one '?': "C2 85 41"
        // shows as "?A", and a C2 at the very end is kept.
        const bool c1Control = static_cast<unsigned char>(safe[i]) == 0xC2 && i + 1 < safe.size() &&
                               static_cast<unsigned char>(safe[i + 1]) >= 0x80 &&
                               static_cast<unsigned char>(safe[i + 1]) <= 0x9F;
        shown += c1Control ? '?' : safe[i];
        if (c1Control) ++i;
    }
    return shown;
}

std::string EntryNames::conversionFailure() const {
    return "name does not convert from " + encoding_;
}
