// What a zlib stream really holds, found by inflating it into nothing: for
// telling a corrupt stream from one that is longer than its entry says.
//
// kdat relies on it to say why a stream failed; kdat-extract never asks.
#pragma once

#include <cstdint>

struct StreamMeasure {
    bool complete = false;         // the stream ends, its check value verified, within its bytes
    bool outOfMemory = false;      // the inflater could not get its working memory
    std::uint64_t inflatedLength = 0;  // bytes produced, up to where it ended or failed
};

// Inflates the `packedLength` bytes at `packed` a window at a time, keeping
// none of the output.
StreamMeasure measureZlibStream(const unsigned char* packed, std::uint32_t packedLength);
