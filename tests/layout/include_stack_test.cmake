# The source folders form a one-way stack: a file includes headers of its own
# folder and of the folders below it, never of a folder above it or beside
# it, so that the core never reaches into a program and each concern can be
# read without those that build on it. Host differences stay in *_posix.cpp
# and *_windows.cpp files, never in #if blocks on the host.
#   cmake -DSOURCE=<top of the tree> -P include_stack_test.cmake
cmake_minimum_required(VERSION 3.20)

# Lowest first. The two programs share the top floor and never include each other.
set(floors platform archive names reading extraction creation comparison mounting "kdat-extract|kdat")

set(faults "")
set(floor_number 0)
foreach(floor IN LISTS floors)
  string(REPLACE "|" ";" folders "${floor}")
  foreach(folder IN LISTS folders)
    set(allowed ${folder})
    math(EXPR below "${floor_number} - 1")
    if(below GREATER_EQUAL 0)
      foreach(lower RANGE 0 ${below})
        list(GET floors ${lower} lower_floor)
        string(REPLACE "|" ";" lower_folders "${lower_floor}")
        list(APPEND allowed ${lower_folders})
      endforeach()
    endif()

    file(GLOB sources ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^#include \"[^/\"]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^/\"]+)/.*" "\\1" included "${line}")
        if(NOT included IN_LIST allowed)
          list(APPEND faults "${folder}/ includes ${included}/: ${source}: ${line}")
        endif()
      endforeach()
      file(STRINGS ${source} host_tests REGEX "^#if.*(_WIN32|_WIN64|__linux__|__unix__|__APPLE__)")
      foreach(line IN LISTS host_tests)
        list(APPEND faults "a host test in shared code: ${source}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  math(EXPR floor_number "${floor_number} + 1")
endforeach()

if(faults)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "${faults}")
endif()
