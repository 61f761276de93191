# `pondsim run` on the bundled example (mode 3, the layered pond; a coil for the coldest climate) with each
# weather file of the examples folder in its place: every run must succeed,
# and its summary must show the water never below 0 degC.
#   PONDSIM   the program
#   EXAMPLES  the examples folder (weather/ holds the EPW files)
#   WORK      the working folder (emptied first)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PONDSIM} example OUTPUT_VARIABLE example RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "pondsim example failed (exit ${code})")
endif()
string(REGEX MATCH "\nfile = \"[^\"]*\\.epw\"" weather_line "${example}")
if(weather_line STREQUAL "")
  message(FATAL_ERROR "the bundled example names no EPW weather file")
endif()
file(GLOB weather_files ${EXAMPLES}/weather/*.epw)
list(LENGTH weather_files count)
if(count LESS 2)
  message(FATAL_ERROR "expected the weather files of the examples folder, found ${count}")
endif()
foreach(weather ${weather_files})
  get_filename_component(name ${weather} NAME_WE)
  string(REPLACE "${weather_line}" "\nfile = \"${weather}\"" text "${example}")
  string(REPLACE "pondsim_example/results.csv" "${name}/results.csv" text "${text}")
  # The example's coil (one 250 m circuit, 20 % antifreeze) is sized for
  # Chicago's winter; in the colder climates its liquid would freeze before
  # the water does, so the coil here is longer and its liquid stronger (400 m,
  # 25 %: liquid to -9.8 degC, still turbulent).
  string(REGEX REPLACE "\ncircuit_length = 250.0 " "\ncircuit_length = 400.0 " text "${text}")
  string(REGEX REPLACE "\nconcentration = 20 " "\nconcentration = 25 " text "${text}")
  if(NOT text MATCHES "\nconcentration = 25 " OR NOT text MATCHES "\ncircuit_length = 400.0 ")
    message(FATAL_ERROR "the bundled example's circuit_length = 250.0 and concentration = 20 are not where "
                        "this test sets them")
  endif()
  file(WRITE ${WORK}/${name}.toml "${text}")
  execute_process(COMMAND ${PONDSIM} run --no-report ${name}.toml WORKING_DIRECTORY ${WORK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "${name}: exit ${code}\n${out}${err}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${name}: pondsim run failed (exit ${code})")
  endif()
  file(READ ${WORK}/${name}/summary.json summary)
  string(JSON pond_min GET "${summary}" pond_temperature_c min)
  string(JSON below_h GET "${summary}" pond_below_freezing_h)
  string(JSON ice_m GET "${summary}" ice max_thickness_m)
  if(pond_min LESS 0 OR NOT below_h EQUAL 0)
    message(FATAL_ERROR "${name}: the water fell below 0 degC (minimum ${pond_min} degC, ${below_h} h)")
  endif()
  if(NOT ice_m GREATER 0)
    message(FATAL_ERROR "${name}: no ice in a cold climate (thickest ${ice_m} m)")
  endif()
endforeach()
