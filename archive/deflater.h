// Deflating a file's bytes for an archive: the one rule of when a file is
// deflated and when its stream is kept rather than the file stored, and the
// zlib state that deflates it. The archive writer, which deflates a file as
// it reads it, and the packer of whole files both follow them, so that a
// file comes out the same byte for byte whichever packed it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

// Whether a file of `size` bytes is deflated at zlib's `level` at all: not
// when it is to be stored, not at level 0, and not when it is too short for
// any stream to save a byte.
bool worthDeflating(std::uint64_t size, bool store, int level);

// The longest stream kept for a file of `size` bytes: one byte shorter than
// the file. A longer one saves nothing, and the file is stored instead.
std::uint64_t longestStreamKept(std::uint64_t size);

// One deflate state for many files, set up for the first and reset for each
// after it: setting one up costs more than most small files take to deflate.
class Deflater {
public:
    explicit Deflater(int level) : level_(level) {}
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Starts the stream of the next file. False when zlib refused the level
    // (or had no memory for it).
    bool startFile();

    // The input given last is used up.
    bool inputUsedUp() const { return stream_.avail_in == 0; }
    // The next bytes of the file, once the last given are used up.
    void give(const unsigned char* bytes, std::size_t length);

    struct Output {
        std::size_t produced = 0;  // bytes written from the start of the room
        bool ended = false;        // the stream is whole
    };
    // Deflates what was given into `room`, ending the stream when `last`.
    Output deflateInto(unsigned char* room, std::size_t length, bool last);

private:
    int level_;
    z_stream stream_{};
    bool ready_ = false;
};
