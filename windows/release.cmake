# cmake -DDLL=<type417.dll> -DDIST=<folder> -DARCH=x86|x64 [-DDECKS=<folder>] -P release.cmake
#
# Copies the component DLL to DIST/ARCH/type417.dll and the example decks
# (every DECKS/*.dck) to DIST/examples/ with CRLF line ends (as TRNSYS on Windows keeps decks,
# whatever line ends the checkout has), and rewrites DIST/SHA256SUMS over every
# DIST/*/type417.dll, the deck and the FMU DIST/pond417.fmu (fmi/fmu/release_fmu.cmake
# assembles it before), in the format of
# `sha256sum` (so `sha256sum -c SHA256SUMS` checks them in DIST). Each file is
# written to a temporary name and renamed, so that a reader sees the old file
# or the new one, never half of one. Build the two architectures one after the
# other: two builds at once could each list the folder before the other's copy.
cmake_minimum_required(VERSION 3.25)
foreach(v DLL DIST ARCH)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "release.cmake: -D${v}=... is missing")
  endif()
endforeach()
if(NOT EXISTS "${DLL}")
  message(FATAL_ERROR "release.cmake: the DLL ${DLL} does not exist")
endif()

set(target_dir "${DIST}/${ARCH}")
file(MAKE_DIRECTORY "${target_dir}")
file(COPY_FILE "${DLL}" "${target_dir}/type417.dll.partial")
file(RENAME "${target_dir}/type417.dll.partial" "${target_dir}/type417.dll")

if(DEFINED DECKS)
  file(GLOB decks "${DECKS}/*.dck")
  foreach(deck ${decks})
    get_filename_component(deck_name "${deck}" NAME)
    file(READ "${deck}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(MAKE_DIRECTORY "${DIST}/examples")
    file(WRITE "${DIST}/examples/${deck_name}.partial" "${text}")
    file(RENAME "${DIST}/examples/${deck_name}.partial" "${DIST}/examples/${deck_name}")
  endforeach()
endif()
file(SIZE "${DLL}" dll_bytes)
message(STATUS "${ARCH}/type417.dll: ${dll_bytes} bytes")

file(GLOB released RELATIVE "${DIST}" "${DIST}/*/type417.dll" "${DIST}/examples/*.dck" "${DIST}/*.fmu")
list(SORT released)
set(sums "")
foreach(f ${released})
  file(SHA256 "${DIST}/${f}" hash)
  string(APPEND sums "${hash}  ${f}\n")
endforeach()
file(WRITE "${DIST}/SHA256SUMS.partial" "${sums}")
file(RENAME "${DIST}/SHA256SUMS.partial" "${DIST}/SHA256SUMS")
message(STATUS "${DIST}/SHA256SUMS:\n${sums}")
