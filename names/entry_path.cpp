/*
 * Splits at each '\' or '/': "a/b\c" gives folders "a" and "b" with leaf "c", and a trailing
 * separator leaves an empty leaf.
 */
#include "names/entry_path.h"

EntryPath splitEntryPath(std::string_view name) {
    EntryPath path;
    std::size_t start = 0;
    for (std::size_t end; (end = name.find_first_of("\\/", start)) != std::string_view::npos; start = end + 1)
        path.folders.push_back(name.substr(start, end - start));
    path.leaf = name.substr(start);
    return path;
}
