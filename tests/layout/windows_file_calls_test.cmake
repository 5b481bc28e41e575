# Every path the Windows programs hand to the system goes through one
# conversion to the full "\\?\" form (platform/windows_paths.cpp), and every
# call that takes one is made in platform/windows_files.cpp, on the converted
# path alone. wine takes plain paths past MAX_PATH that Windows refuses, so a
# call that bypassed the conversion would pass every test under wine: this
# reads the sources for such calls instead. Any source that Windows builds
# (everything but the *_posix halves) is read; a call of the system's or the
# C runtime's that takes a path, anywhere but those two files, is a fault.
#   cmake -DSOURCE=<top of the tree> -P windows_file_calls_test.cmake
# With -DSCRATCH=<folder> it first shows, on a small tree of its own, that a
# call outside the wrapper is caught and the wrapper's own are not.
cmake_minimum_required(VERSION 3.20)

set(folders platform archive names reading extraction creation comparison mounting kdat-extract kdat)

# The Win32 calls that take a path, the C runtime's, and the C++ library's
# file system calls and file streams, which reach the system on their own:
# each a whole name, as it is called.
set(file_calls
  "CreateFile[AW2]?" "OpenFile" "CreateDirectory(Ex)?[AW]?" "RemoveDirectory[AW]?" "DeleteFile[AW]?"
  "MoveFile(Ex|WithProgress)?[AW]?" "CopyFile(Ex|2)?[AW]?" "ReplaceFile[AW]?" "CreateHardLink[AW]?"
  "CreateSymbolicLink[AW]?" "GetFileAttributes(Ex)?[AW]?" "SetFileAttributes[AW]?" "FindFirstFile(Ex)?[AW]?"
  "GetFullPathName[AW]?" "GetLongPathName[AW]?" "GetShortPathName[AW]?" "SetCurrentDirectory[AW]?"
  "GetCompressedFileSize[AW]?" "GetDiskFreeSpace(Ex)?[AW]?"
  "_w?chdir" "_chdrive" "_w?getdcwd" "_w?mkdir" "_w?rmdir" "_w?stat(32|64)?(i64)?" "(std::)?_?w?fopen(_s)?"
  "(std::)?_?w?freopen" "_w?s?open(_s)?" "_w?access(_s)?" "_w?unlink" "(std::)?_?w?remove" "(std::)?_?w?rename"
  "_w?findfirst(32|64)?(i64)?" "_w?fullpath"
  "(std::)?(filesystem|fs)::[a-z_]+")
# What a path-taking name of the C++ library may be besides a call: a type.
set(file_types "std::(i|o)?fstream" "std::filesystem::path" "fs::path")

# Lines worth a closer look: one of those names may be in them.
set(candidate "(File|Directory|PathName|DiskFreeSpace|chdir|chdrive|getdcwd|mkdir|rmdir|stat|open|access|unlink|remove|rename|findfirst|fullpath|filesystem|fs::|fstream)")

# Where the calls belong: the wrapper makes them all, and the conversion
# alone makes a path full.
set(allowed_platform/windows_files.cpp ".*")
set(allowed_platform/windows_paths.cpp "GetFullPathNameW")

# The names a line calls or declares a stream with, members left out.
function(calls_in line result)
  string(REGEX REPLACE "(\\.|->)[A-Za-z_][A-Za-z0-9_]*" "" line "${line}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_:]*[ ]*[(]?" tokens "${line}")
  set(calls "")
  foreach(token IN LISTS tokens)
    string(REGEX REPLACE "[ (]+$" "" name "${token}")
    set(is_type FALSE)
    foreach(type IN LISTS file_types)
      if(name MATCHES "^${type}$")
        set(is_type TRUE)
      endif()
    endforeach()
    if(name MATCHES "^std::(i|o)?fstream$")
      list(APPEND calls "${name}")
    elseif(NOT is_type AND token MATCHES "[(]$")
      foreach(call IN LISTS file_calls)
        if(name MATCHES "^${call}$")
          list(APPEND calls "${name}")
          break()
        endif()
      endforeach()
    endif()
  endforeach()
  set(${result} "${calls}" PARENT_SCOPE)
endfunction()

# Each call outside its place, as "<file>: <line>", into `result`.
function(find_bypasses top result)
  set(found "")
  foreach(folder IN LISTS folders)
    file(GLOB sources RELATIVE ${top} ${top}/${folder}/*.h ${top}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
      if(source MATCHES "_posix\\.(h|cpp)$")
        continue()
      endif()
      file(STRINGS ${top}/${source} lines REGEX "${candidate}")
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ ]*//")
          continue()
        endif()
        calls_in("${line}" calls)
        foreach(call IN LISTS calls)
          if(NOT DEFINED allowed_${source} OR NOT call MATCHES "^(${allowed_${source}})$")
            string(REPLACE ";" "" shown "${line}")  # a list's separator, and nothing a reader misses
            list(APPEND found "${source}: ${shown}")
            break()
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

if(SCRATCH)
  # A tree of its own: a bypass in a Windows half and in shared code, the
  # wrapper's calls, a comment and a member of the same name.
  file(REMOVE_RECURSE ${SCRATCH})
  file(WRITE ${SCRATCH}/platform/windows_files.cpp "HANDLE h = CreateFileW(path.c_str(), 0, 0, nullptr, 0, 0, nullptr);\n")
  file(WRITE ${SCRATCH}/platform/windows_paths.cpp "DWORD n = GetFullPathNameW(p, 0, nullptr, nullptr);\n")
  file(WRITE ${SCRATCH}/platform/sneaky_windows.cpp
       "// CreateFileA( in a comment\nwalk.remove(x);\nconst HANDLE file = CreateFileA(path, 0, 0, nullptr, 0, 0, nullptr);\n")
  file(WRITE ${SCRATCH}/kdat/shared.cpp "if (std::filesystem::exists(name, error)) return;\n")
  file(WRITE ${SCRATCH}/kdat/quiet_posix.cpp "FILE* f = fopen(path, \"rb\");\n")
  file(WRITE ${SCRATCH}/creation/path_windows.cpp "DWORD n = GetFullPathNameA(p, 0, nullptr, nullptr);\n")
  find_bypasses(${SCRATCH} caught)
  set(expected
    "creation/path_windows.cpp: DWORD n = GetFullPathNameA(p, 0, nullptr, nullptr)"
    "kdat/shared.cpp: if (std::filesystem::exists(name, error)) return"
    "platform/sneaky_windows.cpp: const HANDLE file = CreateFileA(path, 0, 0, nullptr, 0, 0, nullptr)")
  list(SORT caught)
  if(NOT caught STREQUAL expected)
    list(JOIN caught "\n  " shown)
    message(FATAL_ERROR "the check itself reads a tree wrongly; it found:\n  ${shown}")
  endif()
  file(WRITE ${SCRATCH}/platform/windows_paths.cpp "HANDLE h = CreateFileW(p, 0, 0, nullptr, 0, 0, nullptr);\n")
  find_bypasses(${SCRATCH} caught)
  if(NOT "platform/windows_paths.cpp: HANDLE h = CreateFileW(p, 0, 0, nullptr, 0, 0, nullptr)" IN_LIST caught)
    message(FATAL_ERROR "the check lets the conversion open files itself")
  endif()
endif()

get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)
if(NOT EXISTS ${SOURCE}/platform/windows_files.cpp)
  message(FATAL_ERROR "${SOURCE} holds no platform/windows_files.cpp: not the top of the tree")
endif()
find_bypasses(${SOURCE} bypasses)
if(bypasses)
  list(JOIN bypasses "\n  " shown)
  message(FATAL_ERROR "a path reaches Windows without the conversion of platform/windows_paths.h; "
                      "call platform/windows_files.h instead:\n  ${shown}")
endif()
