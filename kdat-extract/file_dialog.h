// The open-file dialog that asks for the archive when none was given, and
// the pieces of it that do not depend on the host.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct FileFilter {
    std::string label;    // shown to the user, e.g. "Text Files (*.txt)"
    std::string pattern;  // e.g. "*.txt"
};

// Splits a filter block (label, NUL, pattern, NUL, ..., ended by an empty
// string) into its pairs. An unpaired last label is dropped.
std::vector<FileFilter> parseFilterBlock(const char* block);

// Asks the user for an existing file, showing `title` and the pairs of label
// and pattern in `filter` (NUL-separated, ended by an empty string). Returns
// non-zero with the chosen path in `path`; 0 when the user cancelled, no way
// of asking exists, or the path does not fit `capacity` bytes with its NUL.
int showOpenFileDialog(const char* title, const char* filter, char* path, std::size_t capacity);

// After showOpenFileDialog gave 0: the host's code for a dialog that could
// not be shown or failed (Windows' CommDlgExtendedError), or 0 when the
// user cancelled it. A POSIX host tells no failure apart from a cancel.
unsigned long openFileDialogFailure();
