# ctest: cmake -DOBJDUMP=... -DDLL=type417.dll -DKERNEL=<our stand-in kernel DLL>
#              -DPROCESSOR=i686|x86_64 [-DKERNEL_DLL=<name>] -P check_dll.cmake
#
# What TRNSYS needs of the component DLL, read from `objdump -p`:
#   - it is a DLL of the build's architecture (PE32 for 32-bit, PE32+ for 64-bit);
#   - it exports exactly one name, TYPE417, undecorated;
#   - it imports from no DLL but the TRNSYS kernel library of its architecture
#     and the system's own (KERNEL32.dll, msvcrt.dll and the like), so that it
#     runs on a machine with nothing of gcc's runtime installed. The kernel is
#     TRNDll.dll in 32-bit TRNSYS and TRNDll64.dll in 64-bit TRNSYS: a 64-bit
#     DLL that imports from TRNDll.dll is refused by a 64-bit TRNSYS;
#   - from the kernel it imports exactly the eight kernel operations, by name
#     (not the message channel MESSAGES, which it looks up at run time, so
#     that a kernel without it still loads the DLL).
# And of our stand-in kernel: it is a file of the kernel's name, and it exports
# those eight names and MESSAGES, so that it stands in for the kernel the
# import library names.
#
# KERNEL_DLL replaces the kernel name that the architecture gives: the test
# that this check tells the two kernels apart runs it with the other
# architecture's name and expects it to fail.
cmake_minimum_required(VERSION 3.25)
set(KERNEL_OPERATIONS
    DIFFERENTIAL_EQN GETSTORAGEVARS PSYCHROMETRICS SETSTORAGESIZE SETSTORAGEVARS
    TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP TYPECK)
# DLLs that every Windows installation has (names compared case-insensitively).
set(SYSTEM_DLLS kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll)

if(PROCESSOR MATCHES "^(i.86|x86)$")
  set(architecture_kernel TRNDll.dll)
else()
  set(architecture_kernel TRNDll64.dll)
endif()
if(NOT DEFINED KERNEL_DLL)
  set(KERNEL_DLL ${architecture_kernel})
endif()
string(REPLACE "." "\\." kernel_pattern "${KERNEL_DLL}")

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(objdump_p file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed (${status}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The names of the export table: the lines "\t[   n] NAME" after
# "[Ordinal/Name Pointer] Table".
function(exported_names text out)
  set(names "")
  string(FIND "${text}" "[Ordinal/Name Pointer] Table" at)
  if(at GREATER -1)
    string(SUBSTRING "${text}" ${at} -1 table)
    string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" lines "${table}")
    foreach(l ${lines})
      string(REGEX REPLACE "^\n[ \t]+\\[ *[0-9]+\\] ([^\n ]+).*$" "\\1" name "${l}")
      list(APPEND names "${name}")
    endforeach()
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

objdump_p("${DLL}" dll_text)

# Architecture.
if(PROCESSOR MATCHES "^(i.86|x86)$")
  set(magic "010b")
else()
  set(magic "020b")
endif()
if(NOT dll_text MATCHES "Magic[ \t]+${magic}")
  fail("${DLL} is not a PE file of magic ${magic} (${PROCESSOR})")
endif()
# The lines of objdump's text, each behind a "|" so that empty ones stay in
# the list (read line by line: a regular expression that repeats over many
# lines recurses once per line in CMake's engine and overflows its stack on a
# large DLL).
function(text_lines text out)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";|" text "|${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
text_lines("${dll_text}" dll_lines_all)

# The characteristics' flags: the lines after "Characteristics" up to the first empty one.
set(in_flags FALSE)
set(is_dll FALSE)
foreach(l ${dll_lines_all})
  if(l MATCHES "^\\|Characteristics ")
    set(in_flags TRUE)
  elseif(in_flags AND l STREQUAL "|")
    break()
  elseif(in_flags AND l MATCHES "^\\|[ \t]+DLL$")
    set(is_dll TRUE)
  endif()
endforeach()
if(NOT is_dll)
  fail("${DLL} is not marked as a DLL")
endif()

# Exports.
exported_names("${dll_text}" exports)
if(NOT exports STREQUAL "TYPE417")
  fail("exports are \"${exports}\", not exactly TYPE417")
endif()

# Imports: each "DLL Name: X" starts the block of X's names.
string(REGEX MATCHALL "DLL Name: [^\n]+" dll_lines "${dll_text}")
set(kernel_seen FALSE)
foreach(l ${dll_lines})
  string(REGEX REPLACE "DLL Name: ([^ \n]+).*" "\\1" name "${l}")
  string(TOLOWER "${name}" lower)
  if(name STREQUAL KERNEL_DLL)
    set(kernel_seen TRUE)
  elseif(NOT lower IN_LIST SYSTEM_DLLS AND NOT lower MATCHES "^api-ms-win-")
    fail("imports from ${name}, which is neither ${KERNEL_DLL} (the kernel of a ${PROCESSOR} TRNSYS) nor a system DLL")
  endif()
endforeach()
if(NOT kernel_seen)
  fail("imports nothing from ${KERNEL_DLL}")
else()
  # The kernel's block: the rows after its "DLL Name:" line (and the column
  # heads) up to the first line that is no row. Read line by line: one regular
  # expression over the whole block recurses once per row in CMake's engine,
  # and a DLL with many imports overflows its stack.
  set(in_block FALSE)
  set(imported "")
  foreach(r ${dll_lines_all})
    if(NOT in_block)
      if(r MATCHES "^\\|[ \t]*DLL Name: ${kernel_pattern}$")
        set(in_block TRUE)
      endif()
    elseif(r MATCHES "^\\|[ \t]+vma:")
      # the column heads
    elseif(r MATCHES "^\\|[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+([^ \t]+)")
      list(APPEND imported "${CMAKE_MATCH_1}")
    else()
      break()
    endif()
  endforeach()
  list(SORT imported)
  if(NOT imported STREQUAL KERNEL_OPERATIONS)
    fail("imports from ${KERNEL_DLL} \"${imported}\", not the eight operations \"${KERNEL_OPERATIONS}\"")
  endif()
endif()

# The stand-in kernel has the kernel's name and exports the eight names and
# the message channel.
if(DEFINED KERNEL)
  get_filename_component(kernel_file "${KERNEL}" NAME)
  if(NOT kernel_file STREQUAL KERNEL_DLL)
    fail("our stand-in kernel is ${kernel_file}, not ${KERNEL_DLL}: the DLL would not find it")
  endif()
  objdump_p("${KERNEL}" kernel_text)
  exported_names("${kernel_text}" kernel_exports)
  foreach(op ${KERNEL_OPERATIONS} MESSAGES)
    if(NOT op IN_LIST kernel_exports)
      fail("${KERNEL} does not export ${op}")
    endif()
  endforeach()
endif()

if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
list(LENGTH dll_lines n)
message(STATUS "${DLL}: exports TYPE417 only; imports from ${n} DLLs, the eight operations from ${KERNEL_DLL}")
