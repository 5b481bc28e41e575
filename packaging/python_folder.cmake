# Run by `cmake --install`: sets KDAT_PYTHON_FOLDER, the absolute folder the
# module kdat goes into, for the prefix installed to. KDAT_PYTHON_DIR, when
# set, names it (under the prefix unless absolute). Otherwise: Debian's own
# dist-packages for /usr; for another prefix, the folder under it ending in
# -packages that Debian's python3 searches (/usr/local/lib/python3.N/
# dist-packages); lib/python3/dist-packages when it searches none there.

function(kdat_searched_folder_under prefix result)
  set(${result} "" PARENT_SCOPE)
  if(NOT EXISTS /usr/bin/python3)
    return()
  endif()
  execute_process(COMMAND /usr/bin/python3 -c "import sys; print('\\n'.join(sys.path))"
                  OUTPUT_VARIABLE searched OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    return()
  endif()
  string(REPLACE "\n" ";" searched "${searched}")
  foreach(path IN LISTS searched)
    cmake_path(IS_PREFIX prefix "${path}" NORMALIZE under_prefix)
    if(under_prefix AND path MATCHES "-packages$")
      set(${result} "${path}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

if(IS_ABSOLUTE "${KDAT_PYTHON_DIR}")
  set(KDAT_PYTHON_FOLDER "${KDAT_PYTHON_DIR}")
elseif(KDAT_PYTHON_DIR)
  set(KDAT_PYTHON_FOLDER "${CMAKE_INSTALL_PREFIX}/${KDAT_PYTHON_DIR}")
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KDAT_PYTHON_FOLDER /usr/lib/python3/dist-packages)
else()
  kdat_searched_folder_under("${CMAKE_INSTALL_PREFIX}" KDAT_PYTHON_FOLDER)
  if(NOT KDAT_PYTHON_FOLDER)
    set(KDAT_PYTHON_FOLDER "${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages")
  endif()
endif()
