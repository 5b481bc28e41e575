// Name conversion through the C library's iconv, which knows every encoding
// its installed modules describe.
#include "platform/name_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

struct NameConverter {
    iconv_t descriptor;
};

void NameConverterCloser::operator()(NameConverter* converter) const {
    iconv_close(converter->descriptor);
    delete converter;
}

NameConverterHandle openNameConverter(const std::string& encoding) {
    const iconv_t descriptor = iconv_open("UTF-8", encoding.c_str());
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return NameConverterHandle(new NameConverter{descriptor});
}

bool convertToUtf8(NameConverter& converter, std::string_view bytes, std::string& utf8) {
    // No character takes more than four bytes in UTF-8, whatever it took before.
    utf8.assign(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    iconv(converter.descriptor, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    const bool converted = iconv(converter.descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(converter.descriptor, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    utf8.resize(utf8.size() - outLeft);
    return converted && inLeft == 0;
}

}  // namespace platform
