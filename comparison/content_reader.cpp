/*
 * Pulls the bytes of an archive entry or a host file a piece at a time, and compares two such
 * readers. EntryContent either reads and inflates the entry whole when it is built, or hands out
 * chunks from EntryChunks and checks the stream's verdict once they run out. HostFileContent reads
 * chunks into one reused buffer. compareContent advances both readers in step, uses up the shorter
 * span and keeps the rest of the longer one.
 */
#include "comparison/content_reader.h"

#include <algorithm>
#include <cstring>


void ContentReader::fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
}

// The entry's index matters only to a reader made on a read-ahead.
EntryContent::EntryContent(const ArchiveStream& archive, const DirectoryEntry& entry) : entry_(entry) {
    if (readInChunks(entry)) {
        chunks_ = std::make_unique<EntryChunks>(archive, entry);
        return;
    }
    // A whole read happens in the constructor, so its failure is known before next() is first
    // called.
    const EntryRead read = EntryReader(archive).whole(0, entry, whole_);
    if (read.verdict != ReadVerdict::sound) fail(read.reason);
}

std::span<const unsigned char> EntryContent::next() {
    // After a failure on a whole read, chunks_ is null and nextChunk returns empty.
    if (failed() || chunks_) return nextChunk();
    // A whole entry is given once. An empty entry gives nothing, which compareContent reads as its
    // end.
    if (wholeGiven_ || !whole_.bytes || whole_.length == 0) return {};
    wholeGiven_ = true;
    return {whole_.bytes.get(), whole_.length};
}

std::span<const unsigned char> EntryContent::nextChunk() {
    if (!chunks_) return {};
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    if (chunks_->next(bytes, length)) return {bytes, length};
    // The stream's verdict is checked only after the last chunk, so a length or check-value fault
    // shows here. Dropping chunks_ makes later calls return empty.
    const EntryRead verdict = streamVerdict(chunks_->result(), entry_);
    if (verdict.verdict != ReadVerdict::sound) fail(verdict.reason);
    chunks_.reset();
    return {};
}

HostFileContent::HostFileContent(const std::string& hostPath) {
    std::string reason;
    open_ = file_.open(hostPath, reason);
    if (!open_) fail("cannot read: " + reason);
    else buffer_.reset(new unsigned char[kStreamChunkBytes]);
}

std::span<const unsigned char> HostFileContent::next() {
    if (!open_) return {};
    const std::int64_t count = file_.read(buffer_.get(), kStreamChunkBytes);
    if (count > 0) return {buffer_.get(), static_cast<std::size_t>(count)};
    // A negative count records the reason; at zero or below, the file is done either way.
    if (count < 0) fail("cannot read: " + file_.failure());
    open_ = false;
    return {};
}

ContentMatch compareContent(ContentReader& first, ContentReader& second) {
    std::span<const unsigned char> left;
    std::span<const unsigned char> right;
    for (;;) {
        // Only a used-up span is refilled, so the leftover bytes of a longer span carry over. Each
        // reader's failure is checked right after its next(), so the first side's fault is
        // reported when both would fail.
        if (left.empty()) left = first.next();
        if (first.failed()) return ContentMatch::firstFailed;
        if (right.empty()) right = second.next();
        if (second.failed()) return ContentMatch::secondFailed;
        // When a span is empty, that reader has ended. Both ended means same; one ended means one
        // side is longer. For example, with spans of 4 and 6 bytes, 4 are compared, the right
        // keeps 2, and the left is refilled.
        if (left.empty() || right.empty()) return left.empty() && right.empty() ? ContentMatch::same : ContentMatch::different;
        const std::size_t length = std::min(left.size(), right.size());
        if (std::memcmp(left.data(), right.data(), length) != 0) return ContentMatch::different;
        left = left.subspan(length);
        right = right.subspan(length);
    }
}
