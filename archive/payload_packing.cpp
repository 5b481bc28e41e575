#include "archive/payload_packing.h"

#include <zlib.h>

#include <algorithm>

namespace {

// As the archive writer's: no zlib stream of 8 bytes or fewer saves a byte.
constexpr std::uint64_t kShortestStream = 8;

// Reads the whole file, then one byte more to be sure it ends there.
PackOutcome readWhole(PayloadSource& source, std::uint64_t size, std::vector<unsigned char>& input) {
    input.resize(static_cast<std::size_t>(size));
    std::size_t readSoFar = 0;
    while (readSoFar < input.size()) {
        const std::int64_t count = source.read(input.data() + readSoFar, input.size() - readSoFar);
        if (count < 0) return PackOutcome::readFailed;
        if (count == 0) return PackOutcome::changed;
        readSoFar += static_cast<std::size_t>(count);
    }
    unsigned char probe = 0;
    const std::int64_t count = source.read(&probe, 1);
    return count < 0 ? PackOutcome::readFailed : count > 0 ? PackOutcome::changed : PackOutcome::done;
}

}  // namespace

// One deflate state for every file this packer packs: setting one up costs
// more than a small file takes to deflate.
struct PayloadPacker::Deflater {
    z_stream stream{};
    bool ready = false;
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
};

PayloadPacker::PayloadPacker(int level) : level_(level), deflater_(std::make_unique<Deflater>()) {}

PayloadPacker::~PayloadPacker() = default;

PackOutcome PayloadPacker::pack(PayloadSource& source, std::uint64_t size, bool store, PackedPayload& packed) {
    packed = PackedPayload{};
    if (size > kLargestFile) return PackOutcome::notPackable;
    std::vector<unsigned char> input;
    const PackOutcome read = readWhole(source, size, input);
    if (read != PackOutcome::done) return read;
    packed.size = static_cast<std::uint32_t>(size);
    if (!store && level_ != 0 && size > kShortestStream) {
        PackOutcome outcome = PackOutcome::done;
        if (deflated(input, packed, outcome) || outcome != PackOutcome::done) return outcome;
    }
    packed.bytes = std::move(input);
    return PackOutcome::done;
}

// Deflates the whole file in one call, into room for one byte less than the
// file: a stream that does not fit saves nothing, and the file is stored.
// zlib gives the same stream whether its input comes at once or in pieces.
bool PayloadPacker::deflated(const std::vector<unsigned char>& input, PackedPayload& packed, PackOutcome& outcome) {
    z_stream& stream = deflater_->stream;
    if (!deflater_->ready) {
        if (deflateInit(&stream, level_) != Z_OK) {
            outcome = PackOutcome::badLevel;
            return false;
        }
        deflater_->ready = true;
    } else {
        deflateReset(&stream);
    }
    std::vector<unsigned char> output(input.size() - 1);
    stream.next_in = const_cast<unsigned char*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
    output.resize(output.size() - stream.avail_out);
    packed.packedSize = static_cast<std::uint32_t>(output.size());
    packed.bytes = std::move(output);
    return true;
}
