/*
 * Turns input records into files below a folder, then reads that tree back as a map from names
 * with '\' separators to bytes, so a target can compare an archive with the tree it packed.
 */
#include "fuzz/fuzz_trees.h"

#include <cstdio>
#include <system_error>

#include "tests/support/test_files.h"

namespace fuzz {

namespace fs = std::filesystem;

void writeRecord(InputReader& input, const fs::path& top) {
    const std::string name = input.bytes(input.byte());
    const std::string content = input.bytes(input.byte());
    const unsigned repeat = input.byte() % 64;
    fs::path path = top;
    std::size_t start = 0;
    // The loop runs until start passes size, so the part after the last '/' is checked too: "a/b"
    // gives "a" (end 1), then "b" (end 3). A trailing '/' or "//" gives an empty part, which drops
    // the record.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string::npos || component.size() > 200)
            return;
        path /= component;
        start = end + 1;
    }
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // A name already written, or a file where a folder is needed, drops the record.
    if (error || fs::exists(path, error)) return;
    std::string bytes;
    // The content is written repeat + 1 times: repeat 2 on "ab" gives "ababab".
    for (unsigned i = 0; i <= repeat; ++i) bytes += content;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

Files filesBelow(const fs::path& top) {
    Files files;
    for (const auto& item : fs::recursive_directory_iterator(top)) {
        if (!item.is_regular_file()) continue;
        std::string name = item.path().lexically_relative(top).string();
        for (char& c : name)
            if (c == '/') c = '\\';
        files[name] = fixture::readFile(item.path().string());
    }
    return files;
}

}  // namespace fuzz
