// What the fuzz targets that pack trees share: the input read a field at a
// time, and small trees of files written from it and read back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace fuzz {

using Files = std::map<std::string, std::string>;  // name as the tree spells it, '\' between folders → bytes

class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string bytes(std::size_t count) {
        count = std::min(count, size_ - std::min(at_, size_));
        std::string taken(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return taken;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Writes the file a record [name length][name][content length][content]
// [repeat] describes below `top`, when the host can hold it there: '/' in
// the name separates folders, and the content is written `repeat` + 1 times.
void writeRecord(InputReader& input, const std::filesystem::path& top);

// The regular files below `top`, by their names with '\' between folders.
Files filesBelow(const std::filesystem::path& top);

}  // namespace fuzz
