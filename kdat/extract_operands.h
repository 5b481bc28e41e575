// extract's ARCHIVE operands. One that names no file may be an entry's name
// typed after its archive, as other tools take entries; extract would read
// every archive before it and then fail on that one. So, before anything is
// written, the archives before such an operand are opened and searched for
// an entry of that name, and they stay open for their turn.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kdat/invocation.h"
#include "kdat/opened_archive.h"
#include "kdat/report.h"
#include "names/entry_names.h"

class ExtractOperands {
public:
    explicit ExtractOperands(const Invocation& invocation) : paths_(invocation.archives) {}

    // Tells each operand that names no file but an entry of an archive
    // before it, with that archive (status 2); true when there was one.
    bool reportEntriesGivenAsArchives(const EntryNames& names, Reporter& reporter);

    // Hands each archive that opens to `use` in order, with the number of
    // operands after it, and reports each one that does not at its turn, as
    // forEachArchive does. Stops when `use` returns false.
    void forEachArchive(Reporter& reporter, const std::function<bool(OpenedArchive&, std::size_t)>& use);

private:
    struct Held {
        std::unique_ptr<OpenedArchive> opened;
        ArchiveOpening opening = ArchiveOpening::cannotOpen;
    };

    const std::vector<std::string>& paths_;
    std::vector<Held> held_;  // by operand, for those opened early and kept
};
