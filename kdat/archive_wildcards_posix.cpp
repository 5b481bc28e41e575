/*
 * A POSIX shell has already expanded the wildcards, so the operands pass through unchanged.
 */
#include "kdat/archive_wildcards.h"

std::vector<std::string> expandedArchiveOperands(const std::vector<std::string>& operands) {
    return operands;
}
