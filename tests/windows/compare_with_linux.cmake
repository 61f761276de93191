# ctest: cmake -DHOST=pondhost.exe -DEMULATOR=wine -DSCENARIO=name -DOUT=folder [-DLINUX_PROGRAM=pond_scenarios]
#              [-DRELATIVE=r] [-DABSOLUTE=a] -P ...
#
# Runs scenario SCENARIO in the Windows host under the emulator (its own checks
# run there), then, when the Linux build's scenario program is given, the same
# scenario on Linux, and compares the two tables within 1e-9 relative (or
# RELATIVE; or within ABSOLUTE, 0 unless given): the C runtimes' math
# functions may differ in the last bit, nothing more.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED RELATIVE)
  set(RELATIVE 1e-9)
endif()
if(NOT DEFINED ABSOLUTE)
  set(ABSOLUTE 0)
endif()
set(windows_csv "${OUT}/${SCENARIO}.windows.csv")
set(linux_csv "${OUT}/${SCENARIO}.linux.csv")
file(REMOVE "${windows_csv}" "${linux_csv}")
execute_process(COMMAND ${EMULATOR} ${HOST} --scenario ${SCENARIO} --output ${windows_csv}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Windows host (${HOST}) failed with ${status}:\n${out}${err}")
endif()
message(STATUS "${out}")
if(NOT LINUX_PROGRAM)
  message(STATUS "no Linux scenario program given (POND_LINUX_SCENARIOS): not compared")
  return()
endif()
if(NOT EXISTS "${LINUX_PROGRAM}")
  message(FATAL_ERROR "the Linux scenario program ${LINUX_PROGRAM} does not exist: build it first "
                      "(cmake --build --preset dev --target pond_scenarios), or configure with "
                      "-DPOND_LINUX_SCENARIOS= to run the Windows side alone")
endif()
execute_process(COMMAND ${LINUX_PROGRAM} --scenario ${SCENARIO} --output ${linux_csv}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Linux scenario program (${LINUX_PROGRAM}) failed with ${status}:\n${out}${err}")
endif()
execute_process(COMMAND ${LINUX_PROGRAM} --compare ${linux_csv} ${windows_csv} --relative ${RELATIVE} --absolute ${ABSOLUTE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}${err}")
endif()
message(STATUS "${out}")
