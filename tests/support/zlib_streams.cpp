/*
 * Builds zlib streams with zlib itself: plain at the default level, with a preset dictionary, or
 * with a rewritten window field.
 */
#include "tests/support/zlib_streams.h"

#include <zlib.h>

#include <stdexcept>

namespace fixture {

std::string compressZlib(const std::string& content) {
    // compressBound leaves room for the worst case; length then shrinks to the bytes actually
    // written.
    uLongf length = compressBound(static_cast<uLong>(content.size()));
    std::string stream(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length,
                  reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    stream.resize(length);
    return stream;
}

std::string compressWithDictionary(const std::string& content, const std::string& dictionary) {
    z_stream deflater = {};
    if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
    deflateSetDictionary(&deflater, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
    std::string stream(deflateBound(&deflater, content.size()), '\0');
    deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    deflater.avail_in = static_cast<uInt>(content.size());
    deflater.next_out = reinterpret_cast<Bytef*>(stream.data());
    deflater.avail_out = static_cast<uInt>(stream.size());
    // A single Z_FINISH call into a buffer sized by deflateBound finishes the stream; any result
    // other than Z_STREAM_END throws, after deflateEnd has freed the state.
    const int result = deflate(&deflater, Z_FINISH);
    stream.resize(deflater.total_out);
    deflateEnd(&deflater);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return stream;
}

// The check bits make the header, read as a 16-bit big-endian number, a multiple of 31.
void setWindowField(unsigned char* header, unsigned field) {
    header[0] = static_cast<unsigned char>(field << 4 | (header[0] & 0x0F));
    // The top three bits of byte 1, the dictionary flag and the level, are kept.
    const unsigned rest = header[0] << 8 | (header[1] & 0xE0);
    // For example, field 8 on 78 9C makes byte 0 88 and rest 0x8880 = 34944, which is 7 over a
    // multiple of 31, so the check is 24 and byte 1 becomes 98; 0x8898 is 31 × 1128.
    header[1] = static_cast<unsigned char>((header[1] & 0xE0) | (31 - rest % 31) % 31);
}

std::string withWindowField(std::string stream, unsigned field) {
    setWindowField(reinterpret_cast<unsigned char*>(stream.data()), field);
    return stream;
}

}  // namespace fixture
