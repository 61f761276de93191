# ctest: cmake -DFMU=<release folder>/pond417.fmu -DDLL=pond417.dll -DPLATFORM=win32|win64 -DWORK=folder
#              -P check_release_fmu.cmake
#
# The release FMU as the standard lays it out: modelDescription.xml at the
# top, documentation/index.html, binaries/linux64/pond417.so and this build's
# DLL, byte for byte, as binaries/PLATFORM/pond417.dll; every binary carries
# the model description's GUID.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${FMU}")
  message(FATAL_ERROR "${FMU} does not exist: build the Linux FMU (cmake --build --preset release --target fmu) "
                      "and then this preset again")
endif()
file(REMOVE_RECURSE "${WORK}")
file(ARCHIVE_EXTRACT INPUT "${FMU}" DESTINATION "${WORK}")
set(failures "")
foreach(f modelDescription.xml documentation/index.html binaries/linux64/pond417.so binaries/${PLATFORM}/pond417.dll)
  if(NOT EXISTS "${WORK}/${f}")
    string(APPEND failures "  no ${f}\n")
  endif()
endforeach()
if(NOT failures)
  file(SHA256 "${DLL}" want)
  file(SHA256 "${WORK}/binaries/${PLATFORM}/pond417.dll" have)
  if(NOT want STREQUAL have)
    string(APPEND failures "  binaries/${PLATFORM}/pond417.dll is not ${DLL}\n")
  endif()
  file(READ "${WORK}/modelDescription.xml" xml)
  string(REGEX MATCH "guid=\"(\\{[0-9a-f-]+\\})\"" m "${xml}")
  set(guid "${CMAKE_MATCH_1}")
  file(GLOB binaries "${WORK}/binaries/*/*")
  foreach(b ${binaries})
    file(STRINGS "${b}" ids REGEX "\\{[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+\\}")
    string(FIND "${ids}" "${guid}" at)
    if(at EQUAL -1)
      string(APPEND failures "  ${b} does not carry the GUID ${guid}\n")
    endif()
  endforeach()
endif()
if(failures)
  message(FATAL_ERROR "${FMU}:\n${failures}")
endif()
file(GLOB platforms RELATIVE "${WORK}/binaries" "${WORK}/binaries/*")
message(STATUS "${FMU}: GUID ${guid}, binaries ${platforms}")
