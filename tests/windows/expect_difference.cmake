# ctest helper: PROGRAM --compare EXPECTED ACTUAL must exit with STATUS (1: the
# files differ, 2: a file cannot be read) and say MESSAGE (a regular expression).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --compare ${EXPECTED} ${ACTUAL}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, not ${STATUS}:\n${out}${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the report does not say \"${MESSAGE}\":\n${err}")
endif()
message(STATUS "as expected:\n${err}")
