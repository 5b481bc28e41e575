// An entry's bytes whose reads move the progress line along, so that it
// moves within a large entry too.
#pragma once

#include <algorithm>
#include <cstdint>

#include "archive/archive_writer.h"
#include "kdat/progress_line.h"

class ProgressPayload : public PayloadSource {
public:
    // `entriesDone` and `bytesDone` are the line's counts before this
    // payload; `size` is its length.
    ProgressPayload(PayloadSource& payload, ProgressLine& progress, std::uint64_t entriesDone, std::uint64_t bytesDone,
                    std::uint64_t size)
        : payload_(payload), progress_(progress), entriesDone_(entriesDone), bytesDone_(bytesDone), size_(size) {}
    std::int64_t read(unsigned char* into, std::size_t capacity) override {
        const std::int64_t count = payload_.read(into, capacity);
        if (count > 0) readSoFar_ += static_cast<std::uint64_t>(count);
        progress_.update(entriesDone_, bytesDone_ + std::min(readSoFar_, size_));
        return count;
    }
    bool rewind() override { return payload_.rewind(); }

private:
    PayloadSource& payload_;
    ProgressLine& progress_;
    std::uint64_t entriesDone_;
    std::uint64_t bytesDone_;
    std::uint64_t size_;
    std::uint64_t readSoFar_ = 0;  // read twice when a file is stored after all: the line never goes past its size
};
