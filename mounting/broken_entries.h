// The entries found broken, and why: a fault met once stays with its entry,
// though a later read would start past it and not meet it again.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class BrokenEntries {
public:
    void remember(std::int32_t index, const std::string& reason);
    std::optional<std::string> reasonFor(std::int32_t index) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::int32_t, std::string> reasons_;
};
