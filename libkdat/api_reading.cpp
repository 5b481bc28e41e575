// The C API's reading: an entry whole into the caller's buffer, a reader
// that streams one in chunks, and the check of one entry or of them all,
// with the verdicts and words of kdat cat and kdat test.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "libkdat/api_errors.h"
#include "libkdat/archive_handle.h"
#include "names/name_safety.h"
#include "names/terminal_text.h"
#include "reading/entry_reader.h"

namespace {

// Only sound maps to KDAT_OK; failed and outputStopped both fall through to KDAT_ERROR_CORRUPT.
kdat_status readStatus(ReadVerdict verdict) {
    switch (verdict) {
    case ReadVerdict::sound: return KDAT_OK;
    case ReadVerdict::shortStream: return KDAT_ERROR_SHORT;
    case ReadVerdict::notEnoughMemory: return KDAT_ERROR_NO_MEMORY;
    case ReadVerdict::failed:
    case ReadVerdict::outputStopped: break;
    }
    return KDAT_ERROR_CORRUPT;
}

// On a fault, the error carries the verdict's status and an entry line built from the read's
// reason.
int readOutcome(const kdat_archive& archive, std::int32_t index, const EntryRead& read, kdat_error* error) {
    if (read.verdict == ReadVerdict::sound) return succeed(error);
    return failWith(error, readStatus(read.verdict), archive.entryLine(index, read.reason));
}

// The number shown is 1-based and is widened to 64 bits before adding, so index 2147483647 shows
// as #2147483648 without overflow, and -1 shows as #0.
int noEntry(const kdat_archive* archive, std::int32_t index, const char* call, kdat_error* error) {
    if (archive == nullptr) return failWith(error, KDAT_ERROR_ARGUMENT, std::string(call) + ": no archive");
    return failWith(error, KDAT_ERROR_ARGUMENT, archive->path + ": no entry #" + std::to_string(int64_t{index} + 1));
}

// What kdat test finds wrong with the entry's name, if anything.
std::optional<std::string> nameProblem(const kdat_archive& archive, std::int32_t index) {
    // A name that failed conversion is reported with the conversion failure; only a converted name
    // has its record bytes checked by nameRefusal.
    if (!archive.nameTexts[static_cast<std::size_t>(index)].converted) return archive.names.conversionFailure();
    return nameRefusal(entryName(archive.loaded.entries[index]));
}

// The first problem kdat test finds in the entry: its name, then its payload.
EntryRead entryProblem(const kdat_archive& archive, const EntryReader& reader, std::int32_t index) {
    // A name problem becomes a failed verdict and the payload is not read. Otherwise each chunk is
    // accepted and dropped, so only the read's verdict counts.
    if (std::optional<std::string> problem = nameProblem(archive, index)) return {ReadVerdict::failed, *problem};
    return reader.into(index, archive.loaded.entries[index], [](const unsigned char*, std::size_t) { return true; });
}

}  // namespace

// Bytes of one entry handed out in the caller's lengths: the chunk the
// stream gave last, and how much of it is still to give.
struct kdat_reader {
    // The reader keeps a reference to the archive, so the archive must outlive it until
    // kdat_reader_close.
    kdat_reader(const kdat_archive& archive, std::int32_t index)
        : archive(archive), index(index), chunks(archive.loaded.archiveStream, archive.loaded.entries[index]) {}

    const kdat_archive& archive;
    std::int32_t index;
    EntryChunks chunks;
    // The unread tail of the last chunk given by chunks.next; a pendingLength of 0 means the next
    // copy needs a new chunk.
    const unsigned char* pending = nullptr;
    std::size_t pendingLength = 0;
    // Set by endOf; once true, no further chunk is asked of the stream.
    bool ended = false;
    int endStatus = KDAT_OK;
    std::string endLine;
};

namespace {

// At the stream's end, its verdict: told once, and again at every later read.
int endOf(kdat_reader& reader, kdat_error* error) {
    // The verdict is worked out once from the chunks' result. Later reads repeat the stored status
    // and line without asking the stream again.
    if (!reader.ended) {
        reader.ended = true;
        const EntryRead verdict = streamVerdict(reader.chunks.result(), reader.archive.loaded.entries[reader.index]);
        reader.endStatus = readStatus(verdict.verdict);
        if (reader.endStatus != KDAT_OK) reader.endLine = reader.archive.entryLine(reader.index, verdict.reason);
    }
    if (reader.endStatus == KDAT_OK) return succeed(error);
    return failWith(error, static_cast<kdat_status>(reader.endStatus), reader.endLine);
}

}  // namespace

extern "C" {

KDAT_API int kdat_read(const kdat_archive* archive, int32_t index, void* buffer, size_t capacity, size_t* length,
                       kdat_error* error) {
    return guarded(error, [&] {
        // A null buffer is accepted only with capacity 0, and that passes the size check below
        // only for an empty entry.
        if (length == nullptr || (buffer == nullptr && capacity > 0))
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_read: no buffer, or nowhere to put its length");
        if (archive == nullptr || !archive->holds(index)) return noEntry(archive, index, "kdat_read", error);
        *length = 0;
        const DirectoryEntry& entry = archive->loaded.entries[index];
        // Refused before any byte is read. Example: a 100-byte buffer for a 250-byte entry gives
        // KDAT_ERROR_BUFFER with both sizes in the line, and *length stays 0.
        if (capacity < entry.size)
            return failWith(error, KDAT_ERROR_BUFFER,
                            archive->entryLine(index, "a buffer of " + std::to_string(capacity) +
                                                          " bytes cannot hold its " + std::to_string(entry.size)));
        auto* out = static_cast<unsigned char*>(buffer);
        const EntryRead read = EntryReader(archive->loaded.archiveStream)
                                   .into(index, entry, [out, capacity, length](const unsigned char* bytes, std::size_t n) {
                                       // Each chunk is appended after the bytes already copied; a
                                       // chunk that would run past capacity is refused rather than
                                       // written.
                                       if (n > capacity - *length) return false;
                                       std::memcpy(out + *length, bytes, n);
                                       *length += n;
                                       return true;
                                   });
        return readOutcome(*archive, index, read, error);
    });
}

KDAT_API int kdat_reader_open(const kdat_archive* archive, int32_t index, kdat_reader** reader, kdat_error* error) {
    return guarded(error, [&] {
        if (reader == nullptr)
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_reader_open: nowhere to put the reader");
        *reader = nullptr;
        if (archive == nullptr || !archive->holds(index)) return noEntry(archive, index, "kdat_reader_open", error);
        *reader = new kdat_reader(*archive, index);
        return succeed(error);
    });
}

KDAT_API int kdat_reader_read(kdat_reader* reader, void* buffer, size_t capacity, size_t* length, kdat_error* error) {
    return guarded(error, [&] {
        if (reader == nullptr || length == nullptr || (buffer == nullptr && capacity > 0))
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_reader_read: no reader, no buffer or no length");
        *length = 0;
        auto* out = static_cast<unsigned char*>(buffer);
        // Fills the caller's buffer across chunk boundaries: first the leftover of the last chunk,
        // then new chunks, until the buffer is full or the stream ends. Example: with a 4096-byte
        // chunk and capacity 1000, four reads take 1000 bytes each, and the fifth takes the last
        // 96 and goes on into the next chunk.
        while (*length < capacity) {
            if (reader->pendingLength == 0 &&
                (reader->ended || !reader->chunks.next(reader->pending, reader->pendingLength)))
                break;
            const std::size_t taken = std::min(capacity - *length, reader->pendingLength);
            std::memcpy(out + *length, reader->pending, taken);
            reader->pending += taken;
            reader->pendingLength -= taken;
            *length += taken;
        }
        // Sound bytes go out first; the fault, if any, is told at the next read.
        if (*length > 0 || capacity == 0) return succeed(error);
        // Reached only when nothing was copied into a non-empty buffer, which is the stream's end.
        // At a sound end it returns success with *length 0; otherwise it returns the fault.
        return endOf(*reader, error);
    });
}

// A null reader is accepted, since deleting null does nothing.
KDAT_API void kdat_reader_close(kdat_reader* reader) {
    delete reader;
}

KDAT_API int kdat_test_entry(const kdat_archive* archive, int32_t index, kdat_error* error) {
    return guarded(error, [&] {
        if (archive == nullptr || !archive->holds(index)) return noEntry(archive, index, "kdat_test_entry", error);
        // A bad name gets its own status, KDAT_ERROR_NAME, before the payload is read; kdat_test
        // instead counts it like any other problem.
        if (std::optional<std::string> problem = nameProblem(*archive, index))
            return failWith(error, KDAT_ERROR_NAME, archive->entryLine(index, *problem));
        const EntryReader reader(archive->loaded.archiveStream);
        return readOutcome(*archive, index, entryProblem(*archive, reader, index), error);
    });
}

KDAT_API int kdat_test(const kdat_archive* archive, int threads, kdat_problem_callback report, void* context,
                       uint64_t* problems, kdat_error* error) {
    return guarded(error, [&] {
        if (archive == nullptr || threads < 0)
            return failWith(error, KDAT_ERROR_ARGUMENT, "kdat_test: no archive, or fewer than no threads");
        const LoadedArchive& loaded = archive->loaded;
        // The read-ahead covers every entry, as kdat_test checks them all in order; a thread count
        // of zero lets coresForReadingAhead choose.
        ReadAhead ahead(loaded.archiveStream, loaded.entries.get(),
                        entriesReadWhole(loaded.entries.get(), everyEntry(loaded.entryCount)),
                        ReadAheadLimits{threads > 0 ? static_cast<unsigned>(threads) : coresForReadingAhead()});
        const EntryReader reader(loaded.archiveStream, ahead);
        std::uint64_t found = 0;
        for (std::int32_t i = 0; i < loaded.entryCount; ++i) {
            const EntryRead read = entryProblem(*archive, reader, i);
            if (read.verdict == ReadVerdict::sound) continue;
            // Memory that ran out says nothing of the archive: the check cannot go on.
            if (read.verdict == ReadVerdict::notEnoughMemory)
                return failWith(error, KDAT_ERROR_NO_MEMORY, archive->entryLine(i, read.reason));
            // A problem is counted and the loop goes on to the next entry, so one broken entry
            // does not hide later ones.
            ++found;
            if (report != nullptr) {
                // The name is copied into a std::string so the callback gets it NUL-terminated;
                // the reason is masked by terminalSafe before it is passed on.
                const std::string name(archive->text(i));
                report(context, i + 1, name.c_str(), terminalSafe(read.reason).c_str());
            }
        }
        // Written only when the loop finishes; a lack of memory returns before any count is
        // written.
        if (problems != nullptr) *problems = found;
        return succeed(error);
    });
}

}  // extern "C"
