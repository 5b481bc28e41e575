# The Python module kdat, into the folder where the Python of the prefix
# finds it: Debian's own dist-packages for /usr, otherwise the folder under
# the prefix that Debian's python3 searches (/usr/local/lib/python3.N/
# dist-packages), or lib/python3/dist-packages when it searches none there.
set(KDAT_PYTHON_DIR "" CACHE STRING
    "Where the Python module kdat is installed, under the prefix unless absolute; empty: chosen by the prefix")

function(kdat_python_folder_of_prefix result)
  set(folder lib/python3/dist-packages)
  if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND EXISTS /usr/bin/python3)
    execute_process(COMMAND /usr/bin/python3 -c "import sys; print('\\n'.join(sys.path))"
                    OUTPUT_VARIABLE searched OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(status EQUAL 0)
      string(REPLACE "\n" ";" searched "${searched}")
      foreach(path IN LISTS searched)
        cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${path}" NORMALIZE under_prefix)
        if(under_prefix AND path MATCHES "-packages$")
          file(RELATIVE_PATH folder "${CMAKE_INSTALL_PREFIX}" "${path}")
          break()
        endif()
      endforeach()
    endif()
  endif()
  set(${result} ${folder} PARENT_SCOPE)
endfunction()

if(KDAT_PYTHON_DIR)
  set(KDAT_PYTHON_FOLDER ${KDAT_PYTHON_DIR})
else()
  kdat_python_folder_of_prefix(KDAT_PYTHON_FOLDER)
endif()

if(KDAT_PYTHON_FILES)
  install(FILES ${KDAT_PYTHON_FILES} DESTINATION ${KDAT_PYTHON_FOLDER}/kdat COMPONENT python)
endif()
# The installed module loads the library installed with it, wherever that
# is: kdat/_installed.py names it. The Debian package leaves it out (its
# component is not packaged): there the library is found by its soname,
# and the module stays the same on every architecture.
install(CODE "
  set(KDAT_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/_installed.py.in\")
  set(KDAT_DESTINATION \"${KDAT_PYTHON_FOLDER}/kdat\")
  set(KDAT_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(KDAT_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(KDAT_LIBRARY_NAME \"$<TARGET_SONAME_FILE_NAME:libkdat>\")
  set(KDAT_WRITTEN \"${CMAKE_CURRENT_BINARY_DIR}/installed\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/installed_paths.cmake\")
" COMPONENT python-location)
