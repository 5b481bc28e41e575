// JSON as kdat writes it: compact, in the order the keys were set, and
// never failing on text that is not UTF-8 (an archive's path may hold any
// bytes), which comes out with U+FFFD in place of each bad byte.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "names/utf8_text.h"

using Json = nlohmann::ordered_json;

inline std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// An entry's name as every command's JSON gives it: "name" always, as UTF-8,
// and "nameBytes" in hexadecimal too when the name is not UTF-8.
inline void setEntryName(Json& record, const std::string& name) {
    if (isValidUtf8(name)) {
        record["name"] = name;
    } else {
        record["name"] = withInvalidUtf8Replaced(name);
        record["nameBytes"] = hexadecimalBytes(name);
    }
}
