# A library that cannot be found stops the configuration with the line that
# names its Debian package and tools/install-dependencies, not with CMake's
# general text. Each library in turn is hidden from find_package (or from
# pkg-config) in a configuration of the whole project, in one scratch build whose compiler
# checks are made once.
#
# cmake -DSOURCE=<the project> -DSCRATCH=<scratch folder> -DGENERATOR=<generator> -DCXX=<compiler>
#       -P missing_package_test.cmake

# libfuse3 first: pkg-config's answer, once found, is kept in the cache and not asked again.
set(cases
  "libfuse3 libfuse3-dev"
  "ZLIB zlib1g-dev"
  "CLI11 libcli11-dev"
  "nlohmann_json nlohmann-json3-dev"
  "GTest libgtest-dev")
set(libraries ZLIB CLI11 nlohmann_json GTest)

file(REMOVE_RECURSE ${SCRATCH})
foreach(case IN LISTS cases)
  separate_arguments(case)
  list(GET case 0 hidden)
  list(GET case 1 debian_package)
  set(switches)
  foreach(library IN LISTS libraries)
    if(library STREQUAL hidden)
      list(APPEND switches -DCMAKE_DISABLE_FIND_PACKAGE_${library}=ON)
    else()
      list(APPEND switches -DCMAKE_DISABLE_FIND_PACKAGE_${library}=OFF)
    endif()
  endforeach()
  # libfuse3 is found through pkg-config, which finds nothing in a folder that holds nothing.
  set(environment)
  if(hidden STREQUAL "libfuse3")
    set(environment ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${SCRATCH}/no-pkg-config-files PKG_CONFIG_PATH=)
  endif()
  execute_process(
    COMMAND ${environment} ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DKDAT_BUILD_TESTS=ON -DKDAT_BUILD_BENCH=OFF
            ${switches}
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
  set(line "${hidden} not found: install Debian's ${debian_package}, or run tools/install-dependencies")
  string(FIND "${errors}" "\n   ${line}\n" at)
  if(status EQUAL 0 OR at EQUAL -1 OR errors MATCHES "Could not find|Could NOT find")
    message(FATAL_ERROR "with ${hidden} hidden, configuring ended with ${status} and said:\n${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
