# cmake -DDLL=<type417.dll> -DARCH=x86|x64 -DPAGE=<docs/windows.md> -P check_dll_size.cmake
#
# The size docs/windows.md gives for the DLL of ARCH ("about 570 KB (x86)")
# is the size of the DLL built here, to within 10 % (the figure is rounded,
# and a compiler update moves it a little). A failure says what to write.
cmake_minimum_required(VERSION 3.25)
foreach(v DLL ARCH PAGE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "check_dll_size.cmake: -D${v}=... is missing")
  endif()
endforeach()
file(SIZE "${DLL}" bytes)
math(EXPR kb "(${bytes} + 512) / 1024")
file(READ "${PAGE}" page)
string(REGEX MATCH "([0-9]+) KB \\(${ARCH}\\)" found "${page}")
if(NOT found)
  message(FATAL_ERROR "${PAGE} gives no size of the ${ARCH} DLL as \"N KB (${ARCH})\"; "
                      "type417.dll is ${bytes} bytes, ${kb} KB")
endif()
set(documented ${CMAKE_MATCH_1})
math(EXPR low "${kb} * 9 / 10")
math(EXPR high "${kb} * 11 / 10")
if(documented LESS low OR documented GREATER high)
  message(FATAL_ERROR "${PAGE} says ${documented} KB (${ARCH}), but type417.dll is ${bytes} bytes, ${kb} KB: "
                      "write ${kb} KB there")
endif()
message(STATUS "type417.dll (${ARCH}): ${bytes} bytes, ${kb} KB; ${PAGE} says ${documented} KB")
