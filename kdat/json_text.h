// JSON as kdat writes it: compact, in the order the keys were set, and
// never failing on text that is not UTF-8 (an archive's path may hold any
// bytes), which comes out with U+FFFD in place of each bad byte.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

inline std::string jsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}
