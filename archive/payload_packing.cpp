#include "archive/payload_packing.h"

#include <utility>

#include "archive/deflater.h"

namespace {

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

// One deflate state for every file this packer packs.
PayloadPacker::PayloadPacker(int level) : level_(level), deflater_(std::make_unique<Deflater>(level)) {}

PayloadPacker::~PayloadPacker() = default;

PackOutcome PayloadPacker::pack(PayloadSource& source, std::uint64_t size, bool store, PackedPayload& packed) {
    packed = PackedPayload{};
    if (size > kLargestFile) return PackOutcome::notPackable;
    std::vector<unsigned char> input;
    const PackOutcome read = readWhole(source, size, input);
    if (read != PackOutcome::done) return read;
    packed.size = static_cast<std::uint32_t>(size);
    if (worthDeflating(size, store, level_)) {
        PackOutcome outcome = PackOutcome::done;
        if (deflated(input, packed, outcome) || outcome != PackOutcome::done) return outcome;
    }
    packed.bytes = std::move(input);
    return PackOutcome::done;
}

// Deflates the whole file in one call, into room for the longest stream
// worth keeping: a stream that does not fit saves nothing, and the file is
// stored. zlib gives the same stream whether its input comes at once or in
// pieces.
bool PayloadPacker::deflated(const std::vector<unsigned char>& input, PackedPayload& packed, PackOutcome& outcome) {
    if (!deflater_->startFile()) {
        outcome = PackOutcome::badLevel;
        return false;
    }
    std::vector<unsigned char> output(static_cast<std::size_t>(longestStreamKept(input.size())));
    deflater_->give(input.data(), input.size());
    const Deflater::Output stream = deflater_->deflateInto(output.data(), output.size(), true);
    if (!stream.ended) return false;
    output.resize(stream.produced);
    packed.packedSize = static_cast<std::uint32_t>(output.size());
    packed.bytes = std::move(output);
    return true;
}
