// Any small archive and any small tree described by the input, the archive
// brought up to date with kdat update and read back through the core:
// either every file of the tree is the entry under its name, with its
// bytes, every other entry is kept as it was (record and payload, the
// offset aside) or, with --delete, gone, and the header's spare field
// stays; or the update was refused with a reason and the archive is as it
// was, with nothing left beside it.
//
// The input: a settings byte (the level in its low bits, then --delete,
// then whether names with an 'a' are stored), the archive's length in two
// bytes (little-endian) and its bytes, then records of [name length][name]
// [content length][content][repeat] as for the create target.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/open_archive.h"
#include "reading/entry_payload.h"
#include "reading/entry_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_trees.h"
#include "kdat/commands.h"
#include "names/entry_names.h"
#include "names/name_glob.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

using fuzz::Files;
using fuzz::InputReader;

std::string entryBytes(LoadedArchive& archive, const DirectoryEntry& entry) {
    std::string bytes;
    const EntryRead read = streamEntry(archive.archiveStream, entry, [&bytes](const unsigned char* chunk, std::size_t length) {
        bytes.append(reinterpret_cast<const char*>(chunk), length);
        return true;
    });
    if (read.verdict != ReadVerdict::sound) fuzz::fail("an updated entry does not read back: " + std::string(entryName(entry)));
    return bytes;
}

std::string rawPayload(const LoadedArchive& archive, const DirectoryEntry& entry) {
    std::string bytes(static_cast<std::size_t>(payloadLength(entry)), '\0');
    if (!bytes.empty() && !readArchiveBytes(archive.archiveStream, entry.offset, bytes.data(), bytes.size()))
        fuzz::fail("a kept payload cannot be read: " + std::string(entryName(entry)));
    return bytes;
}

// The entries no file names, in directory order.
std::vector<const DirectoryEntry*> unnamedEntries(const LoadedArchive& archive, const Files& files) {
    std::map<std::string, bool> named;
    for (const auto& [name, bytes] : files) named[entryNameKey(name)] = true;
    std::vector<const DirectoryEntry*> unnamed;
    for (std::int32_t i = 0; i < archive.entryCount; ++i)
        if (!named.contains(entryNameKey(entryName(archive.entries[i])))) unnamed.push_back(&archive.entries[i]);
    return unnamed;
}

bool sameRecordButOffset(DirectoryEntry one, DirectoryEntry other) {
    one.offset = other.offset = 0;
    return std::memcmp(&one, &other, sizeof one) == 0;
}

void checkUpdated(const std::string& oldPath, const std::string& newPath, const Files& files, bool deleting) {
    LoadedArchive before, after;
    if (openArchive(before, oldPath.c_str()) != ArchiveOpening::opened) fuzz::fail("an archive that did not open was updated");
    if (openArchive(after, newPath.c_str()) != ArchiveOpening::opened) fuzz::fail("the updated archive does not open");
    if (std::memcmp(before.header->unused, after.header->unused, sizeof before.header->unused) != 0)
        fuzz::fail("the header's spare field changed");
    std::map<std::string, std::string> content;
    for (const auto& [name, bytes] : files) content[entryNameKey(name)] = bytes;
    for (std::int32_t i = 0; i < after.entryCount; ++i) {
        const auto file = content.find(entryNameKey(entryName(after.entries[i])));
        if (file != content.end() && entryBytes(after, after.entries[i]) != file->second)
            fuzz::fail("an entry is not its file: " + std::string(entryName(after.entries[i])));
    }
    const auto keptBefore = unnamedEntries(before, files);
    const auto keptAfter = unnamedEntries(after, files);
    if (deleting ? !keptAfter.empty() : keptAfter.size() != keptBefore.size())
        fuzz::fail("the entries no file names were not kept, or not deleted");
    for (std::size_t k = 0; k < keptAfter.size(); ++k) {
        if (!sameRecordButOffset(*keptBefore[k], *keptAfter[k])) fuzz::fail("a kept record changed");
        if (rawPayload(before, *keptBefore[k]) != rawPayload(after, *keptAfter[k])) fuzz::fail("a kept payload changed");
    }
    releaseArchive(before);
    releaseArchive(after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = fuzz::processFolder() / "update";
    fuzz::makeEmptyFolder(folder);
    const fs::path top = folder / "src";
    fs::create_directories(top);
    InputReader input(data, size);
    Invocation invocation;
    invocation.command = CommandName::update;
    const unsigned settings = input.byte();
    invocation.level = static_cast<int>(settings % 16 % 10);
    invocation.deleteUnnamed = (settings & 0x10) != 0;
    if (settings & 0x20) invocation.storeGlobs = {"**/*a*"};
    invocation.threads = 2;
    const unsigned archiveLength = input.byte() | input.byte() << 8;
    const std::string archiveBytes = input.bytes(archiveLength);
    for (int record = 0; record < 16 && !input.atEnd(); ++record) fuzz::writeRecord(input, top);

    const std::string archivePath = (folder / "game.dat").string();
    const std::string oldPath = (fuzz::processFolder() / "old.dat").string();
    fixture::writeFile(archivePath, archiveBytes);
    fixture::writeFile(oldPath, archiveBytes);
    invocation.archives = {archivePath};
    invocation.paths = {top.string()};
    char* errors = nullptr;
    std::size_t errorsLength = 0;
    CommandStreams streams{std::fopen("/dev/null", "w"), open_memstream(&errors, &errorsLength)};
    Reporter reporter(streams);
    static const EntryNames asTheyAre;
    const ExitStatus status = updateArchive(invocation, asTheyAre, streams, reporter);
    std::fclose(streams.out);
    std::fclose(streams.err);
    const std::string errorText(errors, errorsLength);
    std::free(errors);
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename() != "src" && item.path().filename() != "game.dat")
            fuzz::fail("an update left " + item.path().string());
    if (status == ExitStatus::success) {
        checkUpdated(oldPath, archivePath, fuzz::filesBelow(top), invocation.deleteUnnamed);
    } else {
        if (errorText.find("kdat: ") != 0) fuzz::fail("a refusal without a reason");
        if (fixture::readFile(archivePath) != archiveBytes) fuzz::fail("a refused update changed the archive");
    }
    return 0;
}
