# ctest: cmake -DOBJDUMP=... -DDLL=pond417.dll -DPROCESSOR=i686|x86_64 -DAPI=fmi/fmi2_api.h -P check_fmu_dll.cmake
#
# What an importer on Windows needs of the FMU's DLL, read from `objdump -p`:
#   - a DLL of the build's architecture (PE32 for win32, PE32+ for win64);
#   - it exports exactly the functions of the FMI 2.0 co-simulation interface
#     (the names POND_FMI2_FUNCTION_NAMES of fmi2_api.h lists), undecorated;
#   - it imports from the system's own DLLs only (no gcc runtime, no TRNDll.dll:
#     the FMU needs no host).
cmake_minimum_required(VERSION 3.25)
set(SYSTEM_DLLS kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll)
set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed (${status}): ${err}")
endif()

if(PROCESSOR MATCHES "^(i.86|x86)$")
  set(magic "010b")
else()
  set(magic "020b")
endif()
if(NOT text MATCHES "Magic[ \t]+${magic}")
  fail("${DLL} is not a PE file of magic ${magic} (${PROCESSOR})")
endif()

# The expected names, from the header's list.
file(READ "${API}" api)
string(REGEX MATCH "#define POND_FMI2_FUNCTION_NAMES\\(X\\)[^#]*" list_text "${api}")
string(REGEX MATCHALL "X\\((fmi2[A-Za-z]+)\\)" entries "${list_text}")
set(expected "")
foreach(e ${entries})
  string(REGEX REPLACE "X\\((fmi2[A-Za-z]+)\\)" "\\1" name "${e}")
  list(APPEND expected "${name}")
endforeach()
list(SORT expected)
list(LENGTH expected n_expected)
if(n_expected LESS 30)
  fail("found only ${n_expected} names in POND_FMI2_FUNCTION_NAMES of ${API}")
endif()

# The export table: "\t[   n] NAME" after "[Ordinal/Name Pointer] Table".
set(exports "")
string(FIND "${text}" "[Ordinal/Name Pointer] Table" at)
if(at GREATER -1)
  string(SUBSTRING "${text}" ${at} -1 table)
  string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" lines "${table}")
  foreach(l ${lines})
    string(REGEX REPLACE "^\n[ \t]+\\[ *[0-9]+\\] ([^\n ]+).*$" "\\1" name "${l}")
    list(APPEND exports "${name}")
  endforeach()
endif()
list(SORT exports)
if(NOT exports STREQUAL expected)
  fail("exports \"${exports}\"\n  but the FMI 2.0 functions are \"${expected}\"")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" dll_lines "${text}")
foreach(l ${dll_lines})
  string(REGEX REPLACE "DLL Name: ([^ \n]+).*" "\\1" name "${l}")
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST SYSTEM_DLLS AND NOT lower MATCHES "^api-ms-win-")
    fail("imports from ${name}, which is not a system DLL")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
message(STATUS "${DLL}: exports the ${n_expected} FMI 2.0 functions only; imports from system DLLs only")
