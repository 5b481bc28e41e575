/*
 * Inflates a whole zlib stream into a reused scratch window, counting the bytes but keeping none
 * of them. It reports whether the stream ended soundly or the inflater ran out of memory.
 */
#include "reading/stream_measure.h"

#include <zlib.h>

#include <memory>

StreamMeasure measureZlibStream(const unsigned char* packed, std::uint32_t packedLength) {
    StreamMeasure measure;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        measure.outOfMemory = true;
        return measure;
    }
    constexpr uInt kWindow = 64 * 1024;
    const auto scratch = std::make_unique<unsigned char[]>(kWindow);
    stream.next_in = const_cast<unsigned char*>(packed);
    stream.avail_in = packedLength;
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = scratch.get();
        stream.avail_out = kWindow;
        result = inflate(&stream, Z_NO_FLUSH);
        measure.inflatedLength += kWindow - stream.avail_out;
        // Out of input with the stream unfinished: it is cut short.
        if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) break;
    }
    // A damaged or cut-short stream leaves both flags false, and inflatedLength counts the bytes
    // up to where it stopped.
    measure.complete = result == Z_STREAM_END;
    measure.outOfMemory = result == Z_MEM_ERROR;
    inflateEnd(&stream);
    return measure;
}
