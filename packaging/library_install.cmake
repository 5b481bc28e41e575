# libkdat for the programs of others: the shared library with its soname link
# (component library), and the unversioned link, the header, kdat.pc and the
# CMake package that find_package(kdat) reads (component development).
set_target_properties(libkdat PROPERTIES EXPORT_NAME kdat)
install(TARGETS libkdat EXPORT kdat-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/kdat/kdat.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kdat COMPONENT development)

set(KDAT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kdat)
install(EXPORT kdat-targets NAMESPACE kdat:: FILE kdatTargets.cmake DESTINATION ${KDAT_CMAKE_PACKAGE_DIR}
        COMPONENT development)
include(CMakePackageConfigHelpers)
# The soname changes with the major version, and so does what a caller may ask for.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kdatConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/kdatConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/kdatConfigVersion.cmake
        DESTINATION ${KDAT_CMAKE_PACKAGE_DIR} COMPONENT development)

# kdat.pc names absolute folders, so it is written when it is installed,
# under the prefix it is installed to.
install(CODE "
  set(KDAT_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/kdat.pc.in\")
  set(KDAT_DESTINATION \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  set(KDAT_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(KDAT_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(KDAT_WRITTEN \"${CMAKE_CURRENT_BINARY_DIR}/installed\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/installed_paths.cmake\")
" COMPONENT development)
