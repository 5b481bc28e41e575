// Wildcards in archive operands, for where no shell expands them (Windows:
// cmd.exe hands them on as typed). An operand that names nothing and holds
// '*' or '?' in its last name stands for the names in its folder that
// match, as a POSIX shell gives them: '*' matches any run of characters and
// '?' one, and a name that starts with '.' is matched only by a pattern
// that does too. Letters match in either case and the names come in their
// order case aside, as Windows compares and lists names. An operand that
// matches nothing stays as it is, for the usual "cannot open". Elsewhere
// the shell has expanded them already.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> expandedArchiveOperands(const std::vector<std::string>& operands);
