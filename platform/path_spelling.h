// How this program spells its paths as bytes. On POSIX a path is the bytes
// the system takes, whatever the choice. On Windows, where the system names
// files in UTF-16, a program that takes its arguments in the ANSI code page
// (as a char main does) spells its paths in that code page; one that reads
// its command line in UTF-16 carries them as WTF-8 (UTF-8 that keeps a lone
// surrogate, which an NTFS name may hold), which names every file.
#pragma once

namespace platform {

enum class PathSpelling {
    codePage,  // the ANSI code page on Windows: the default
    wtf8,
};

// Chosen once, at the start of the program, before any path is used.
void spellPathsAs(PathSpelling spelling);
PathSpelling pathSpelling();

}  // namespace platform
