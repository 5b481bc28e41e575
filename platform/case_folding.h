// Names compared as a case-insensitive file system compares them, so that
// two files that would become one on Windows are told apart before they do.
#pragma once

#include <string>
#include <string_view>

#include "platform/name_form.h"

namespace platform {

// `name` in one case, for comparing: every letter the host's Unicode tables
// know folded when the name is text in `form` (UTF-8, or the host's code
// page), and only ASCII letters folded otherwise. The result is for
// comparing only; it need not be text in any encoding.
std::string foldedName(std::string_view name, NameForm form);

}  // namespace platform
