# cmake -DFILE=<binary> -DFORBIDDEN=<regex> -P CheckNeededLibraries.cmake
# Fails when the binary names a shared library matching FORBIDDEN as NEEDED.
execute_process(COMMAND readelf -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf -d ${FILE} failed (${status})")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
foreach(line IN LISTS needed)
  if(line MATCHES "${FORBIDDEN}")
    message(FATAL_ERROR "${FILE} loads a library it must not: ${line}")
  endif()
endforeach()
message(STATUS "${FILE}: no NEEDED library matches ${FORBIDDEN}")
