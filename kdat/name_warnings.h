// What create and update warn of in the names they pack: names Windows
// cannot create, and names whose bytes a Windows program reads in another
// code page than they were written in. The archive is made all the same:
// it may never go near Windows.
#pragma once

#include <string_view>
#include <vector>

#include "kdat/report.h"
#include "platform/name_form.h"

// One warning per name Windows cannot create, in the order given; then,
// where names go in as the file system's bytes (no --name-encoding, not on
// Windows), one for all those that are UTF-8 beyond ASCII. `treeNames` are
// the names of the files newly packed, as the tree spells them in `form`.
void warnOfWindowsNames(const std::vector<std::string_view>& treeNames, platform::NameForm form, Reporter& reporter);
