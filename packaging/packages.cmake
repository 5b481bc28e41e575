# The packages `cpack` makes from a build: a .deb on Debian and its kin, and a
# .zip from each Windows build. Both are named after the project's version.
set(KDAT_MAINTAINER "kdat-extract developers <kdat-extract@users.noreply.example>")

set(CPACK_PACKAGE_NAME kdat-extract)
set(CPACK_PACKAGE_VENDOR "the kdat-extract developers")
set(CPACK_PACKAGE_CONTACT "${KDAT_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list, extract and create the DAT archives of Korvelin")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/debian_package.cmake)
endif()

include(CPack)
