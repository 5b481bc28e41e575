// Text on its way to and from Windows' wide calls: names and paths in a
// code page or in UTF-8, and the system's words for an error. Shared by the
// writers and readers of files on Windows; a path for a file call is made
// in windows_paths.h.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/name_form.h"

namespace platform {

// The code page a name in `form` is spelled in: the ANSI one, or UTF-8.
UINT codePageOf(NameForm form);

// Empty when the bytes are not text in the code page, or longer than any
// path Windows takes; they could not name a file then.
std::wstring toWide(std::string_view bytes, UINT codePage);

// The code page's default character stands in for what it cannot spell,
// never a look-alike that would name another file ("a" for "ā"): for
// messages only. The code pages that take no flags (UTF-8 among them)
// convert without.
std::string fromWide(std::wstring_view wide, UINT codePage);

// `text` in `codePage` as UTF-16 for showing, never failing: a byte that
// starts no character of the code page shows as U+FFFD in UTF-8 (and as
// the code page's default character in others).
std::wstring displayedText(std::string_view text, UINT codePage);

// Whether WideCharToMultiByte tells, for `codePage`, when it had to put in
// its default character. It refuses to for UTF-8, UTF-7, GB18030 and the
// ISO-2022 code pages, among others: spelledIn then relies on reading the
// bytes back alone.
bool tellsDefaultUse(UINT codePage);

// `wide` in `codePage`, into `bytes`. False when the code page has no exact
// spelling for it: Windows would otherwise put a look-alike ("e" for "ë")
// or '?' in place of a character, and the name would be another file's.
// `bytes` holds those stand-ins then, fit for messages only.
bool spelledIn(UINT codePage, bool tellsDefault, std::wstring_view wide, std::string& bytes);

// A name or path as the host keeps it, made bytes: UTF-8, with a lone
// surrogate (which an NTFS name may hold) in the three bytes UTF-8 would
// give its code point, as WTF-8 does. Unlike CP_UTF8, which puts U+FFFD in
// its place, this comes back as the same name.
std::string hostText(std::wstring_view wide);

// The name hostText made back in UTF-16. A byte that starts no sequence
// it makes comes out as U+FFFD, which names nothing hostText gave.
std::wstring hostWide(std::string_view text);

// The system's words for `error`, in `codePage`, without the line end and
// full stop that Windows puts after them.
std::string describeError(DWORD error, UINT codePage);

}  // namespace platform
