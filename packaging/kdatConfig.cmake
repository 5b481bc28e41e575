# find_package(kdat): the imported target kdat::kdat, libkdat with its header.
include("${CMAKE_CURRENT_LIST_DIR}/kdatTargets.cmake")
