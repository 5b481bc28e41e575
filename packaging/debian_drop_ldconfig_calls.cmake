# Run by cpack after the packages are made: libkdat0 gets from CPack a
# postinst and a postrm that only call ldconfig, which Debian wants done by
# the ldconfig trigger the package activates instead. The package is
# unpacked, the two scripts dropped, and the package packed again.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  if(NOT name MATCHES "^libkdat0_")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/libkdat0-repack")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    if(NOT EXISTS "${tree}/DEBIAN/${script}")
      continue()
    endif()
    file(STRINGS "${tree}/DEBIAN/${script}" commands REGEX "^[^#]")
    foreach(command IN LISTS commands)
      if(NOT command MATCHES "^(set -e|if .*|fi|\t*ldconfig)$")
        message(FATAL_ERROR "${name}: ${script} does more than call ldconfig: ${command}")
      endif()
    endforeach()
    file(REMOVE "${tree}/DEBIAN/${script}")
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
