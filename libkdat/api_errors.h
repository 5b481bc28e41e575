// How the C API answers: a status returned, and the caller's kdat_error, if
// any, filled with the same code and the line kdat prints for the fault.
// No exception leaves the library: each entry point runs its work in
// `guarded`, which turns one into an error.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "kdat/kdat.h"

// Fills `error` (when not null) and returns `code`. The text is cut to fit
// at a UTF-8 character's boundary, never in the middle of one.
int failWith(kdat_error* error, kdat_status code, std::string_view text);

// Marks `error` (when not null) as no error, and returns KDAT_OK.
int succeed(kdat_error* error);

// The text of `status` alone.
const char* statusText(int status);

// Runs `work`, which returns a status; an exception it throws comes back as
// an error, since none may cross into a C caller.
template <typename Work>
int guarded(kdat_error* error, Work&& work) noexcept {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return failWith(error, KDAT_ERROR_NO_MEMORY, "not enough memory");
    } catch (const std::exception& failure) {
        return failWith(error, KDAT_ERROR_OUTPUT, failure.what());
    } catch (...) {
        return failWith(error, KDAT_ERROR_OUTPUT, "an unexpected failure");
    }
}
