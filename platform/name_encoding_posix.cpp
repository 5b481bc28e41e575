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

namespace {

bool convertWith(iconv_t descriptor, std::string_view from, std::string& to, std::size_t room) {
    to.assign(room, '\0');
    char* in = const_cast<char*>(from.data());
    std::size_t inLeft = from.size();
    char* out = to.data();
    std::size_t outLeft = to.size();
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    const bool converted = iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) &&
                           iconv(descriptor, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    to.resize(to.size() - outLeft);
    return converted && inLeft == 0;
}

}  // namespace

bool convertToUtf8(NameConverter& converter, std::string_view bytes, std::string& utf8) {
    // No character takes more than four bytes in UTF-8, whatever it took before.
    return convertWith(converter.descriptor, bytes, utf8, bytes.size() * 4 + 4);
}

NameConverterHandle openNameEncoder(const std::string& encoding) {
    const iconv_t descriptor = iconv_open(encoding.c_str(), "UTF-8");
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return NameConverterHandle(new NameConverter{descriptor});
}

// Shift sequences (ISO-2022) can make the bytes longer than the text; eight
// bytes for each byte of UTF-8 and room for the last shift are plenty.
bool convertFromUtf8(NameConverter& encoder, std::string_view utf8, std::string& bytes) {
    return convertWith(encoder.descriptor, utf8, bytes, utf8.size() * 8 + 16);
}

std::optional<std::string> nativeNameAsUtf8(std::string_view) {
    return std::nullopt;
}

bool nativeNamesAreFileSystemBytes() {
    return true;
}

}  // namespace platform
