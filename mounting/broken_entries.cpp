/*
 * Maps entry indexes to the reason a read found them broken, under one mutex. emplace keeps the
 * first reason, and reasonFor returns a copy.
 */
#include "mounting/broken_entries.h"

void BrokenEntries::remember(std::int32_t index, const std::string& reason) {
    const std::lock_guard<std::mutex> lock(mutex_);
    reasons_.emplace(index, reason);
}

std::optional<std::string> BrokenEntries::reasonFor(std::int32_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const auto found = reasons_.find(index); found != reasons_.end()) return found->second;
    return std::nullopt;
}
