// The library's errors carry the very line kdat prints for the same fault:
// each fault is met by `kdat cat` and by the C API, and the two compared.
#include <string>
#include <vector>

#include "kdat/kdat.h"
#include "tests/e2e/kdat/kdat_fixture.h"

namespace kdat_e2e {
namespace {

struct FaultCase {
    const char* name;
    std::vector<Entry> entries;  // none: no archive is written, and "missing.dat" is read
    Layout layout;
    const char* wanted;          // the entry asked for
};

std::vector<FaultCase> faultCases() {
    Entry corrupt("data\\corrupt.bin", std::string(5000, 'c'), true);
    corrupt.payload = "no zlib stream at all";
    Entry tooLong("long.bin", std::string(5000, 'l'), true);
    tooLong.size = 4000;
    Entry tooShort("short.bin", std::string(5000, 's'), true);
    tooShort.size = 6000;
    Entry pastEnd("far.bin", "far");
    pastEnd.offset = 0xFFFFFF00u;
    return {
        {"missing file", {}, {}, "a.txt"},
        {"not an archive", {{"a.txt", "a"}}, {.magic = "KDAX"}, "a.txt"},
        {"directory past the end", {{"a.txt", "a"}}, {.directoryLength = 144000}, "a.txt"},
        {"no such entry", {{"a.txt", "a"}}, {}, "b.txt"},
        {"corrupt stream", {corrupt}, {}, "data/corrupt.bin"},
        {"too long", {tooLong}, {}, "long.bin"},
        {"too short", {tooShort}, {}, "short.bin"},
        {"past the end", {pastEnd}, {}, "far.bin"},
    };
}

// The API's line for the fault: from opening, finding, or reading whole.
std::string libraryLine(const std::string& path, const char* wanted) {
    kdat_archive* archive = nullptr;
    kdat_error error{};
    std::int32_t index = -1;
    if (kdat_open(path.c_str(), nullptr, &archive, &error) == KDAT_OK &&
        kdat_find(archive, wanted, &index, &error) == KDAT_OK) {
        std::vector<char> buffer(1 << 16);
        std::size_t length = 0;
        kdat_read(archive, index, buffer.data(), buffer.size(), &length, &error);
    }
    kdat_close(archive);
    return error.text;
}

class LibraryTexts : public KdatTest {};

TEST_F(LibraryTexts, AreTheLinesKdatPrints) {
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = pathOf(c.entries.empty() ? "missing.dat" : writeArchive(c.entries, c.layout));
        const RunResult run = kdat({"cat", path, c.wanted});
        ASSERT_NE(run.status, 0);
        const std::vector<std::string> lines = linesOf(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_EQ("kdat: " + libraryLine(path, c.wanted), lines[0]);
    }
}

}  // namespace
}  // namespace kdat_e2e
