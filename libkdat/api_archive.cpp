// The C API's archive: opening and closing it, its entries' facts and
// names, and finding an entry by name.
#include <memory>

#include "archive/open_archive.h"
#include "libkdat/api_errors.h"
#include "libkdat/archive_handle.h"
#include "names/entry_lookup.h"
#include "names/name_glob.h"
#include "names/utf8_text.h"
#include "platform/name_encoding.h"

namespace {

// All three ways a file turns out not to be a DAT archive share KDAT_ERROR_NOT_ARCHIVE; `opened`
// breaks out of the switch to KDAT_OK.
int openingStatus(ArchiveOpening opening) {
    switch (opening) {
    case ArchiveOpening::opened: break;
    case ArchiveOpening::cannotOpen: return KDAT_ERROR_CANNOT_OPEN;
    case ArchiveOpening::emptyFile:
    case ArchiveOpening::shorterThanHeader:
    case ArchiveOpening::notDatFile: return KDAT_ERROR_NOT_ARCHIVE;
    case ArchiveOpening::incomplete: return KDAT_ERROR_INCOMPLETE;
    case ArchiveOpening::notEnoughMemory: return KDAT_ERROR_NO_MEMORY;
    }
    return KDAT_OK;
}

// The name's text: converted from the archive's code page when one was
// given, else its bytes, which are its UTF-8 name where the host reads
// names in a code page (Windows) and converts them, or where they are
// valid UTF-8 already.
NameInBlock addName(kdat_archive& archive, std::string_view bytes) {
    // The name starts where the block currently ends, and the NUL appended below closes it, so
    // every name lies back to back in nameBlock at its recorded offset.
    NameInBlock name{static_cast<std::uint32_t>(archive.nameBlock.size())};
    DecodedName decoded = archive.names.read(bytes);
    name.converted = decoded.converted;
    // Only when converting is `utf8` set from whether the code-page conversion worked; otherwise
    // the native UTF-8 form replaces the text, or the raw bytes count as UTF-8 only if they are
    // valid.
    if (archive.names.converts()) {
        name.utf8 = decoded.converted;
    } else if (std::optional<std::string> native = platform::nativeNameAsUtf8(bytes)) {
        decoded.text = std::move(*native);
    } else {
        name.utf8 = isValidUtf8(bytes);
    }
    // The length excludes the NUL that follows the name in the block.
    name.length = static_cast<std::uint32_t>(decoded.text.size());
    archive.nameBlock += decoded.text;
    archive.nameBlock += '\0';
    return name;
}

void readNames(kdat_archive& archive) {
    const std::size_t count = static_cast<std::size_t>(archive.loaded.entryCount);
    archive.nameTexts.reserve(count);
    // Reserves 32 bytes per name up front; longer names just make the string grow.
    archive.nameBlock.reserve(count * 32);
    for (std::size_t i = 0; i < count; ++i)
        archive.nameTexts.push_back(addName(archive, entryName(archive.loaded.entries[i])));
}

// Each entry by the key kdat cat compares names by; a later entry takes
// the key from an earlier one, as cat takes the last of a name.
void makeIndex(kdat_archive& archive) {
    archive.index.reserve(archive.nameTexts.size());
    for (std::int32_t i = 0; i < archive.loaded.entryCount; ++i) {
        // Entries whose names did not convert are left out of the index. A later entry overwrites
        // an earlier one with the same key: if entries 3 and 9 share a key, the lookup gives 9.
        if (!archive.nameTexts[static_cast<std::size_t>(i)].converted) continue;
        archive.index[entryNameKey(archive.text(i))] = i;
    }
}

int openInto(kdat_archive& archive, const char* encoding, kdat_error* error) {
    // An unknown encoding fails with KDAT_ERROR_ARGUMENT before the file is opened. Names are read
    // only after opening succeeds.
    if (encoding != nullptr) {
        std::optional<EntryNames> names = EntryNames::convertingFrom(encoding);
        if (!names) return failWith(error, KDAT_ERROR_ARGUMENT, std::string("unknown name encoding ") + encoding);
        archive.names = std::move(*names);
    }
    const ArchiveOpening opening = openArchive(archive.loaded, archive.path.c_str());
    if (opening != ArchiveOpening::opened)
        return failWith(error, static_cast<kdat_status>(openingStatus(opening)),
                        archive.path + ": " + archiveOpeningFailure(opening, archive.path));
    readNames(archive);
    return succeed(error);
}

}  // namespace

extern "C" {

KDAT_API const char* kdat_version(void) {
    return KDAT_VERSION;
}

KDAT_API const char* kdat_status_text(int status) {
    return statusText(status);
}

KDAT_API int kdat_open(const char* path, const char* encoding, kdat_archive** archive, kdat_error* error) {
    // `guarded` turns any exception, such as bad_alloc from make_unique, into a returned status.
    return guarded(error, [&] {
        if (path == nullptr || archive == nullptr)
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_open: no path, or nowhere to put the archive");
        *archive = nullptr;
        auto opened = std::make_unique<kdat_archive>();
        opened->path = path;
        const int status = openInto(*opened, encoding, error);
        // Ownership passes to the caller only on success; otherwise the unique_ptr frees the
        // partly opened archive. The caller ends it with kdat_close.
        if (status == KDAT_OK) *archive = opened.release();
        return status;
    });
}

KDAT_API void kdat_close(kdat_archive* archive) {
    delete archive;
}

// A null archive reads as having no entries.
KDAT_API int32_t kdat_entry_count(const kdat_archive* archive) {
    return archive != nullptr ? archive->loaded.entryCount : 0;
}

KDAT_API int kdat_entry_at(const kdat_archive* archive, int32_t index, kdat_entry* entry, kdat_error* error) {
    if (archive == nullptr || entry == nullptr)
        return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_entry_at: no archive, or nowhere to put the entry");
    if (!archive->holds(index))
        return failWith(error, KDAT_ERROR_ARGUMENT, archive->path + ": no entry #" + std::to_string(int64_t{index} + 1));
    const DirectoryEntry& record = archive->loaded.entries[index];
    const NameInBlock& name = archive->nameTexts[static_cast<std::size_t>(index)];
    entry->number = index + 1;
    entry->name_bytes = record.name;
    entry->name_length = entryNameLength(record);
    // Null when the name's text is not known to be UTF-8, while `name_bytes` always gives the raw
    // bytes; the pointer lies in nameBlock and lasts as long as the archive.
    entry->name = name.utf8 ? archive->nameBlock.data() + name.start : nullptr;
    entry->size = record.size;
    entry->packed_size = record.packedSize;
    entry->offset = record.offset;
    // A nonzero packed size marks an entry as compressed.
    entry->compressed = record.packedSize != 0 ? 1 : 0;
    return succeed(error);
}

KDAT_API int kdat_name_block(const kdat_archive* archive, const char** block, size_t* length, kdat_error* error) {
    if (archive == nullptr || block == nullptr || length == nullptr)
        return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_name_block: no archive, or nowhere to put the block");
    *block = archive->nameBlock.data();
    *length = archive->nameBlock.size();
    return succeed(error);
}

KDAT_API int kdat_find(const kdat_archive* archive, const char* name, int32_t* index, kdat_error* error) {
    return guarded(error, [&] {
        if (archive == nullptr || name == nullptr || index == nullptr)
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_find: no archive, no name, or nowhere to put the index");
        // The const is cast away because the key index is built on the first find; call_once
        // builds it only once even when several threads search at the same time.
        kdat_archive& searched = const_cast<kdat_archive&>(*archive);
        const std::string_view wanted(name);
        // A name that listedEntryIndex accepts for this entry count is taken as an index directly,
        // without a key lookup.
        if (std::optional<std::int32_t> listed = listedEntryIndex(wanted, archive->loaded.entryCount)) {
            *index = *listed;
        } else {
            std::call_once(searched.indexMade, [&searched] { makeIndex(searched); });
            const auto found = searched.index.find(entryNameKey(wanted));
            *index = found != searched.index.end() ? found->second : -1;
        }
        // A key that is not found leaves -1 in *index and returns KDAT_ERROR_NO_ENTRY.
        if (*index < 0) return failWith(error, KDAT_ERROR_NO_ENTRY, archive->path + ": no entry " + std::string(wanted));
        return succeed(error);
    });
}

}  // extern "C"
