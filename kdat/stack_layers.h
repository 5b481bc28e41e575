// The layers of a command that takes its operands as one stack (list
// --stack, extract --stack, conflicts, mount): read from --layers FILE and
// the operands, opened, and what each layer leaves out or repeats told once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kdat/invocation.h"
#include "kdat/report.h"
#include "layering/file_tree.h"
#include "layering/layer_stack.h"
#include "names/entry_names.h"

// The paths of the layers in load order: --layers FILE's, then the operands.
// Nothing, told (status 2), when the list cannot be read or names no layer.
std::optional<std::vector<std::string>> stackLayerPaths(const Invocation& invocation, Reporter& reporter);

// Every layer opened into one stack. A layer that cannot be opened is told
// (status 2), and then there is no stack: without one of its layers it is
// not the stack the game sees. What a folder's walk could not read is told
// (status 2) and left out; what a layer's tree left out or repeated is told,
// an entry left out with `leftOut` as its status: a problem to a command that
// would write it. Each layer is opened from the location `locate` gives its
// path, when given: one that lasts where the program goes on to run.
using LayerLocator = std::function<std::string(const std::string& path)>;
std::optional<LayerStack> openStack(const Invocation& invocation, const EntryNames& names, Reporter& reporter,
                                    ExitStatus leftOut = ExitStatus::success, const LayerLocator& locate = {});

// Told once per tree: the entries a tree left out, and the names several of
// its entries share, of which the last is shown.
void tellTreeReports(const FileTree& tree, const std::string& path, const EntryNames& names, Reporter& reporter,
                     ExitStatus leftOut = ExitStatus::success);
