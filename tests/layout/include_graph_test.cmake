# Each source folder includes headers of its own and of the folders it is
# allowed to use, read off its #include lines, so that the core never
# reaches into a program and each concern can be read without those that
# build on it. The graph names every edge: a folder that another folder
# uses does not make the folders below that one usable as well, and two
# folders that do not name each other stay apart (mounting/ serves entries
# without writing them out, so it uses neither extraction/ nor creation/).
#
# Within a folder, no two modules (a header and the .cpp files of the same
# name, its *_posix, *_windows, *_zlib and *_libdeflate halves counted in)
# include each other: a header never includes a module that includes it
# back, so each module can be read, and its header compiled, without the
# other.
#
# The public header kdat/kdat.h lies in include/, apart from the program
# folder kdat/, and counts as the folder include/.
#
# Host differences stay in *_posix.cpp and *_windows.cpp files, never in #if
# blocks on the host.
#   cmake -DSOURCE=<top of the tree> -P include_graph_test.cmake
cmake_minimum_required(VERSION 3.20)

# Globbed paths are whole, and the includes they are matched with are read
# against them: a relative SOURCE would match nothing, and pass.
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)

set(folders platform archive names reading extraction creation comparison layering mounting kdat-extract kdat libkdat)
set(may_use_platform "")
set(may_use_archive platform)
set(may_use_names archive platform)
set(may_use_reading archive platform)
set(may_use_extraction reading names archive platform)
set(may_use_creation archive names platform)
set(may_use_comparison creation reading names archive platform)
set(may_use_layering comparison creation reading names archive platform)
set(may_use_mounting layering reading names archive platform)
set(may_use_kdat-extract extraction reading names archive platform)
set(may_use_kdat mounting layering comparison creation extraction reading names archive platform)
# libkdat implements the public C API, include/kdat/kdat.h, which it alone includes.
set(may_use_libkdat include extraction reading names archive platform)

# The module a file belongs to: its name without extension and host suffix.
function(module_of path result)
  get_filename_component(name "${path}" NAME_WE)
  string(REGEX REPLACE "_(posix|windows|zlib|libdeflate)$" "" name "${name}")
  set(${result} "${name}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(folder IN LISTS folders)
  set(allowed ${folder} ${may_use_${folder}})
  file(GLOB sources RELATIVE ${SOURCE} ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)

  # Every file's included paths ("archive/archive_format.h"), for the cycles below.
  foreach(source IN LISTS sources)
    set(included_by_${source} "")
    file(STRINGS ${SOURCE}/${source} includes REGEX "^#include \"[^/\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND included_by_${source} "${included}")
      string(REGEX REPLACE "/.*" "" included_folder "${included}")
      if(included STREQUAL "kdat/kdat.h")
        set(included_folder include)
      endif()
      if(NOT included_folder IN_LIST allowed)
        list(APPEND faults "${folder}/ may not include ${included_folder}/: ${source}: ${line}")
      endif()
    endforeach()
    file(STRINGS ${SOURCE}/${source} host_tests REGEX "^#if.*(_WIN32|_WIN64|__linux__|__unix__|__APPLE__)")
    foreach(line IN LISTS host_tests)
      list(APPEND faults "a host test in shared code: ${source}: ${line}")
    endforeach()
  endforeach()

  set(cycles_told "")
  foreach(header IN LISTS sources)
    if(NOT header MATCHES "\\.h$")
      continue()
    endif()
    module_of(${header} module)
    foreach(included IN LISTS included_by_${header})
      if(NOT included MATCHES "^${folder}/")
        continue()
      endif()
      module_of(${included} other_module)
      if(other_module STREQUAL module)
        continue()
      endif()
      foreach(other IN LISTS sources)
        module_of(${other} includer_module)
        if(includer_module STREQUAL other_module AND header IN_LIST included_by_${other})
          set(pair "${module}|${other_module}")
          if(module STRGREATER other_module)
            set(pair "${other_module}|${module}")
          endif()
          if(NOT pair IN_LIST cycles_told)
            list(APPEND cycles_told "${pair}")
            list(APPEND faults "an include cycle in ${folder}/: ${header} includes ${included}, and ${other} includes ${header} back")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
