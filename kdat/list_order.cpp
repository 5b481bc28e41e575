#include "kdat/list_order.h"

#include <algorithm>
#include <string>
#include <utility>

#include "names/name_glob.h"
#include "reading/entry_payload.h"

namespace {

// Each name's key is made once, not at every comparison.
void orderByName(std::vector<std::int32_t>& listed, const LoadedArchive& archive, const EntryNames& names) {
    std::vector<std::pair<std::string, std::int32_t>> keyed;
    keyed.reserve(listed.size());
    for (const std::int32_t i : listed)
        keyed.emplace_back(entryNameKey(names.read(entryName(archive.entries[i])).text), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t at = 0; at < keyed.size(); ++at) listed[at] = keyed[at].second;
}

template <typename Before>
void orderBy(std::vector<std::int32_t>& listed, const LoadedArchive& archive, Before before) {
    std::stable_sort(listed.begin(), listed.end(), [&](std::int32_t a, std::int32_t b) {
        return before(archive.entries[a], archive.entries[b]);
    });
}

}  // namespace

void orderListing(std::vector<std::int32_t>& listed, const LoadedArchive& archive, const EntryNames& names,
                  ListOrder order) {
    switch (order) {
    case ListOrder::directory: break;
    case ListOrder::name: orderByName(listed, archive, names); break;
    case ListOrder::size:
        orderBy(listed, archive, [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.size > b.size; });
        break;
    case ListOrder::packed:
        // By what each payload takes in the archive: a stored entry takes its
        // size, so a large stored file sorts among the large packed ones.
        orderBy(listed, archive,
                [](const DirectoryEntry& a, const DirectoryEntry& b) { return payloadLength(a) > payloadLength(b); });
        break;
    case ListOrder::offset:
        orderBy(listed, archive, [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.offset < b.offset; });
        break;
    }
}
