/*
 * Holds the process-wide path spelling in one plain variable, codePage until spellPathsAs changes
 * it.
 */
#include "platform/path_spelling.h"

namespace platform {

namespace {

PathSpelling chosenSpelling = PathSpelling::codePage;

}  // namespace

void spellPathsAs(PathSpelling spelling) {
    chosenSpelling = spelling;
}

PathSpelling pathSpelling() {
    return chosenSpelling;
}

}  // namespace platform
