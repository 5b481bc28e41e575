// How each copy a stack's winner hides compares with the winner: what a
// modder asks of two mods that hold the same name, whether the game would
// see other bytes had the order been otherwise. Files are compared as
// `kdat diff` compares them, a chunk at a time, on threads; telling the
// outcome is the caller's.
#pragma once

#include <string>
#include <vector>

#include "layering/layer_stack.h"

enum class CopyVerdict {
    same,
    differs,
    aFolder,     // the copy is a folder, hidden with all it holds
    aFile,       // the copy is a file, hidden under the winner's folder
    unreadable,  // the winner's file or the copy's could not be read
};

struct CopyComparison {
    CopyVerdict verdict = CopyVerdict::same;
    LayerNode unread;     // the file that could not be read, the winner's or the copy's
    std::string failure;  // why, in the words of kdat's error lines
};

// For each of the stack's clashes, in its order, each hidden copy's
// comparison, in the clash's order; every pair of files compared on
// `threads` threads.
std::vector<std::vector<CopyComparison>> compareClashes(const LayerStack& stack, unsigned threads);
