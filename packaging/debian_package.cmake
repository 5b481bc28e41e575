# The .deb: its dependencies come from dpkg-shlibdeps, so that zlib, the C++
# runtime and the C library are named at the versions the programs were linked
# against. Four packages come from one build: the programs (kdat-extract),
# libkdat0, libkdat-dev and python3-kdat. Debian asks every package for a
# copyright file and a changelog in its documentation folder; they go into
# the packages only, installed when a component is installed on its own, as
# CPack does, and left out by a plain `cmake --install`.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libkdat0 tells dpkg-shlibdeps what a program linked against it depends on.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Maintainer scripts 0755, other control files 0644, as Debian wants them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The files are packed as installed under /usr, whatever prefix the build was
# configured with, and kdat.pc names /usr, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# One package per component. Each synopsis is the first line of its
# package's description, so the project's summary is not put before them.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL programs library development python)
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
set(KDAT_DEBIAN_VERSION ${PROJECT_VERSION})

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kdat-extract)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
# kdat mount links libfuse3 (a dependency found by dpkg-shlibdeps); unmounting
# takes fusermount3, from fuse3.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS fuse3)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "list, extract and create the DAT archives of Korvelin
kdat-extract is a console tool for the DAT archives of the game Korvelin:
it browses an archive's directory page by page with single key presses and
extracts one entry or all of them into folders beside the archive.
.
kdat does the same work for scripts and batches, and more: it lists
archives as text or JSON, checks every entry, extracts with filters, writes
one entry to standard output, packs a folder into a new archive, and
mounts an archive read-only as a folder (FUSE).
.
Both are safe with broken or hostile archives: names that would lead
outside the destination are refused, and every length and offset is
checked against the file.")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libkdat0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The loader's cache learns of the library through libc's trigger.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/libkdat0.triggers debian/libkdat0/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/libkdat0/triggers)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "library for the DAT archives of Korvelin
libkdat reads the DAT archives of the game Korvelin for other programs:
it lists an archive's entries, reads an entry whole or as a stream,
checks entries and extracts them, with the same verdicts on broken or
hostile archives as the kdat program gives.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkdat-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libkdat0 (= ${KDAT_DEBIAN_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "library for the DAT archives of Korvelin - development files
libkdat reads the DAT archives of the game Korvelin for other programs:
it lists an archive's entries, reads an entry whole or as a stream,
checks entries and extracts them.
.
This package holds the C header kdat/kdat.h, the link to the library,
the pkg-config file kdat.pc and the CMake package kdat (kdat::kdat).")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kdat)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libkdat0 (= ${KDAT_DEBIAN_VERSION})")
# Byte-compiled at install and cleaned away at removal, as Debian's own
# Python packages are.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/python3-kdat/postinst ${CMAKE_CURRENT_BINARY_DIR}/debian/python3-kdat/prerm)
foreach(script postinst prerm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/python3-kdat.${script} debian/python3-kdat/${script} COPYONLY)
endforeach()
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python module for the DAT archives of Korvelin
The module kdat reads the DAT archives of the game Korvelin from Python
in the manner of zipfile: it lists an archive's entries, reads an entry
whole or as a file object, checks entries and extracts them.
.
It calls libkdat through ctypes.")

# CPack calls ldconfig from postinst and postrm of a package with a shared
# library; Debian has the trigger instead. The packed libkdat0 is rewritten
# without those two scripts.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_drop_ldconfig_calls.cmake)

# copyright: the licence in Debian's machine-readable form, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" licence_text "${licence}")
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kdat-extract

Files: *
Copyright: ${holder}
License: Expat
 ${licence_text}
")

# changelog.gz: one entry for the version being packaged, dated when the
# build was configured (or at SOURCE_DATE_EPOCH when that is set).
string(TIMESTAMP KDAT_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in debian/changelog @ONLY)
add_custom_command(
  OUTPUT debian/changelog.gz
  COMMAND ${KDAT_GZIP} -9 -n -c changelog > changelog.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/debian)
add_custom_target(kdat-debian-changelog ALL DEPENDS debian/changelog.gz)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
