# `cmake --install` of the build puts exactly the two programs, their manual
# pages, the README, the licence and kdat's bash completion under the prefix,
# and the installed kdat tells the project's version.
#
# cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -DVERSION=x.y.z -P install_test.cmake

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${status}")
endif()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected
  bin/kdat
  bin/kdat-extract
  share/bash-completion/completions/kdat
  share/doc/kdat-extract/LICENSE
  share/doc/kdat-extract/README.md
  share/man/man1/kdat-extract.1.gz
  share/man/man1/kdat.1.gz)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed "${installed}")
  message(FATAL_ERROR "cmake --install put these files under the prefix:\n  ${installed}")
endif()

execute_process(COMMAND ${PREFIX}/bin/kdat --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "kdat ${VERSION}\n")
  message(FATAL_ERROR "the installed kdat --version ended with ${status} and printed: ${version}")
endif()
file(REMOVE_RECURSE ${PREFIX})
