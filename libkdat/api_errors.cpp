/*
 * Fills the C API's kdat_error and names each status. failWith and succeed accept a null error and
 * return the code, so a caller can end with `return failWith(...)`. Text too long for the record
 * is cut at a UTF-8 character boundary.
 */
#include "libkdat/api_errors.h"

#include <cstring>

namespace {

// The longest head of `text` that fits in `room` bytes and ends between
// two UTF-8 characters.
std::size_t fittingLength(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t length = room;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

int failWith(kdat_error* error, kdat_status code, std::string_view text) {
    if (error != nullptr) {
        error->code = code;
        // One byte is kept for the closing NUL.
        const std::size_t length = fittingLength(text, sizeof error->text - 1);
        std::memcpy(error->text, text.data(), length);
        error->text[length] = '\0';
    }
    return code;
}

int succeed(kdat_error* error) {
    if (error != nullptr) {
        error->code = KDAT_OK;
        error->text[0] = '\0';
    }
    return KDAT_OK;
}

const char* statusText(int status) {
    switch (status) {
    case KDAT_OK: return "no error";
    case KDAT_ERROR_ARGUMENT: return "an argument the call cannot take";
    case KDAT_ERROR_CANNOT_OPEN: return "cannot open the archive";
    case KDAT_ERROR_NOT_ARCHIVE: return "not a DAT archive";
    case KDAT_ERROR_INCOMPLETE: return "the directory reaches past the end of the file";
    case KDAT_ERROR_NO_MEMORY: return "not enough memory";
    case KDAT_ERROR_NO_ENTRY: return "no such entry";
    case KDAT_ERROR_CORRUPT: return "the entry cannot be read";
    case KDAT_ERROR_SHORT: return "the entry's stream ends before its size";
    case KDAT_ERROR_BUFFER: return "the buffer cannot hold the entry";
    case KDAT_ERROR_NAME: return "the entry's name cannot be written";
    case KDAT_ERROR_OUTPUT: return "a file could not be written";
    }
    // A code that is not listed still gets text rather than a null pointer.
    return "an unknown status";
}
