/*
 * Formats byte counts as `ls -h` does, rounding up so a size is never shown smaller than it is.
 */
#include "kdat/human_size.h"

namespace {

constexpr std::uint64_t kBase = 1024;
constexpr char kUnits[] = "KMGTPE";
constexpr int kLastUnit = 5;

std::string withUnit(std::uint64_t number, int unit) {
    return std::to_string(number) + kUnits[unit];
}

std::string withTenths(std::uint64_t number, std::uint64_t tenths, int unit) {
    return std::to_string(number) + "." + std::to_string(tenths) + kUnits[unit];
}

}  // namespace

std::string humanSize(std::uint64_t bytes) {
    if (bytes < kBase) return std::to_string(bytes);
    int unit = 0;
    std::uint64_t scale = kBase;
    // The scale grows while the quotient is still 1024 or more, stopping at E.
    while (unit < kLastUnit && bytes / scale >= kBase) {
        scale *= kBase;
        ++unit;
    }
    std::uint64_t whole = bytes / scale;
    const std::uint64_t rest = bytes % scale;
    if (whole < 10) {
        // rest < scale <= 2^60, so ten times it and a scale more stay within 64 bits.
        std::uint64_t tenths = (rest * 10 + scale - 1) / scale;
        // Rounding up can reach a whole unit: 9.95K becomes 10, shown then without a decimal.
        if (tenths == 10) {
            ++whole;
            tenths = 0;
        }
        return whole < 10 ? withTenths(whole, tenths, unit) : withUnit(whole, unit);
    }
    // For 10241: whole 10 and rest 1, so it rounds up to "11K".
    if (rest != 0) ++whole;
    // For 1048575: unit 0, whole 1023, rest 1023, rounding to 1024, which is shown as "1.0M"
    // instead.
    if (whole == kBase && unit < kLastUnit) return withTenths(1, 0, unit + 1);
    return withUnit(whole, unit);
}
