// Files read one after another, as `cat` over a `find` does, are inflated
// ahead of the reader on worker threads: when a file is first read, the
// files that follow it in a walk of the tree (its folder's next children in
// listing order, then the folders after) are put into the reader's cache of
// decoded entries, so that the thread answering the kernel mostly copies.
//
// With a hand-over, the files read ahead whole are given to it as they come,
// stored files too: the mount puts them into the kernel's cache of pages, so
// that the reader's requests mostly never come.
//
// What lies ahead is bounded in decoded bytes and in files; work the reader
// has passed is dropped. The workers are woken again once half of what lay
// ahead has been passed, not for every file. A file that fails while read
// ahead is not held against it: only a real read of it tells.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "mounting/entry_span_reader.h"
#include "layering/file_tree.h"

// The files a prefetcher reads ahead, by their nodes in its tree: where
// their bytes come from is theirs to know.
class PrefetchFiles {
public:
    virtual ~PrefetchFiles() = default;
    // Whether reads of the file at `node` inflate it whole into a cache.
    virtual bool keepsWhole(NodeIndex node) const = 0;
    // Whether it is read ahead whole, its bytes fit to hand over.
    virtual bool readsAheadWhole(NodeIndex node) const = 0;
    // Reads it ahead, as EntrySpanReader::prefetch does.
    virtual void prefetch(NodeIndex node, const EntrySpanReader::AheadBytes& use) = 0;
};

// The files of one archive's tree, whose nodes name their entries.
class ArchiveFiles : public PrefetchFiles {
public:
    ArchiveFiles(const FileTree& tree, EntrySpanReader& reader) : tree_(tree), reader_(reader) {}
    bool keepsWhole(NodeIndex node) const override { return reader_.keepsWhole(entryOf(node)); }
    bool readsAheadWhole(NodeIndex node) const override { return reader_.readsAheadWhole(entryOf(node)); }
    void prefetch(NodeIndex node, const EntrySpanReader::AheadBytes& use) override { reader_.prefetch(entryOf(node), use); }

private:
    std::int32_t entryOf(NodeIndex node) const { return static_cast<std::int32_t>(tree_.node(node).first); }

    const FileTree& tree_;
    EntrySpanReader& reader_;
};

struct PrefetchLimits {
    std::uint64_t bytesAhead = std::uint64_t{64} << 20;
    std::size_t filesAhead = 512;
    unsigned workers = 2;
};

class FilePrefetcher {
public:
    // `tree` and `files` must outlive the prefetcher, whose workers end in
    // its destructor.
    // The bytes of the file at a node, read ahead.
    using Placed = std::function<void(NodeIndex node, const unsigned char* bytes, std::size_t length)>;

    FilePrefetcher(const FileTree& tree, PrefetchFiles& files, PrefetchLimits limits = {}, Placed placed = {});
    ~FilePrefetcher();
    FilePrefetcher(const FilePrefetcher&) = delete;
    FilePrefetcher& operator=(const FilePrefetcher&) = delete;

    // The reader has started the file at `node`.
    void started(NodeIndex node);

    // Ends the workers, waiting for the one handing over a file; nothing is
    // read ahead from then on.
    void stop();

private:
    struct Claimed {
        NodeIndex node;
        std::uint64_t bytes;
    };

    void work();
    std::optional<NodeIndex> claimNext();
    std::optional<NodeIndex> fileAfter(NodeIndex node) const;

    const FileTree& tree_;
    PrefetchFiles& files_;
    PrefetchLimits limits_;
    Placed placed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::optional<NodeIndex> next_;  // the next file to claim; none past the walk's end
    std::deque<Claimed> ahead_;      // claimed since the reader's last start, in walk order
    std::uint64_t bytesAhead_ = 0;
    std::vector<std::thread> workers_;
};
