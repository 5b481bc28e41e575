#include "archive/deflater.h"

namespace {

// The shortest zlib stream, that of no bytes at all, takes 8: a file of 8
// bytes or fewer is never worth deflating.
constexpr std::uint64_t kShortestStream = 8;

}  // namespace

bool worthDeflating(std::uint64_t size, bool store, int level) {
    return !store && level != 0 && size > kShortestStream;
}

std::uint64_t longestStreamKept(std::uint64_t size) {
    return size - 1;
}

Deflater::~Deflater() {
    if (ready_) deflateEnd(&stream_);
}

// deflateReset keeps the input pointers: a file given up on while zlib held
// some of its input unread would begin the next file's stream with it.
bool Deflater::startFile() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    if (ready_) {
        deflateReset(&stream_);
        return true;
    }
    ready_ = deflateInit(&stream_, level_) == Z_OK;
    return ready_;
}

void Deflater::give(const unsigned char* bytes, std::size_t length) {
    stream_.next_in = const_cast<unsigned char*>(bytes);
    stream_.avail_in = static_cast<uInt>(length);
}

Deflater::Output Deflater::deflateInto(unsigned char* room, std::size_t length, bool last) {
    stream_.next_out = room;
    stream_.avail_out = static_cast<uInt>(length);
    const int status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
    return {length - stream_.avail_out, status == Z_STREAM_END};
}
