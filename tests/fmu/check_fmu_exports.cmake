# ctest: cmake -DNM=nm -DLIBRARY=pond417.so -DAPI=fmi/fmi2_api.h -P check_fmu_exports.cmake
#
# The Linux binary of the FMU defines exactly the functions of the FMI 2.0
# co-simulation interface (POND_FMI2_FUNCTION_NAMES of fmi2_api.h) among its
# dynamic symbols: nothing of the pond's code or of the C++ runtime linked
# into it shows, so that it cannot clash with what the importer's process
# holds.
cmake_minimum_required(VERSION 3.25)
file(READ "${API}" api)
string(REGEX MATCH "#define POND_FMI2_FUNCTION_NAMES\\(X\\)[^#]*" list_text "${api}")
string(REGEX MATCHALL "X\\((fmi2[A-Za-z]+)\\)" entries "${list_text}")
set(expected "")
foreach(e ${entries})
  string(REGEX REPLACE "X\\((fmi2[A-Za-z]+)\\)" "\\1" name "${e}")
  list(APPEND expected "${name}")
endforeach()
list(SORT expected)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${defined}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES " [TDBRVWui] ([A-Za-z_][A-Za-z0-9_.@]*)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} must define the FMI 2.0 functions only:\n  defines  \"${exported}\"\n  expected \"${expected}\"")
endif()
list(LENGTH expected n)
message(STATUS "${LIBRARY}: the ${n} FMI 2.0 functions and nothing else")
