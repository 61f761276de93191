# cmake -DTREE=<folder> -DBINARY=<pond417.so|dll> -DPLATFORM=<linux64|win32|win64> -DFMU=<pond417.fmu> -P package.cmake
#
# The FMU archive of one build: the binary copied into
# TREE/binaries/PLATFORM/ (beside modelDescription.xml and documentation/,
# which the generator wrote into TREE), then TREE zipped into FMU.
cmake_minimum_required(VERSION 3.25)
foreach(v TREE BINARY PLATFORM FMU)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "package.cmake: -D${v}=... is missing")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/zip_fmu.cmake)

get_filename_component(name "${BINARY}" NAME)
set(target "${TREE}/binaries/${PLATFORM}")
file(MAKE_DIRECTORY "${target}")
file(COPY_FILE "${BINARY}" "${target}/${name}.partial")
file(RENAME "${target}/${name}.partial" "${target}/${name}")
pond_zip_fmu("${TREE}" "${FMU}")
