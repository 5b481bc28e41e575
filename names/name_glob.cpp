#include "names/name_glob.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ascii_case.h"

// The pattern is first turned into steps, each consuming part of the name,
// and the name is then walked once per step, carrying every name position
// the steps so far can end at. That costs pattern length times name length
// whatever the pattern holds, where trying each '*' in turn would cost time
// exponential in the number of stars.
namespace {

using ByteSet = std::bitset<256>;
using Step = WholeNameGlob::Step;
using StepKind = Step::Kind;

// A step and the number of pattern bytes it was made from.
struct Piece {
    Step step;
    std::size_t length;
};

unsigned char byteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

bool isSeparator(unsigned char byte) { return byte == '/' || byte == '\\'; }

// Only ASCII letters fold: other bytes belong to an unknown code page.
unsigned char foldCase(unsigned char byte) {
    return static_cast<unsigned char>(platform::asciiLower(static_cast<char>(byte)));
}

unsigned char upperCase(unsigned char byte) {
    return static_cast<unsigned char>(platform::asciiUpper(static_cast<char>(byte)));
}

unsigned char comparable(unsigned char byte) { return isSeparator(byte) ? '/' : foldCase(byte); }

ByteSet allBytes() { return ByteSet().set(); }

ByteSet nonSeparators() { return allBytes().reset('/').reset('\\'); }

// Every byte that compares equal to `byte`.
ByteSet bytesLike(unsigned char byte) {
    ByteSet bytes;
    bytes[byte] = true;
    if (isSeparator(byte)) return bytes.set('/').set('\\');
    return bytes.set(foldCase(byte)).set(upperCase(byte));
}

// Only such "**" stands for folders: with a separator or an end of the
// pattern on each side, what it matches can only be whole folders.
bool isWholeComponent(std::string_view pattern, std::size_t begin, std::size_t end) {
    return (begin == 0 || isSeparator(byteAt(pattern, begin - 1))) &&
           (end == pattern.size() || isSeparator(byteAt(pattern, end)));
}

// A run of stars: "**" alone in its component crosses folders, anything else
// is one '*', as more stars in a row could not match more.
Piece starsAt(std::string_view pattern, std::size_t begin) {
    const std::size_t end = std::min(pattern.find_first_not_of('*', begin), pattern.size());
    const std::size_t length = end - begin;
    if (length < 2 || !isWholeComponent(pattern, begin, end)) return {{StepKind::runOfBytes, nonSeparators()}, length};
    // Last, it stands for all that is inside the folder before it, but the
    // separator before it keeps the folder itself out: "a\**" is not "a".
    if (end == pattern.size()) return {{StepKind::runOfBytes, allBytes()}, length};
    // Followed by a separator, that separator closes each folder it matches,
    // so "a\**\x" matches "a\x" with no folder and no doubled separator.
    return {{StepKind::folders, {}}, length + 1};
}

// The ']' closing the set opened at `open`. A set never spans a separator,
// as it never matches one, so a '[' whose ']' lies in a later component is an
// ordinary character, like one with no ']' at all.
std::optional<std::size_t> closingBracket(std::string_view pattern, std::size_t open) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
    if (at < pattern.size() && pattern[at] == ']') ++at;  // first, it is a member: "[]]"
    for (; at < pattern.size() && !isSeparator(byteAt(pattern, at)); ++at) {
        if (pattern[at] == ']') return at;
    }
    return std::nullopt;
}

// The bytes that a set's members name as written, before case folds. A '-'
// first or last is a member itself.
ByteSet membersOf(std::string_view members) {
    ByteSet bytes;
    for (std::size_t at = 0; at < members.size(); ++at) {
        const unsigned first = byteAt(members, at);
        unsigned last = first;
        if (at + 2 < members.size() && members[at + 1] == '-') {
            last = byteAt(members, at + 2);
            at += 2;
        }
        for (unsigned byte = first; byte <= last; ++byte) bytes[byte] = true;
    }
    return bytes;
}

// A byte belongs when it or its other case does, so "[a-c]" takes "B".
ByteSet foldedMembers(const ByteSet& members) {
    ByteSet folds;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (members[byte]) folds[foldCase(static_cast<unsigned char>(byte))] = true;
    }
    ByteSet bytes;
    for (unsigned byte = 0; byte < 256; ++byte) bytes[byte] = folds[foldCase(static_cast<unsigned char>(byte))];
    return bytes;
}

std::optional<Piece> setAt(std::string_view pattern, std::size_t open) {
    const std::optional<std::size_t> close = closingBracket(pattern, open);
    if (!close) return std::nullopt;
    const bool complement = pattern[open + 1] == '!' || pattern[open + 1] == '^';
    const std::size_t first = open + 1 + (complement ? 1 : 0);
    ByteSet bytes = foldedMembers(membersOf(pattern.substr(first, *close - first)));
    if (complement) bytes.flip();
    return Piece{{StepKind::oneByte, bytes & nonSeparators()}, *close + 1 - open};
}

Piece pieceAt(std::string_view pattern, std::size_t at) {
    switch (pattern[at]) {
        case '*':
            return starsAt(pattern, at);
        case '?':
            return {{StepKind::oneByte, nonSeparators()}, 1};
        case '[':
            if (const std::optional<Piece> set = setAt(pattern, at)) return *set;
            break;
        default:
            break;
    }
    return {{StepKind::oneByte, bytesLike(byteAt(pattern, at))}, 1};
}

std::vector<Step> stepsOf(std::string_view pattern) {
    std::vector<Step> steps;
    for (std::size_t at = 0; at < pattern.size();) {
        const Piece piece = pieceAt(pattern, at);
        steps.push_back(piece.step);
        at += piece.length;
    }
    return steps;
}

// ends[j]: the steps so far can match exactly the first j bytes of the name.
// Each step writes the next ends over the buffer of the ones before last, so
// that a name costs two allocations whatever the pattern's length.
using Ends = std::vector<char>;

void afterOneByte(const ByteSet& bytes, const Ends& ends, std::string_view name, Ends& next) {
    next[0] = false;
    for (std::size_t j = 0; j < name.size(); ++j) next[j + 1] = ends[j] && bytes[byteAt(name, j)];
}

void afterRun(const ByteSet& bytes, const Ends& ends, std::string_view name, Ends& next) {
    next = ends;
    for (std::size_t j = 0; j < name.size(); ++j) {
        if (next[j] && bytes[byteAt(name, j)]) next[j + 1] = true;
    }
}

// Folders end just after a separator anywhere past an end reached so far.
void afterFolders(const Ends& ends, std::string_view name, Ends& next) {
    next = ends;
    bool started = false;
    for (std::size_t j = 0; j < name.size(); ++j) {
        started = started || ends[j];
        if (started && isSeparator(byteAt(name, j))) next[j + 1] = true;
    }
}

void after(const Step& step, const Ends& ends, std::string_view name, Ends& next) {
    switch (step.kind) {
        case StepKind::oneByte:
            return afterOneByte(step.bytes, ends, name, next);
        case StepKind::runOfBytes:
            return afterRun(step.bytes, ends, name, next);
        case StepKind::folders:
            return afterFolders(ends, name, next);
    }
}

}  // namespace

WholeNameGlob::WholeNameGlob(std::string_view pattern) : steps_(stepsOf(pattern)) {}

bool WholeNameGlob::matches(std::string_view name) const {
    Ends ends(name.size() + 1, 0);
    Ends next(name.size() + 1, 0);
    ends[0] = true;
    for (const Step& step : steps_) {
        after(step, ends, name, next);
        ends.swap(next);
    }
    return ends[name.size()];
}

bool globMatches(std::string_view pattern, std::string_view name) { return WholeNameGlob(pattern).matches(name); }

bool sameEntryName(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) return false;
    for (std::size_t at = 0; at < left.size(); ++at) {
        if (comparable(byteAt(left, at)) != comparable(byteAt(right, at))) return false;
    }
    return true;
}

std::string entryNameKey(std::string_view name) {
    std::string key(name);
    for (std::size_t at = 0; at < key.size(); ++at) key[at] = static_cast<char>(comparable(byteAt(key, at)));
    return key;
}
