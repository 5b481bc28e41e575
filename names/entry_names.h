// Entry names as kdat shows and uses them: converted to UTF-8 from the code
// page given with --name-encoding, or their bytes as they stand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/name_encoding.h"
#include "platform/name_form.h"

// An entry's name as text, and whether it converted.
struct DecodedName {
    std::string text;  // converted, or the bytes as they stand when they did not convert
    bool converted = true;
};

class EntryNames {
public:
    // No conversion: names are their bytes.
    EntryNames() = default;
    // Null when the host knows no encoding of that name.
    static std::optional<EntryNames> convertingFrom(const std::string& encoding);

    bool converts() const { return converter_ != nullptr; }
    const std::string& encoding() const { return encoding_; }
    // How output paths built from decoded names are to be read by the host.
    platform::NameForm form() const;

    // The name as text: converted, or the bytes as they are when no
    // encoding was given or they do not convert.
    DecodedName read(std::string_view bytes) const;

    // `text` (a decoded name) fit to print on a terminal: control characters as '?'.
    std::string shown(std::string_view text) const;

    // The reason given for a name that does not convert.
    std::string conversionFailure() const;

private:
    std::string encoding_;
    platform::NameConverterHandle converter_;
};
