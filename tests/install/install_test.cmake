# `cmake --install` of the build puts exactly the two programs, their manual
# pages, the README, the licence and kdat's bash completion, libkdat with its
# links, header, kdat.pc and CMake package, and the Python module with the
# path of the library installed with it under the prefix. The installed kdat
# tells the project's version, kdat.pc names the prefix installed to, and the
# installed module, run by Debian's python3, reads a sample archive through
# the installed library.
#
# cmake -DBUILD=<build folder> -DPREFIX=<scratch folder> -DVERSION=x.y.z -DSOURCE=<source folder>
#       -DLIBDIR=<libdir> -DCONFIG=<build type or noconfig>
#       -DPKG_CONFIG=<pkg-config> -DMODULE_RUNS=<ON: run the installed module> -P install_test.cmake

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${status}")
endif()

# No Python searches the scratch prefix: the module goes into the folder
# Debian's Python has under a prefix of its own.
set(PYTHON_DIR lib/python3/dist-packages)
file(GLOB python_sources RELATIVE ${SOURCE}/python ${SOURCE}/python/kdat/*.py)
list(TRANSFORM python_sources PREPEND ${PYTHON_DIR}/)
file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected
  bin/kdat
  bin/kdat-extract
  include/kdat/kdat.h
  ${LIBDIR}/cmake/kdat/kdatConfig.cmake
  ${LIBDIR}/cmake/kdat/kdatConfigVersion.cmake
  ${LIBDIR}/cmake/kdat/kdatTargets-${CONFIG}.cmake
  ${LIBDIR}/cmake/kdat/kdatTargets.cmake
  ${LIBDIR}/libkdat.so
  ${LIBDIR}/libkdat.so.0
  ${LIBDIR}/libkdat.so.${VERSION}
  ${LIBDIR}/pkgconfig/kdat.pc
  ${python_sources}
  ${PYTHON_DIR}/kdat/_installed.py
  share/bash-completion/completions/kdat
  share/doc/kdat-extract/LICENSE
  share/doc/kdat-extract/README.md
  share/man/man1/kdat-extract.1.gz
  share/man/man1/kdat.1.gz)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed "${installed}")
  message(FATAL_ERROR "cmake --install put these files under the prefix:\n  ${installed}")
endif()

execute_process(COMMAND ${PREFIX}/bin/kdat --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "kdat ${VERSION}\n")
  message(FATAL_ERROR "the installed kdat --version ended with ${status} and printed: ${version}")
endif()

# Both links lead to the one library, which names its soname.
file(READ_SYMLINK ${PREFIX}/${LIBDIR}/libkdat.so development_link)
file(READ_SYMLINK ${PREFIX}/${LIBDIR}/libkdat.so.0 soname_link)
if(NOT development_link STREQUAL "libkdat.so.0" OR NOT soname_link STREQUAL "libkdat.so.${VERSION}")
  message(FATAL_ERROR "libkdat.so leads to ${development_link}, libkdat.so.0 to ${soname_link}")
endif()

set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig ${PKG_CONFIG})
execute_process(COMMAND ${pkg_config} --exact-version=${VERSION} kdat RESULT_VARIABLE version_status)
execute_process(COMMAND ${pkg_config} --cflags --libs kdat
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT version_status EQUAL 0 OR NOT status EQUAL 0
   OR NOT flags STREQUAL "-I${PREFIX}/include -L${PREFIX}/${LIBDIR} -lkdat")
  message(FATAL_ERROR "pkg-config kdat is not of version ${VERSION} (${version_status}), or ended with ${status} "
                      "and gave: ${flags}")
endif()

file(READ ${PREFIX}/${PYTHON_DIR}/kdat/_installed.py installed_py)
if(NOT installed_py MATCHES "\nLIBRARY = \"${PREFIX}/${LIBDIR}/libkdat.so.0\"\n")
  message(FATAL_ERROR "kdat/_installed.py names another library:\n${installed_py}")
endif()

# The module loads the installed library, not the build's, and reads every
# entry of the sample that the build's maker writes.
if(MODULE_RUNS AND python_sources AND EXISTS /usr/bin/python3)
  execute_process(COMMAND ${BUILD}/make-sample-archive ${PREFIX}/sample OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(read_sample [=[
import sys, kdat
with kdat.open(sys.argv[1]) as archive:
    entries = list(archive)
    size = sum(len(archive.read(entry)) for entry in entries)
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libkdat" in line]
print(len(entries), size, sorted(set(loaded)))
]=])
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=KDAT_LIBRARY PYTHONPATH=${PREFIX}/${PYTHON_DIR}
            /usr/bin/python3 -c "${read_sample}" ${PREFIX}/sample/korvelin-sample.dat
    OUTPUT_VARIABLE read ERROR_VARIABLE problems OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  execute_process(COMMAND ${PREFIX}/bin/kdat info ${PREFIX}/sample/korvelin-sample.dat OUTPUT_VARIABLE info)
  string(REGEX MATCH "\nEntries: ([0-9]+) .*\nTotal size: ([0-9]+) bytes" _ "${info}")
  set(wanted "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ['${PREFIX}/${LIBDIR}/libkdat.so.${VERSION}']")
  if(NOT status EQUAL 0 OR NOT read STREQUAL wanted)
    message(FATAL_ERROR "the installed module ended with ${status} and printed: ${read}\n"
                        "(entries, bytes and the library loaded: ${wanted})\n${problems}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
