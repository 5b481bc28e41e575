# What `cmake --install` puts where: the two programs, their manual pages, the
# README and the licence, and kdat's bash completion. Nothing of the tests,
# the fuzz targets or the benchmark is installed.
include(GNUInstallDirs)

if(WIN32)
  # Windows has no bin/ or share/ tree to install into: the zip made from a
  # Windows build holds the programs, the texts and the sample batch file
  # side by side. The Windows texts get Windows' line ends here, whatever
  # line ends the checkout gave them, so that Notepad and cmd read them.
  install(TARGETS kdat-extract kdat RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  foreach(text README-Windows.txt extract-all.bat)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/${text} windows/${text} @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows/${text} DESTINATION .)
  endforeach()
  return()
endif()

install(TARGETS kdat-extract kdat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# bash-completion loads a command's completion from this folder, by the
# command's name, the first time the command is completed.
install(FILES completion/kdat.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kdat)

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
install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
