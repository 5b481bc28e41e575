// A kdat command as the command line asked for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class CommandName { list, info, test, extract, cat };

struct Invocation {
    CommandName command = CommandName::list;
    std::vector<std::string> archives;  // as given
    bool json = false;
    bool quiet = false;
    bool keepExisting = false;
    std::optional<bool> progress;        // --progress or --no-progress; else as standard error is a terminal
    std::optional<std::string> nameEncoding;
    std::optional<std::string> destination;  // -C
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::string catArchive;  // cat's ARCHIVE, then its only one
    std::string entry;       // cat's ENTRY
};
