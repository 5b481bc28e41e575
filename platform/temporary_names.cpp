/*
 * Builds and recognises temporary file names: a leading dot, the final name cut to fit, then a
 * fixed mark, the random value as 16 lower-case hex digits, and the end.
 */
#include "platform/temporary_names.h"

#include <cstdio>

namespace platform {

namespace {

constexpr std::string_view kMark = ".kdat-";
constexpr std::string_view kEnd = ".part";
constexpr std::size_t kHexDigits = 16;
constexpr std::size_t kTailLength = kMark.size() + kHexDigits + kEnd.size();
// What a name may hold on every file system kdat writes to.
constexpr std::size_t kLongestName = 255;
// The tail is 27 bytes, so at most 227 bytes of the final name are kept: 1 + 227 + 27 = 255.
constexpr std::size_t kLongestCarried = kLongestName - 1 - kTailLength;

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string temporaryName(std::string_view finalLeaf, std::uint64_t random) {
    std::size_t carried = finalLeaf.size();
    if (carried > kLongestCarried) {
        carried = kLongestCarried;
        while (carried > 0 && isContinuationByte(finalLeaf[carried])) --carried;
    }
    char tail[kTailLength + 1];
    std::snprintf(tail, sizeof tail, ".kdat-%016llx.part", static_cast<unsigned long long>(random));
    std::string name = ".";
    name.append(finalLeaf.substr(0, carried)).append(tail);
    return name;
}

bool isTemporaryName(std::string_view name) {
    // A 27-byte name such as the older form passes: its leading dot is the mark's own.
    if (name.size() < kTailLength || name.front() != '.' || !name.ends_with(kEnd)) return false;
    const std::string_view tail = name.substr(name.size() - kTailLength);
    if (!tail.starts_with(kMark)) return false;
    for (std::size_t at = kMark.size(); at < kMark.size() + kHexDigits; ++at)
        if (!isLowerHex(tail[at])) return false;
    return true;
}

}  // namespace platform
