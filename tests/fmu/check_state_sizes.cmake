# ctest: cmake -DIMPORTER=fmu_importer -DBINARY=pond417.so -DDESCRIPTION=modelDescription.xml
#              -DOUT=file.csv -DPAGE=docs/fmu.md -P check_state_sizes.cmake
#
# The serialised states' sizes that docs/fmu.md quotes are the ones the
# conformance scenario measures (it prints "serialised states: A, B, C, D
# bytes"), so that the page follows any change of what a mode carries.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${IMPORTER} --scenario conformance --binary ${BINARY} --model-description ${DESCRIPTION}
                        --output ${OUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the conformance scenario failed (${status}):\n${out}${err}")
endif()
if(NOT out MATCHES "serialised states: ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+) bytes")
  message(FATAL_ERROR "the conformance scenario printed no sizes of serialised states:\n${out}")
endif()
set(measured "${CMAKE_MATCH_1} bytes in mode 1, ${CMAKE_MATCH_2} in mode 2, ${CMAKE_MATCH_3} in mode 3 with 20 layers and ${CMAKE_MATCH_4} with 40")
file(READ "${PAGE}" page)
string(REGEX REPLACE "[ \t\r\n]+" " " page "${page}")
string(FIND "${page}" "${measured}" at)
if(at EQUAL -1)
  string(REGEX MATCH "[0-9]+ bytes in mode 1, [0-9]+ in mode 2, [0-9]+ in mode 3 with 20 layers and [0-9]+ with 40" quoted "${page}")
  message(FATAL_ERROR "${PAGE} quotes \"${quoted}\"; measured: \"${measured}\"")
endif()
message(STATUS "${PAGE} quotes the measured sizes: ${measured}")
