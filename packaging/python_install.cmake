# The Python module kdat, into the folder where the Python of the prefix
# finds it. The folder is chosen when the module is installed, for the
# prefix installed to (which `--prefix`, or CPack's /usr, may have changed
# since the build was configured): see python_folder.cmake.
set(KDAT_PYTHON_DIR "" CACHE STRING
    "Where the Python module kdat is installed, under the prefix unless absolute; empty: chosen by the prefix")

set(kdat_python_folder "
  set(KDAT_PYTHON_DIR \"${KDAT_PYTHON_DIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/python_folder.cmake\")")
if(KDAT_PYTHON_FILES)
  list(JOIN KDAT_PYTHON_FILES "\" \"" quoted_files)
  install(CODE "${kdat_python_folder}
  file(INSTALL DESTINATION \"\${KDAT_PYTHON_FOLDER}/kdat\" TYPE FILE FILES \"${quoted_files}\")" COMPONENT python)
endif()
# The installed module loads the library installed with it, wherever that
# is: kdat/_installed.py names it. The Debian package leaves it out (its
# component is not packaged): there the library is found by its soname,
# and the module stays the same on every architecture.
install(CODE "${kdat_python_folder}
  set(KDAT_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/_installed.py.in\")
  set(KDAT_DESTINATION \"\${KDAT_PYTHON_FOLDER}/kdat\")
  set(KDAT_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(KDAT_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(KDAT_LIBRARY_NAME \"$<TARGET_SONAME_FILE_NAME:libkdat>\")
  set(KDAT_WRITTEN \"${CMAKE_CURRENT_BINARY_DIR}/installed\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/installed_paths.cmake\")
" COMPONENT python-location)
