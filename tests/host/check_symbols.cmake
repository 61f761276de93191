# Checks the dynamic symbols of the component library: exactly TYPE417 and
# TYPE417_BASIN (the simulator's basin table) defined (besides the linker's own), the eight kernel operations undefined, and the
# kernel's message channel (MESSAGES) not among them: it is looked up at run
# time, so that a kernel without it still loads the component.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE defined RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${defined}")
set(exported "")
foreach(line IN LISTS lines)
  # Weak symbols and the versioning symbols the linker adds are not ours.
  if(line MATCHES " [TDBR] ([A-Za-z_][A-Za-z0-9_]*)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "TYPE417;TYPE417_BASIN")
  message(FATAL_ERROR "libtype417 must export TYPE417 and TYPE417_BASIN only, exports: ${exported}")
endif()
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
foreach(op TYPECK SETSTORAGESIZE SETSTORAGEVARS GETSTORAGEVARS TRNSYSFUNCTIONS_mp_GETSIMULATIONSTARTTIME
           TRNSYSFUNCTIONS_mp_GETSIMULATIONTIMESTEP PSYCHROMETRICS DIFFERENTIAL_EQN)
  if(NOT undefined MATCHES " U ${op}\n")
    message(FATAL_ERROR "libtype417 must leave ${op} undefined for the host")
  endif()
endforeach()
if(undefined MATCHES " U MESSAGES\n")
  message(FATAL_ERROR "libtype417 must not import MESSAGES: a kernel without it could not load the component")
endif()
message(STATUS "TYPE417 and TYPE417_BASIN exported; the eight kernel operations left to the host")
