# Run by `cmake --install`: writes KDAT_TEMPLATE (a file that names where
# things were installed) into KDAT_DESTINATION. The paths are taken under the
# prefix of this install, which `--prefix` may have changed since the build
# was configured; DESTDIR, a staging folder, is never part of them.

function(kdat_installed_path path result)
  if(IS_ABSOLUTE "${path}")
    set(${result} "${path}" PARENT_SCOPE)
  else()
    set(${result} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

set(KDAT_PREFIX "${CMAKE_INSTALL_PREFIX}")
kdat_installed_path("${KDAT_LIBDIR}" KDAT_FULL_LIBDIR)
kdat_installed_path("${KDAT_INCLUDEDIR}" KDAT_FULL_INCLUDEDIR)
kdat_installed_path("${KDAT_DESTINATION}" destination)
if(DEFINED KDAT_LIBRARY_NAME)
  # As a Python string literal.
  set(KDAT_LIBRARY_PATH "${KDAT_FULL_LIBDIR}/${KDAT_LIBRARY_NAME}")
  string(REPLACE "\\" "\\\\" KDAT_LIBRARY_PATH "${KDAT_LIBRARY_PATH}")
  string(REPLACE "\"" "\\\"" KDAT_LIBRARY_PATH "${KDAT_LIBRARY_PATH}")
endif()

get_filename_component(name "${KDAT_TEMPLATE}" NAME_WLE)
configure_file("${KDAT_TEMPLATE}" "${KDAT_WRITTEN}/${name}" @ONLY)
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${KDAT_WRITTEN}/${name}")
