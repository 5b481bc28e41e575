# The Windows programs' resources, compiled with windres into each .exe: the
# manifest (packaging/windows/program.manifest) and a version resource made
# from project()'s version, one .rc per program.
#
# The manifest starts the programs with the user's own rights, never
# elevated; names the Windows versions they are known to run on; and makes
# them long-path aware, so that where long paths are enabled Windows holds no
# plain path to 260 characters. It sets no activeCodePage: the ANSI code page
# stays the one the user's Windows has, as kdat-extract reads its command
# line and the archives' names in it.
enable_language(RC)

file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE KDAT_RESOURCE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REPLACE "\"" "\"\"" KDAT_RESOURCE_COPYRIGHT "${KDAT_RESOURCE_COPYRIGHT}")
set(KDAT_RESOURCE_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/windows/program.manifest)
if(PROJECT_VERSION_PATCH STREQUAL "")
  set(KDAT_RESOURCE_PATCH 0)
else()
  set(KDAT_RESOURCE_PATCH ${PROJECT_VERSION_PATCH})
endif()

function(kdat_add_windows_resources program description)
  set(KDAT_RESOURCE_PROGRAM ${program})
  set(KDAT_RESOURCE_DESCRIPTION "${description}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows/program.rc.in resources/${program}.rc @ONLY)
  target_sources(${program} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/resources/${program}.rc)
  # windres reads the manifest while it compiles: a change to it rebuilds the resources.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/resources/${program}.rc PROPERTIES
    OBJECT_DEPENDS ${KDAT_RESOURCE_MANIFEST})
endfunction()

kdat_add_windows_resources(kdat-extract "kdat-extract: browse and extract the DAT archives of Korvelin")
kdat_add_windows_resources(kdat "kdat: list, check, extract and create the DAT archives of Korvelin")
