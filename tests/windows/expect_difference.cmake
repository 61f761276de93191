# ctest helper: PROGRAM --compare EXPECTED ACTUAL must exit with 1 (the files
# differ) and name the difference MESSAGE (a regular expression).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --compare ${EXPECTED} ${ACTUAL}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "exit status ${status}, not 1 (differ):\n${out}${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the report does not name the planted difference \"${MESSAGE}\":\n${err}")
endif()
message(STATUS "found as expected:\n${err}")
