/*
 * Joins 1-based entry numbers: indices {0, 2, 6} give "#1, #3 and #7", one index gives "#1", and
 * none gives an empty string.
 */
#include "names/entry_numbers.h"

std::string entryNumberList(const std::vector<std::int32_t>& indices) {
    std::string text;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) text += i + 1 == indices.size() ? " and " : ", ";
        text.append("#").append(std::to_string(indices[i] + 1));
    }
    return text;
}
