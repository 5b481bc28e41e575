// Names as Windows keeps them, in UTF-16 that may hold unpaired surrogates
// (an NTFS name can), made bytes and back without losing one of them: UTF-8,
// with a lone surrogate in the three bytes UTF-8 would give its code point,
// as WTF-8 does. Plain code, so that every host builds and tests it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// UTF-8 for each code point, a surrogate pair joined into its one code
// point and an unpaired surrogate written on its own. Unlike a strict UTF-16
// to UTF-8 conversion, which puts U+FFFD in its place, this comes back from
// wtf8ToUtf16 as the same units.
std::string utf16ToWtf8(std::u16string_view units);

// The units utf16ToWtf8 made the text from. A byte that starts no sequence
// it makes (a stray continuation byte, a cut-off sequence, an overlong form,
// a code point past U+10FFFF) comes out as U+FFFD, one for each such byte,
// which names nothing utf16ToWtf8 gave. Two surrogates written one after the
// other come back as the two units, paired or not.
std::u16string wtf8ToUtf16(std::string_view text);

}  // namespace platform
