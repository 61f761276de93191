# cmake -DLINUX_FMU=<Linux build>/fmi/fmu/pond417.fmu -DDLL=pond417.dll -DPLATFORM=win32|win64 -DDIST=<folder>
#       -P release_fmu.cmake
#
# The release FMU beside the DLLs, DIST/pond417.fmu, assembled by each Windows
# build from:
#   - the Linux build's FMU: its modelDescription.xml, documentation/ and
#     binaries/linux64 (the model description is generated on Linux, from
#     the same interface table the DLLs are built from);
#   - this build's DLL as binaries/PLATFORM/pond417.dll;
#   - the other Windows build's DLL, from the previous run (kept in DIST/fmu/,
#     the unpacked release FMU).
# A binary whose GUID is not the model description's (built from other
# sources) is left out with a warning, so that the archive never pairs a
# binary with a description it does not match. Without the Linux FMU nothing
# is assembled (a warning; fmu.windows.release then fails).
cmake_minimum_required(VERSION 3.25)
foreach(v LINUX_FMU DLL PLATFORM DIST)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "release_fmu.cmake: -D${v}=... is missing")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/zip_fmu.cmake)
if(NOT LINUX_FMU OR NOT EXISTS "${LINUX_FMU}")
  message(WARNING "release_fmu.cmake: no Linux FMU at \"${LINUX_FMU}\": ${DIST}/pond417.fmu is not assembled. "
                  "Build it first: cmake --preset release && cmake --build --preset release --target fmu")
  return()
endif()

set(tree "${DIST}/fmu")
set(linux "${DIST}/fmu.linux")
file(REMOVE_RECURSE "${linux}")
file(ARCHIVE_EXTRACT INPUT "${LINUX_FMU}" DESTINATION "${linux}")
file(REMOVE_RECURSE "${tree}/modelDescription.xml" "${tree}/documentation" "${tree}/binaries/linux64")
file(MAKE_DIRECTORY "${tree}/binaries")
file(COPY "${linux}/modelDescription.xml" "${linux}/documentation" DESTINATION "${tree}")
file(COPY "${linux}/binaries/linux64" DESTINATION "${tree}/binaries")
file(REMOVE_RECURSE "${linux}")
file(MAKE_DIRECTORY "${tree}/binaries/${PLATFORM}")
file(COPY_FILE "${DLL}" "${tree}/binaries/${PLATFORM}/pond417.dll")

file(READ "${tree}/modelDescription.xml" xml)
if(NOT xml MATCHES "guid=\"(\\{[0-9a-f-]+\\})\"")
  message(FATAL_ERROR "release_fmu.cmake: ${tree}/modelDescription.xml has no guid")
endif()
set(guid "${CMAKE_MATCH_1}")
file(GLOB binaries "${tree}/binaries/*/*")
foreach(b ${binaries})
  file(STRINGS "${b}" ids REGEX "\\{[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+-[0-9a-f]+\\}")
  string(FIND "${ids}" "${guid}" at)
  if(at EQUAL -1)
    file(RELATIVE_PATH name "${tree}" "${b}")
    message(WARNING "release_fmu.cmake: ${name} is not of the model description's GUID ${guid} "
                    "(built from other sources): left out of the FMU; rebuild its preset")
    file(REMOVE "${b}")
  endif()
endforeach()

pond_zip_fmu("${tree}" "${DIST}/pond417.fmu")
file(GLOB platforms RELATIVE "${tree}/binaries" "${tree}/binaries/*")
message(STATUS "${DIST}/pond417.fmu: GUID ${guid}, binaries ${platforms}")
