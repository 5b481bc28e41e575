// Any bytes as what is typed at the file-number prompt, read answer after
// answer until the input ends. Each read takes the blank lines before an
// answer and the answer's whole line, its end (a line feed or a carriage
// return) included; each number is what
// C's strtoll makes of the line's first characters (at most 15 after the
// white space), clamped to the signed 32-bit range; an ended input takes
// nothing more.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "kdat-extract/number_reader.h"

namespace {

std::int32_t clamped(long long value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::size_t skipWhiteSpace(const std::string& text, std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// Where a read that starts at `at` must stop: past the end of the first line
// that holds something, or at the end of the input.
std::size_t endOfAnswer(const std::string& typed, std::size_t at) {
    const std::size_t lineEnd = typed.find_first_of("\n\r", skipWhiteSpace(typed, at));
    return lineEnd == std::string::npos ? typed.size() : lineEnd + 1;
}

void checkNumber(const std::string& taken, std::int32_t number) {
    const std::string text = taken.substr(skipWhiteSpace(taken, 0), static_cast<std::size_t>(kLongestNumber));
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str()) fuzz::fail("read a number where there is none: " + text);
    if (clamped(value) != number) fuzz::fail("read " + text + " as " + std::to_string(number));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string typed(reinterpret_cast<const char*>(data), size);
    std::FILE* stream = std::tmpfile();
    if (!stream) fuzz::fail("no temporary file");
    std::fwrite(typed.data(), 1, typed.size(), stream);
    std::rewind(stream);

    NumberInput input{stream};
    // Every read before the end takes at least one character, so the input
    // ends before this many reads.
    for (std::size_t read = 0; read <= size + 1; ++read) {
        const long before = std::ftell(stream);
        const std::optional<std::int32_t> number = readNumber(input);
        const long after = std::ftell(stream);
        const auto start = static_cast<std::size_t>(before);
        if (static_cast<std::size_t>(after) != endOfAnswer(typed, start))
            fuzz::fail("a read did not take exactly its line");
        if (number) checkNumber(typed.substr(start, static_cast<std::size_t>(after - before)), *number);
        if (input.ended) {
            const long endedAt = std::ftell(stream);
            if (readNumber(input) || std::ftell(stream) != endedAt) fuzz::fail("an ended input took more");
            break;
        }
    }
    if (!input.ended) fuzz::fail("the input never ended");
    std::fclose(stream);
    return 0;
}
