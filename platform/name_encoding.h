// Entry names in a code page of the archive maker's choosing, converted to
// UTF-8 for display, JSON and output paths, and from UTF-8 when an archive
// is made.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct NameConverter;
struct NameConverterCloser {
    void operator()(NameConverter* converter) const;
};
using NameConverterHandle = std::unique_ptr<NameConverter, NameConverterCloser>;

// A converter from `encoding` (a name such as "CP1252" or "CP932") to UTF-8;
// null when the host knows no such encoding.
NameConverterHandle openNameConverter(const std::string& encoding);

// Converts `bytes` into `utf8`. False when they are not valid in the encoding.
bool convertToUtf8(NameConverter& converter, std::string_view bytes, std::string& utf8);

// A converter from UTF-8 to `encoding`; null when the host knows no such encoding.
NameConverterHandle openNameEncoder(const std::string& encoding);

// Converts UTF-8 text into `bytes` in the encoder's encoding. False when the
// text is not UTF-8 or holds a character the encoding cannot spell.
bool convertFromUtf8(NameConverter& encoder, std::string_view utf8, std::string& bytes);

// A name kdat does not convert (one in NameForm::native) as UTF-8, for
// JSON: on Windows read in the ANSI code page, as the names of the files
// extracted from it are; nothing when its bytes are not text in that code
// page, or where the host's names are bytes of no code page (POSIX).
std::optional<std::string> nativeNameAsUtf8(std::string_view bytes);

// True where a name in NameForm::native is the file system's own bytes,
// UTF-8 on most hosts (POSIX); false where it is spelled in the ANSI code
// page, the one a Windows program reads names in (Windows).
bool nativeNamesAreFileSystemBytes();

}  // namespace platform
