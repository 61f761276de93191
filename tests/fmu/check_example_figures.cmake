# fmu.example: the heat-pump example of docs/fmu.md run as the page says
# (`--days 10`), and the figures the page quotes are those it prints: its
# tenth day's line and its iterations, verbatim.
#   -DPYTHON=... -DEXAMPLE=examples/fmu/heat_pump_loop.py -DFMU=pond417.fmu -DDOC=docs/fmu.md
execute_process(COMMAND ${PYTHON} ${EXAMPLE} ${FMU} --days 10 OUTPUT_VARIABLE printed ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the example failed (${status}):\n${printed}${errors}")
endif()
message(STATUS "the example printed:\n${printed}")
string(REGEX MATCH "day  10: [^\n]*" day_10 "${printed}")
string(REGEX MATCH "loop closed within [0-9]+ iterations" iterations "${printed}")
if(NOT day_10 OR NOT iterations)
  message(FATAL_ERROR "the example printed no tenth day or no iterations:\n${printed}")
endif()
file(READ ${DOC} page)
foreach(figure "${day_10}" "${iterations}")
  string(FIND "${page}" "${figure}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${DOC} does not quote what the example prints: \"${figure}\"")
  endif()
endforeach()
