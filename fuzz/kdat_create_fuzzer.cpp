// Any small tree described by the input, packed with kdat create and read
// back through the core: either every file comes back under its name, with
// its bytes, in bytewise order of the names, or the create was refused with
// a reason and left nothing behind.
//
// The input: a settings byte (the level in its low bits, then whether names
// go to CP932 and whether names with an 'a' are stored), then records of
// [name length][name][content length][content][repeat], where '/' in a name
// separates folders and the content is written `repeat` + 1 times, so that
// some files deflate well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "archive/open_archive.h"
#include "kdat/commands.h"
#include "names/entry_names.h"
#include "reading/entry_reader.h"
#include "names/name_safety.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_trees.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

using fuzz::Files;
using fuzz::InputReader;

// Every file comes back, under its name (converted back from the archive's
// code page when one was given), with its bytes; the entries in bytewise
// order of the names as the archive holds them.
void checkReadBack(const std::string& archivePath, Files files, const EntryNames& names) {
    LoadedArchive archive;
    if (openArchive(archive, archivePath.c_str()) != ArchiveOpening::opened) fuzz::fail("the archive made does not open");
    // Read ahead on two threads, as kdat test and extract read by default.
    ReadAhead ahead(archive.archiveStream, archive.entries.get(), everyEntry(archive.entryCount), ReadAheadLimits{2});
    std::string previous;
    for (std::int32_t i = 0; i < archive.entryCount; ++i) {
        const DirectoryEntry& entry = archive.entries[i];
        const std::string stored(entryName(entry));
        if (i > 0 && !(previous < stored)) fuzz::fail("entries out of bytewise order: " + stored);
        previous = stored;
        if (nameRefusal(stored)) fuzz::fail("an entry the extractor would refuse: " + stored);
        const DecodedName name = names.read(stored);
        const auto file = files.find(name.text);
        if (!name.converted || file == files.end()) fuzz::fail("an entry that is no file of the tree: " + stored);
        EntryPayload payload;
        if (EntryReader(archive.archiveStream, ahead).whole(i, entry, payload).verdict != ReadVerdict::sound)
            fuzz::fail("an entry does not read back: " + stored);
        if (std::string(reinterpret_cast<const char*>(payload.bytes.get()), payload.length) != file->second)
            fuzz::fail("an entry's bytes changed: " + stored);
        files.erase(file);
    }
    if (!files.empty()) fuzz::fail("a file was left out: " + files.begin()->first);
    ahead.stop();
    releaseArchive(archive);
}

void checkNothingLeft(const fs::path& folder, const std::string& errors) {
    if (errors.find("kdat: ") != 0) fuzz::fail("a refusal without a reason");
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename() != "src") fuzz::fail("a refused create left " + item.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = fuzz::processFolder() / "create";
    fuzz::makeEmptyFolder(folder);
    const fs::path top = folder / "src";
    fs::create_directories(top);
    InputReader input(data, size);
    Invocation invocation;
    invocation.command = CommandName::create;
    const unsigned settings = input.byte();
    invocation.level = static_cast<int>(settings % 16 % 10);
    if (settings & 0x10) invocation.nameEncoding = "CP932";
    if (settings & 0x20) invocation.storeGlobs = {"**/*a*"};
    for (int record = 0; record < 16 && !input.atEnd(); ++record) fuzz::writeRecord(input, top);

    const std::string archivePath = (folder / "out.dat").string();
    invocation.archives = {archivePath};
    invocation.paths = {top.string()};
    char* errors = nullptr;
    std::size_t errorsLength = 0;
    CommandStreams streams{std::fopen("/dev/null", "w"), open_memstream(&errors, &errorsLength)};
    Reporter reporter(streams);
    const ExitStatus status = createArchive(invocation, streams, reporter);
    std::fclose(streams.out);
    std::fclose(streams.err);
    const std::string errorText(errors, errorsLength);
    std::free(errors);
    static const std::optional<EntryNames> fromCp932 = EntryNames::convertingFrom("CP932");
    static const EntryNames asTheyAre;
    if (!fromCp932) fuzz::fail("no CP932 converter on this host");
    if (status == ExitStatus::success)
        checkReadBack(archivePath, fuzz::filesBelow(top), invocation.nameEncoding ? *fromCp932 : asTheyAre);
    else checkNothingLeft(folder, errorText);
    return 0;
}
