# What `cmake --install` puts where: the two programs, their manual pages, the
# README and the licence, and kdat's bash completion; libkdat with its header,
# its pkg-config file and its CMake package; and the Python module over it.
# Nothing of the tests, the fuzz targets or the benchmark is installed.
#
# Each part is a component, one per Debian package: programs, library (the
# shared library alone), development (what a program built against it needs)
# and python.
include(GNUInstallDirs)

# The Python module's files, whichever there are: it is pure Python.
file(GLOB KDAT_PYTHON_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/kdat/*.py)

if(WIN32)
  # Windows has no bin/ or share/ tree to install into: the zip made from a
  # Windows build holds the programs, the texts and the sample batch file
  # side by side. The Windows texts get Windows' line ends here, whatever
  # line ends the checkout gave them, so that Notepad and cmd read them.
  install(TARGETS kdat-extract kdat RUNTIME DESTINATION .)
  # kdat.dll beside the programs and beside the Python package's folder,
  # where the package looks for it; what a C program is built with, in dev/.
  install(TARGETS libkdat RUNTIME DESTINATION . ARCHIVE DESTINATION dev/lib)
  install(FILES include/kdat/kdat.h DESTINATION dev/include/kdat)
  if(KDAT_PYTHON_FILES)
    install(FILES ${KDAT_PYTHON_FILES} DESTINATION kdat)
  endif()
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  foreach(text README-Windows.txt extract-all.bat)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/${text} windows/${text} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows/${text} DESTINATION .)
  endforeach()
  return()
endif()

install(TARGETS kdat-extract kdat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# bash-completion loads a command's completion from this folder, by the
# command's name, the first time the command is completed.
install(FILES completion/kdat.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kdat
        COMPONENT programs)

include(${CMAKE_CURRENT_LIST_DIR}/library_install.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/python_install.cmake)

# The manual pages carry the project's version in their footer; they are
# installed compressed with no name or time in the gzip header, as Debian's
# tools expect, so that the same sources always give the same bytes.
find_program(KDAT_GZIP gzip REQUIRED)
set(manual_pages)
foreach(page kdat-extract.1 kdat.1)
  configure_file(man/${page}.in man/${page} @ONLY)
  add_custom_command(
    OUTPUT man/${page}.gz
    COMMAND ${KDAT_GZIP} -9 -n -c ${page} > ${page}.gz
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMENT "Compressing the manual page ${page}")
  list(APPEND manual_pages ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(kdat-manual-pages ALL DEPENDS ${manual_pages})
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
