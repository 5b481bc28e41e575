// Without -C, a folder PATH's files are named from its top and a file PATH
// by its own name: the folders above them are not in the entries' names.
// Where that is likely not what was meant, a warning names the -C form
// that keeps them.
#pragma once

#include <string>
#include <vector>

#include "creation/create_plan.h"

// One warning, without "warning: ", for two or more folders among `paths`,
// whose files all land at the archive's top, and one for each file PATH
// with folders in it that `plan` packs. `paths` are those given without -C.
std::vector<std::string> lostFolderWarnings(const std::vector<std::string>& paths, const CreatePlan& plan);
