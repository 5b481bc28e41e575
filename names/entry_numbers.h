// Entries named by their numbers in the directory, as kdat's lines show
// them: "#1", "#1 and #4", "#1, #3 and #7".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 1-based numbers of the entries at the 0-based `indices`, in their order.
std::string entryNumberList(const std::vector<std::int32_t>& indices);
