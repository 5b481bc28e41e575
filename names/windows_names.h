// Names an archive may hold that Windows will not create as a file or a
// folder: whoever extracts the archive there loses the entry, or has it
// written under another name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why Windows cannot create the file or one of the folders of an entry
// named `name` ('\' and '/' both separators), judged component by
// component, outermost first; nothing when it can. Only ASCII is looked
// at, so the name may be in any code page that keeps ASCII as it is.
// Refused: a character of <>:"|?* or a control character (0x01 to 0x1F);
// a device's name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any
// case), alone or before an extension, as in "nul.tar.gz"; a trailing dot
// or space, which Windows drops.
std::optional<std::string> windowsNameProblem(std::string_view name);
