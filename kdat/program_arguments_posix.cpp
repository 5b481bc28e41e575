/*
 * Passes main's argument bytes through unchanged, without the program name.
 */
#include "kdat/program_arguments.h"

std::vector<std::string> programArguments(int argc, const char* const* argv) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}
