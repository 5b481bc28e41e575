// Where a writer writes when the path it was given is a symbolic link: the
// file the link leads to, so that the link stays a link and what it names
// gets the new bytes, as a shell's redirection and zip do.
#pragma once

#include <string>

namespace platform {

// `path` itself when it is no symbolic link; otherwise the path of the file
// its chain of links ends at, made whole from each link's folder. A chain
// that loops or cannot be read gives `path`: the write then meets the fault
// itself. The file at the end need not exist.
std::string linkTarget(const std::string& path);

}  // namespace platform
