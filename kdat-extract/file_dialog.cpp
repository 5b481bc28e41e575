/*
 * Splits a filter block into label and pattern pairs, independent of the host.
 */
#include "kdat-extract/file_dialog.h"

#include <cstring>

std::vector<FileFilter> parseFilterBlock(const char* block) {
    std::vector<FileFilter> filters;
    while (*block != '\0') {
        const char* label = block;
        const char* pattern = label + std::strlen(label) + 1;
        if (*pattern == '\0') break;
        filters.push_back({label, pattern});
        // Steps past the pattern's NUL: "All\0*.*\0\0" yields one pair, then stops on the final
        // empty string.
        block = pattern + std::strlen(pattern) + 1;
    }
    return filters;
}
