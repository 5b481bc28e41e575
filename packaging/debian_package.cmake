# The .deb: its dependencies come from dpkg-shlibdeps, so that zlib, the C++
# runtime and the C library are named at the versions the programs were linked
# against. Debian asks every package for a copyright file and a changelog in
# its documentation folder; they go into the package only, through a component
# that `cmake --install` leaves out.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# kdat mount links libfuse3 (a dependency found by dpkg-shlibdeps); unmounting
# takes fusermount3, from fuse3.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fuse3)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts CPACK_PACKAGE_DESCRIPTION_SUMMARY before this, as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kdat-extract is a console tool for the DAT archives of the game Korvelin:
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

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)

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

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
