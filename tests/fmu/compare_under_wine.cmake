# ctest: cmake -DEMULATOR=wine -DIMPORTER=fmu_importer.exe -DDLL=pond417.dll -DLINUX_IMPORTER=fmu_importer
#              -DLINUX_DIR=<Linux build>/fmi/fmu -DSCENARIO=name -DOUT=folder [-DCOMPARE=OFF]
#              -P compare_under_wine.cmake
#
# Runs scenario SCENARIO with our importer and the FMU's DLL under the
# emulator (its own checks run there), then, unless COMPARE is OFF, with the
# Linux importer and the Linux build's pond417.so, and compares the two
# tables within RELATIVE (1e-12 unless given; texts exactly). Both load
# their binary with the GUID of the Linux build's modelDescription.xml: the
# one the released FMU carries.
cmake_minimum_required(VERSION 3.25)
set(description "${LINUX_DIR}/pond417/modelDescription.xml")
foreach(f "${LINUX_IMPORTER}" "${LINUX_DIR}/pond417.so" "${description}")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "${f} does not exist: build the Linux FMU and its importer first "
                        "(cmake --preset release && cmake --build --preset release --target fmu fmu_importer)")
  endif()
endforeach()
set(windows_csv "${OUT}/${SCENARIO}.windows.csv")
set(linux_csv "${OUT}/${SCENARIO}.linux.csv")
file(REMOVE "${windows_csv}" "${linux_csv}")
execute_process(COMMAND ${EMULATOR} ${IMPORTER} --scenario ${SCENARIO} --binary ${DLL}
                        --model-description ${description} --output ${windows_csv}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the importer under Wine (${IMPORTER}) failed with ${status}:\n${out}${err}")
endif()
message(STATUS "${out}")
if(DEFINED COMPARE AND NOT COMPARE)
  message(STATUS "${SCENARIO}: run for its own checks, not compared")
  return()
endif()
execute_process(COMMAND ${LINUX_IMPORTER} --scenario ${SCENARIO} --binary ${LINUX_DIR}/pond417.so
                        --model-description ${description} --output ${linux_csv}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Linux importer (${LINUX_IMPORTER}) failed with ${status}:\n${out}${err}")
endif()
if(NOT DEFINED RELATIVE)
  set(RELATIVE 1e-12)
endif()
execute_process(COMMAND ${LINUX_IMPORTER} --compare ${linux_csv} ${windows_csv} --relative ${RELATIVE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${out}${err}")
endif()
message(STATUS "${out}")
