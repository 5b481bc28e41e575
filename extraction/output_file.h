// An entry's output file: opened by the entry's name relative to the current
// folder, written whole in one write, and closed.
//
// kdat-extract relies on it to write in place, under the entry's own name,
// and never to empty the archive it reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "platform/output_files.h"

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OutputFile = std::unique_ptr<std::FILE, FileCloser>;

// Creates or empties the file `name` (backslashes separating its folders)
// relative to the current folder. Null when it cannot be opened, or when it
// is the archive itself, which `archive` identifies.
OutputFile openEntryOutput(std::string_view name, const platform::FileIdentity& archive);

// Writes `length` bytes in one write and closes the file. False when the
// write or the close failed (a full disk shows at either).
bool writeAndClose(OutputFile& file, const unsigned char* bytes, std::uint64_t length);
