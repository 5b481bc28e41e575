# The header-only libraries kdat builds on: CLI11 for its command line and
# nlohmann's JSON for its machine-readable output, both from Debian's
# packages (libcli11-dev, nlohmann-json3-dev).
#
# A cross build for Windows finds nothing under /usr/include, rightly: that
# folder holds the host's C library too. These two are plain C++ headers, so
# a cross build takes them through a folder of its own that holds links to
# just their two folders.
if(CMAKE_CROSSCOMPILING)
  find_path(KDAT_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT KDAT_CLI11_INCLUDE)
    kdat_missing_package(CLI11 libcli11-dev)
  endif()
  find_path(KDAT_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT KDAT_JSON_INCLUDE)
    kdat_missing_package(nlohmann_json nlohmann-json3-dev)
  endif()
  set(KDAT_HEADER_LINKS ${PROJECT_BINARY_DIR}/header-libraries)
  file(MAKE_DIRECTORY ${KDAT_HEADER_LINKS})
  file(CREATE_LINK ${KDAT_CLI11_INCLUDE}/CLI ${KDAT_HEADER_LINKS}/CLI SYMBOLIC)
  file(CREATE_LINK ${KDAT_JSON_INCLUDE}/nlohmann ${KDAT_HEADER_LINKS}/nlohmann SYMBOLIC)
  add_library(kdat-cli11 INTERFACE)
  target_include_directories(kdat-cli11 SYSTEM INTERFACE ${KDAT_HEADER_LINKS})
  add_library(kdat-json INTERFACE)
  target_include_directories(kdat-json SYSTEM INTERFACE ${KDAT_HEADER_LINKS})
else()
  find_package(CLI11 CONFIG QUIET)
  if(NOT CLI11_FOUND)
    kdat_missing_package(CLI11 libcli11-dev)
  endif()
  find_package(nlohmann_json 3.10 CONFIG QUIET)
  if(NOT nlohmann_json_FOUND)
    kdat_missing_package(nlohmann_json nlohmann-json3-dev)
  endif()
  add_library(kdat-cli11 INTERFACE)
  target_link_libraries(kdat-cli11 INTERFACE CLI11::CLI11)
  add_library(kdat-json INTERFACE)
  target_link_libraries(kdat-json INTERFACE nlohmann_json::nlohmann_json)
endif()
