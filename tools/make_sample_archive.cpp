// Writes the sample archive of the quick start: nested folders, stored and
// compressed entries, and enough entries to fill more than one page. It packs
// them with the same writer as `kdat create`.
//   make-sample-archive FOLDER   writes FOLDER/korvelin-sample.dat
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_writer.h"
#include "tools/sample_noise.h"

namespace {

// packSample passes the negation of compressed to ArchiveWriter::add as its fourth argument.
struct SampleEntry {
    std::string name;
    std::string content;
    bool compressed;
};

// Text compresses well, as the game's scripts and tables do.
std::string textContent(const std::string& topic, int lines) {
    std::string text;
    for (int line = 1; line <= lines; ++line)
        text += topic + " line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
    return text;
}

// The list holds 28 entries under nested backslash-separated folders; for example door sizes run
// from 300 to 2400 bytes, each with its own seed, and empty.txt adds a zero-length stored entry.
std::vector<SampleEntry> sampleEntries() {
    std::vector<SampleEntry> entries;
    entries.push_back({"readme.txt", textContent("readme", 12), true});
    for (int i = 1; i <= 8; ++i)
        entries.push_back({"sounds\\doors\\door0" + std::to_string(i) + ".wav", sampleNoise(300 * i, i), false});
    for (int i = 1; i <= 6; ++i)
        entries.push_back({"sounds\\ambient\\wind" + std::to_string(i) + ".wav", sampleNoise(1000 + i, 100 + i), false});
    for (int i = 1; i <= 6; ++i)
        entries.push_back({"scripts\\level" + std::to_string(i) + ".txt", textContent("level", 40 * i), true});
    entries.push_back({"models\\props\\crate.bin", sampleNoise(2048, 7), false});
    entries.push_back({"models\\props\\barrel.bin", sampleNoise(4096, 8), false});
    entries.push_back({"models\\characters\\hero\\hero.mdl", textContent("hero", 200), true});
    // A run of 65536 identical bytes marked compressed gives an entry whose packed size is far
    // below its length.
    entries.push_back({"textures\\walls\\brick.tga", std::string(65536, '\x40'), true});
    entries.push_back({"textures\\walls\\stone.tga", sampleNoise(5000, 9), false});
    entries.push_back({"config\\keys.ini", textContent("keys", 3), true});
    entries.push_back({"empty.txt", "", false});
    return entries;
}

// The whole archive is small: it is built in memory and written in one go.
class MemorySink : public ArchiveSink {
public:
    // Growing the string to offset plus length before replacing lets writes arrive in any order,
    // overlap or land past the current end, with any gap filled by zero bytes.
    bool writeAt(std::uint64_t offset, const unsigned char* bytes, std::size_t length) override {
        const std::size_t end = static_cast<std::size_t>(offset) + length;
        if (bytes_.size() < end) bytes_.resize(end);
        bytes_.replace(static_cast<std::size_t>(offset), length, reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    // What lies past the archive's final length is a stored payload's first
    // attempt, written over since.
    std::string archive(std::uint64_t length) const { return bytes_.substr(0, static_cast<std::size_t>(length)); }

private:
    std::string bytes_;
};

class TextSource : public PayloadSource {
public:
    explicit TextSource(const std::string& bytes) : bytes_(bytes) {}
    // copy takes up to capacity bytes from position_ on; a return of 0 means the content is used
    // up.
    std::int64_t read(unsigned char* into, std::size_t capacity) override {
        const std::size_t count = bytes_.copy(reinterpret_cast<char*>(into), capacity, position_);
        position_ += count;
        return static_cast<std::int64_t>(count);
    }
    // Setting position_ back to 0 lets the writer read the same content a second time.
    bool rewind() override {
        position_ = 0;
        return true;
    }

private:
    // Only a reference is held, so the string must outlive the source; in packSample each entry
    // lives for its whole loop iteration.
    const std::string& bytes_;
    std::size_t position_ = 0;
};

bool packSample(std::string& archive) {
    MemorySink sink;
    ArchiveWriter writer(sink, PackSettings{});
    // The range-for keeps the vector returned by sampleEntries alive until the loop ends.
    for (const SampleEntry& entry : sampleEntries()) {
        TextSource source(entry.content);
        // Any outcome but done abandons the whole archive.
        if (writer.add(entry.name, source, entry.content.size(), !entry.compressed) != PackOutcome::done) return false;
    }
    if (writer.finish() != PackOutcome::done) return false;
    // The sink may hold bytes beyond writer.length(), so the copy is cut to that length.
    archive = sink.archive(writer.length());
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is read after close, so a failure while flushing also counts as a failed
    // write.
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argumentCount, char** arguments) {
    if (argumentCount != 2) {
        std::fprintf(stderr, "usage: make-sample-archive FOLDER\n");
        // A wrong argument count exits with 2; the failures further down exit with 1.
        return 2;
    }
    const std::string folder = arguments[1];
    std::error_code error;
    // With an error_code, create_directories reports failure instead of throwing, and a folder
    // that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make-sample-archive: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    std::string archive;
    if (!packSample(archive)) {
        std::fprintf(stderr, "make-sample-archive: cannot pack the sample\n");
        return 1;
    }
    const std::string path = folder + "/korvelin-sample.dat";
    if (!writeWholeFile(path, archive)) {
        std::fprintf(stderr, "make-sample-archive: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
