// What the C API's tests share: an archive written to a scratch folder and
// opened through the library, and an error record to read its answers from.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kdat/kdat.h"
#include "tests/support/fixture_archive.h"
#include "tests/support/test_files.h"

namespace api {

// An archive opened through kdat_open, closed with the test.
class OpenArchive {
public:
    OpenArchive() = default;
    ~OpenArchive() { kdat_close(archive_); }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    int open(const std::string& path, const char* encoding = nullptr) {
        kdat_close(archive_);
        archive_ = nullptr;
        return kdat_open(path.c_str(), encoding, &archive_, &error);
    }
    kdat_archive* get() const { return archive_; }

    kdat_error error{};

private:
    kdat_archive* archive_ = nullptr;
};

// Writes `entries` as archive.dat in `folder` and returns its path.
inline std::string writeArchive(const fixture::ScratchFolder& folder, const std::vector<fixture::Entry>& entries,
                                const std::string& name = "archive.dat") {
    const std::string path = folder.pathOf(name);
    fixture::writeFile(path, fixture::buildArchive(entries));
    return path;
}

// Every byte of the entry at `index`, read through a reader `chunk` bytes at
// a time; the status of the read that ended it.
struct Streamed {
    std::string bytes;
    int status = KDAT_OK;
    std::string text;
};

inline Streamed streamEntry(kdat_archive* archive, std::int32_t index, std::size_t chunk) {
    Streamed streamed;
    kdat_reader* reader = nullptr;
    kdat_error error{};
    streamed.status = kdat_reader_open(archive, index, &reader, &error);
    std::vector<char> buffer(chunk);
    while (streamed.status == KDAT_OK) {
        std::size_t length = 0;
        streamed.status = kdat_reader_read(reader, buffer.data(), buffer.size(), &length, &error);
        streamed.bytes.append(buffer.data(), length);
        if (streamed.status == KDAT_OK && length == 0) break;
    }
    streamed.text = error.text;
    kdat_reader_close(reader);
    return streamed;
}

}  // namespace api
