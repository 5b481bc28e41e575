// How the host should read the bytes of names: as its own code page (Windows'
// ANSI code page; the bytes as they are elsewhere), or as UTF-8.
#pragma once

namespace platform {

enum class NameForm { native, utf8 };

}  // namespace platform
