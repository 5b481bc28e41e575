// The order of list's rows when --sort asks for one.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/loaded_archive.h"
#include "kdat/invocation.h"
#include "names/entry_names.h"

// Puts `listed`, entry indices in directory order, in `order`: names as
// kdat compares them everywhere (ASCII case ignored, '\' and '/' alike),
// sizes and packed sizes largest first (stored entries, packed in nothing,
// after every compressed one), offsets from the lowest. Entries that tie
// keep their directory order.
void orderListing(std::vector<std::int32_t>& listed, const LoadedArchive& archive, const EntryNames& names,
                  ListOrder order);
