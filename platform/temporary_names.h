// The names of the temporary files kdat writes beside what they will
// become: ".<final name>.kdat-<16 hex digits>.part". The final name tells a
// person whose file it was; the tail tells kdat that the file is its own,
// so that a later run can remove what a killed one left, and no run packs
// or compares it as a file of the user's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The temporary name for a file to be named `finalLeaf`, told apart from
// others by `random`. Long final names are cut, at a UTF-8 character's
// start, so that the whole fits the 255 bytes (or UTF-16 units) a name may have.
std::string temporaryName(std::string_view finalLeaf, std::uint64_t random);

// True for a name temporaryName makes, and for those of kdat versions that
// carried no final name (".kdat-<16 hex digits>.part").
bool isTemporaryName(std::string_view name);

}  // namespace platform
