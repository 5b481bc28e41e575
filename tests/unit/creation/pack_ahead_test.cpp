// Files packed ahead on other threads and taken in plan order: whatever the
// threads and limits, a file a worker packed must come out exactly as
// packing it alone gives it, and a file left to the caller must be one it
// can pack itself, each in its turn and once.
#include "creation/pack_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/noise.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kLevel = 6;

// The bound of the cases below: a 64 KiB file read and deflated, and no more.
constexpr std::uint64_t kOneFile = 2 * 65536;

struct Packed {
    PackOutcome outcome;
    bool opened;
    std::string failure;
    std::vector<unsigned char> bytes;
    std::uint32_t size;
    std::uint32_t packedSize;
    bool operator==(const Packed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Packed& packed) {
    return out << "outcome " << static_cast<int>(packed.outcome) << (packed.opened ? "" : ", not opened") << ", "
               << packed.bytes.size() << " bytes, packed size " << packed.packedSize;
}

Packed seen(const PackedFile& packed) {
    return {packed.outcome, packed.opened, packed.failure, packed.payload.bytes, packed.payload.size,
            packed.payload.packedSize};
}

// Empty files, files too short to deflate, files that deflate and files
// that do not, stored ones, files just within and just past the bound and
// far past it; one that is gone by the time it is packed, and one that
// grew after it was planned.
std::vector<PlannedFile> mixedFiles(const fixture::ScratchFolder& folder) {
    const std::size_t lengths[] = {0, 1, 8, 9, 100, 4096, 65536, 65537, 300000, 20000, 50000, 120000, 30000};
    std::vector<PlannedFile> files;
    for (unsigned n = 0; n < 39; ++n) {
        const std::size_t length = lengths[n % std::size(lengths)];
        const std::string content =
            n % 3 == 0 ? fixture::noise(length, n) : std::string(length, static_cast<char>('a' + n % 26));
        const std::string name = "file" + std::to_string(n);
        fixture::writeFile(folder.pathOf(name), content);
        files.push_back({name, name, folder.pathOf(name), name, length, n % 5 == 4});
    }
    files[17].hostPath = folder.pathOf("never-written");
    files[23].size -= 10;
    return files;
}

class PackAheads : public ::testing::Test {
protected:
    void SetUp() override {
        files_ = mixedFiles(folder_);
        PayloadPacker packer(kLevel);
        for (const PlannedFile& file : files_) alone_.push_back(seen(packPlannedFile(file, packer)));
    }

    fixture::ScratchFolder folder_{"pack-ahead"};
    std::vector<PlannedFile> files_;
    std::vector<Packed> alone_;  // each file packed on its own, by position
};

TEST_F(PackAheads, EachFileComesOutInItsTurnAsPackingItAloneGivesIt) {
    const PackAheadLimits cases[] = {
        {2, kOneFile},           // one 64 KiB file ahead at a time, or several small ones
        {3, kOneFile, 2},        // and at most two files, whatever their size
        {4, kOneFile, 1024, 30000},  // files past 30000 bytes streamed by the caller
        {4, 0},                  // nothing but empty files fits
        {1, kOneFile},           // no other thread: every file is the caller's
    };
    std::size_t packedAhead = 0;
    for (const PackAheadLimits& limits : cases) {
        SCOPED_TRACE(testing::Message() << limits.threads << " threads, " << limits.bytes << " bytes, " << limits.files
                                        << " files, largest " << limits.largestFile);
        PackAhead ahead(files_, kLevel, limits);
        PayloadPacker packer(kLevel);
        for (std::size_t position = 0; position < files_.size(); ++position) {
            const PlannedFile& file = files_[position];
            PackedFile packed;
            if (!ahead.take(position, packed)) {
                // The caller's to pack, as the writing thread streams it; the
                // workers go on meanwhile.
                EXPECT_EQ(seen(packPlannedFile(file, packer)), alone_[position]) << position;
                continue;
            }
            ++packedAhead;
            EXPECT_EQ(seen(packed), alone_[position]) << position;
            EXPECT_LE(file.size, limits.largestFile) << position;
            EXPECT_LE(file.size * 2, limits.bytes) << position;
            EXPECT_GE(limits.threads, 2u) << position;
        }
    }
    // Workers pack while the caller packs what they had not begun: with
    // these limits some of them must come back packed.
    EXPECT_GT(packedAhead, 0u);
    EXPECT_FALSE(alone_[17].opened);
    EXPECT_EQ(alone_[23].outcome, PackOutcome::changed);
}

// A position taken out of its turn (ahead of it, or again) is the caller's
// to pack; the turns of the others are kept.
TEST_F(PackAheads, APositionOutOfTurnIsLeftToTheCaller) {
    PackAhead ahead(files_, kLevel, {2, kOneFile});
    PackedFile packed;
    EXPECT_FALSE(ahead.take(1, packed));
    for (std::size_t position = 0; position < files_.size(); ++position) {
        if (ahead.take(position, packed)) {
            EXPECT_EQ(seen(packed), alone_[position]) << position;
        }
        EXPECT_FALSE(ahead.take(position, packed)) << position;
    }
}

}  // namespace
