# The manual pages render without a warning from groff, and kdat-extract's page
# shows every text of kdat-extract/messages.h: each piece of a message between its
# printf conversions appears in the page as rendered.
#
# cmake -DGROFF=... -DPAGES=<folder of kdat-extract.1 and kdat.1> -DMESSAGES=<messages.h> -P manual_pages_test.cmake

function(render page out)
  # One paragraph per line, so that no text is broken or hyphenated across
  # lines; plain characters, without overstriking for bold or underline.
  execute_process(
    COMMAND ${GROFF} -ww -mandoc -Tascii -rLL=3000n -P-c -P-b -P-o -P-u ${page}
    OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${page}: groff ended with ${status}:\n${warnings}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

render(${PAGES}/kdat.1 unused)
render(${PAGES}/kdat-extract.1 page)

file(STRINGS ${MESSAGES} lines REGEX "^inline constexpr char k[A-Za-z]+\\[\\] = \".*\";$")
if(NOT lines)
  message(FATAL_ERROR "${MESSAGES} holds no message")
endif()
set(missing "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^inline constexpr char (k[A-Za-z]+)\\[\\] = \"(.*)\";$" "\\1;\\2" fields "${line}")
  list(GET fields 0 name)
  list(GET fields 1 text)
  # The pieces between conversions and line ends, without their outer blanks.
  string(REGEX REPLACE "%[-+ #0-9.]*[a-zA-Z]|\\\\n" ";" pieces "${text}")
  foreach(piece IN LISTS pieces)
    string(STRIP "${piece}" piece)
    if(piece STREQUAL "")
      continue()
    endif()
    string(FIND "${page}" "${piece}" at)
    if(at EQUAL -1)
      string(APPEND missing "  ${name}: \"${piece}\"\n")
    endif()
  endforeach()
endforeach()
if(missing)
  message(FATAL_ERROR "kdat-extract.1 does not show these texts:\n${missing}")
endif()
list(LENGTH lines count)
message(STATUS "kdat-extract.1 shows all ${count} texts of ${MESSAGES}")
