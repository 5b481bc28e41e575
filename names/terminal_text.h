// Text from an archive made safe to print on a terminal. An entry's name may
// hold control bytes; printed as they are, a hostile archive could clear the
// screen, set the terminal's title, colour the rest of the session or forge a
// line that looks like the program's own.
#pragma once

#include <string>
#include <string_view>

// `text` with each byte below 0x20, and the byte 0x7F, shown as '?'. Every
// other byte stays as it is, so names in any code page show as before.
std::string terminalSafe(std::string_view text);
