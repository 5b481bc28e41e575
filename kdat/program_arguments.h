// kdat's arguments, the program's own name left out. On Windows they are
// read in UTF-16, as the system keeps them, so that a name outside the ANSI
// code page arrives whole, and carried as WTF-8, as kdat's paths are (see
// platform/path_spelling.h). Elsewhere they are the bytes the program got.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> programArguments(int argc, const char* const* argv);
