// kdat-lower-bound [-j N] ARCHIVE OUTPUT-FOLDER
//
// The least work that extracts a DAT archive in kdat-extract's model: each
// entry read whole with one positioned read, inflated with one call of the
// same inflater, written with one write; its folders created. Nothing else:
// no listing, no progress lines, no name checks, no current folder. The
// benchmark measures kdat-extract against it. It trusts its archive and stops
// with status 1 at the first failure.
//
// On one thread by default. With -j N (N >= 2), the payloads come from the
// programs' own read-ahead on N threads, and the main thread only makes the
// folders and writes the files: the bound for extraction on N cores.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/open_archive.h"
#include "reading/read_ahead.h"
#include "reading/whole_inflate.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "kdat-lower-bound: %s %s: %s\n", what, detail.c_str(), std::strerror(errno));
    std::exit(1);
}

// A buffer that only grows, so an entry costs no allocation once a larger one came.
class Buffer {
public:
    unsigned char* atLeast(std::size_t length) {
        if (length > capacity_) {
            bytes_.reset(new unsigned char[length]);
            capacity_ = length;
        }
        return bytes_.get();
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t capacity_ = 0;
};

// Creates the folders of `path` (a/b/c), each only if missing.
void makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/'); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) fail("cannot make", prefix);
        if (slash == std::string::npos) return;
    }
}

void writeFile(const std::string& path, const unsigned char* bytes, std::size_t length) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("cannot open", path);
    while (length > 0) {
        const ssize_t put = write(fd, bytes, length);
        if (put <= 0) fail("cannot write", path);
        bytes += put;
        length -= static_cast<std::size_t>(put);
    }
    if (close(fd) != 0) fail("cannot close", path);
}

std::string pathOf(const DirectoryEntry& entry) {
    std::string name(entryName(entry));
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

void makeFoldersOf(const std::string& name, std::string& lastFolder) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    if (!folder.empty() && folder != lastFolder) makeFolders(folder);
    lastFolder = folder;
}

LoadedArchive openedArchive(const char* archivePath, const char* outputFolder) {
    LoadedArchive archive;
    if (openArchive(archive, archivePath) != ArchiveOpening::opened) fail("cannot open", archivePath);
    if (chdir(outputFolder) != 0) fail("cannot enter", outputFolder);
    return archive;
}

void readAt(const LoadedArchive& archive, void* buffer, std::uint32_t length, std::uint32_t offset) {
    if (!readArchiveBytes(archive.archiveStream, offset, buffer, length)) fail("cannot read", "the archive");
}

int extractOnOneThread(const char* archivePath, const char* outputFolder) {
    LoadedArchive archive = openedArchive(archivePath, outputFolder);
    Buffer packed;
    Buffer inflated;
    std::string lastFolder;
    for (std::int32_t n = 0; n < archive.entryCount; ++n) {
        const DirectoryEntry& entry = archive.entries[n];
        const std::string name = pathOf(entry);
        makeFoldersOf(name, lastFolder);
        if (entry.packedSize == 0) {
            unsigned char* bytes = inflated.atLeast(entry.size);
            readAt(archive, bytes, entry.size, entry.offset);
            writeFile(name, bytes, entry.size);
            continue;
        }
        unsigned char* stream = packed.atLeast(entry.packedSize);
        readAt(archive, stream, entry.packedSize, entry.offset);
        unsigned char* bytes = inflated.atLeast(entry.size);
        std::uint32_t length = 0;
        if (inflateWhole(bytes, entry.size, stream, entry.packedSize, length) != InflateOutcome::inflated) {
            errno = EINVAL;
            fail("cannot inflate", name);
        }
        writeFile(name, bytes, length);
    }
    releaseArchive(archive);
    return 0;
}

int extractReadingAhead(const char* archivePath, const char* outputFolder, unsigned threads) {
    LoadedArchive archive = openedArchive(archivePath, outputFolder);
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), everyEntry(archive.entryCount),
                    ReadAheadLimits{threads});
    std::string lastFolder;
    for (std::int32_t n = 0; n < archive.entryCount; ++n) {
        const DirectoryEntry& entry = archive.entries[n];
        const std::string name = pathOf(entry);
        makeFoldersOf(name, lastFolder);
        EntryPayload payload;
        if (ahead.take(n, entry, payload) != PayloadOutcome::ready) {
            errno = EINVAL;
            fail("cannot read", name);
        }
        writeFile(name, payload.bytes.get(), payload.length);
    }
    ahead.stop();
    releaseArchive(archive);
    return 0;
}

}  // namespace

int main(int argumentCount, char** arguments) {
    unsigned threads = 1;
    if (argumentCount == 5 && std::strcmp(arguments[1], "-j") == 0) {
        threads = static_cast<unsigned>(std::strtoul(arguments[2], nullptr, 10));
        arguments += 2;
        argumentCount -= 2;
    }
    if (argumentCount != 3 || threads == 0) {
        std::fprintf(stderr, "usage: kdat-lower-bound [-j N] ARCHIVE OUTPUT-FOLDER\n");
        return 2;
    }
    if (threads > 1) return extractReadingAhead(arguments[1], arguments[2], threads);
    return extractOnOneThread(arguments[1], arguments[2]);
}
