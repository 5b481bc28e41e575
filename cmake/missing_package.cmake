# A library the build needs and cannot find stops the configuration with one
# line that names the Debian package holding it, instead of CMake's general
# advice about package configuration files. The leading space keeps CMake
# from wrapping the line, so that it reads, and can be searched for, whole.
function(kdat_missing_package library debian_package)
  message(FATAL_ERROR " ${library} not found: install Debian's ${debian_package}, or run tools/install-dependencies")
endfunction()
