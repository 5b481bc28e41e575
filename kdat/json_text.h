// JSON as kdat writes it: compact, in the order the keys were set, and
// never failing on text that is not UTF-8 (an archive's path may hold any
// bytes), which comes out with U+FFFD in place of each bad byte.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "names/entry_names.h"
#include "names/utf8_text.h"
#include "platform/name_encoding.h"

using Json = nlohmann::ordered_json;

inline std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An entry's name as every command's JSON gives it: "name" always, as UTF-8,
// and "nameBytes" in hexadecimal too when the name's bytes are not that
// UTF-8. `name` is as `names` read it: on Windows a name not converted is
// in the ANSI code page, as the lines show it and extract names its file.
inline void setEntryName(Json& record, const std::string& name, const EntryNames& names) {
    if (!names.converts()) {
        if (const std::optional<std::string> utf8 = platform::nativeNameAsUtf8(name)) {
            record["name"] = *utf8;
            if (*utf8 != name) record["nameBytes"] = hexadecimalBytes(name);
            return;
        }
    }
    if (isValidUtf8(name)) {
        record["name"] = name;
    } else {
        record["name"] = withInvalidUtf8Replaced(name);
        record["nameBytes"] = hexadecimalBytes(name);
    }
}
