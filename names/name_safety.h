// Which entry names may be extracted: those that stay inside the archive's folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// False for a name that could lead outside the archive's folder on any host,
// with both '\' and '/' taken as separators: one that begins with a
// separator, has two separators in a row, has a component "." or ".." (or
// one of dots and spaces only, which Windows reads as such), or has a
// component that begins with a drive ("C:"). A trailing separator is allowed.
bool isSafeEntryName(std::string_view name);

enum class NameVerdict {
    safe,
    unsafe,     // isSafeEntryName refuses it
    namesNoFile,  // empty, or ending with a separator: a folder at most, never a file
};

// Whether an entry with this name can be written as a file beneath the destination.
NameVerdict judgeEntryName(std::string_view name);

// Why an entry of that name cannot be written beneath a destination;
// nothing for a name that can.
std::optional<std::string> nameRefusal(std::string_view name);

// What stands where an entry's folder or file would go.
enum class InTheWay {
    link,        // a symbolic link (or a junction)
    notAFolder,  // where a folder goes
    notAFile,    // where the file goes: a folder, or anything but a regular file
};

// Why an entry cannot go where its name puts it, `where` being the path
// below the destination: extraction refuses such an entry in these words,
// and the mount leaves it out with the same.
std::string inTheWayRefusal(InTheWay what, std::string_view where);
