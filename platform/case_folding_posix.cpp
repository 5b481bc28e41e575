// Case folding on a POSIX host: names are bytes, read as UTF-8 where they
// are valid UTF-8, and upper-cased through the C library's wide-character
// tables of its UTF-8 locale, whatever the locale the program runs in, as
// Windows upper-cases names to compare them.
#include "platform/case_folding.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <climits>
#include <cstring>

#include "platform/ascii_case.h"

namespace platform {

namespace {

locale_t utf8Locale() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made != static_cast<locale_t>(0) ? made : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    }();
    return locale;
}

}  // namespace

std::string foldedName(std::string_view name, NameForm) {
    const locale_t locale = utf8Locale();
    if (locale == static_cast<locale_t>(0)) return asciiUpperCase(name);
    const locale_t previous = uselocale(locale);
    std::string folded;
    mbstate_t in{};
    std::size_t at = 0;
    bool text = true;
    while (at < name.size()) {
        wchar_t character = 0;
        const std::size_t length = mbrtowc(&character, name.data() + at, name.size() - at, &in);
        if (length == 0 || length > name.size() - at) {
            text = false;
            break;
        }
        char bytes[MB_LEN_MAX];
        mbstate_t out{};
        const std::size_t written = wcrtomb(bytes, static_cast<wchar_t>(towupper(static_cast<wint_t>(character))), &out);
        if (written == static_cast<std::size_t>(-1)) {
            text = false;
            break;
        }
        folded.append(bytes, written);
        at += length;
    }
    uselocale(previous);
    return text ? folded : asciiUpperCase(name);
}

}  // namespace platform
