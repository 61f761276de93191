# Runs pondsim in a fresh copy of the test data and checks what it did.
#   PONDSIM   the program
#   DATA      the folder of test data, copied into WORK first
#   WORK      the working folder (emptied first)
#   ARGS      the arguments, separated by spaces
#   EDIT      optional "old|new": three_days.toml is copied to case.toml with
#             the first text replaced by the second
#   EXIT      "zero" or "nonzero"
#   MATCH     optional regular expression the output (stdout + stderr) must match
#   ABSENT    optional file (relative to WORK) that must not exist afterwards
#   PRESENT   optional file (relative to WORK) that must exist afterwards
file(REMOVE_RECURSE ${WORK})
file(COPY ${DATA}/ DESTINATION ${WORK})
if(DEFINED EDIT AND NOT EDIT STREQUAL "")
  string(FIND "${EDIT}" "|" bar)
  string(SUBSTRING "${EDIT}" 0 ${bar} old)
  math(EXPR after "${bar} + 1")
  string(SUBSTRING "${EDIT}" ${after} -1 new)
  file(READ ${WORK}/three_days.toml text)
  string(FIND "${text}" "${old}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the test's edit does not apply: '${old}' is not in three_days.toml")
  endif()
  string(REPLACE "${old}" "${new}" text "${text}")
  file(WRITE ${WORK}/case.toml "${text}")
endif()
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${PONDSIM} ${args} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
message(STATUS "exit ${code}\n${all}")
if(EXIT STREQUAL "zero" AND NOT code EQUAL 0)
  message(FATAL_ERROR "expected exit status 0, got ${code}")
elseif(EXIT STREQUAL "nonzero" AND code EQUAL 0)
  message(FATAL_ERROR "expected a non-zero exit status, got 0")
endif()
if(DEFINED MATCH AND NOT all MATCHES "${MATCH}")
  message(FATAL_ERROR "output does not match '${MATCH}'")
endif()
if(DEFINED ABSENT AND EXISTS ${WORK}/${ABSENT})
  message(FATAL_ERROR "${ABSENT} was left behind")
endif()
if(DEFINED ABSENT)
  file(GLOB leftovers ${WORK}/out/.*)
  if(leftovers)
    message(FATAL_ERROR "temporary files were left behind: ${leftovers}")
  endif()
endif()
if(DEFINED PRESENT AND NOT EXISTS ${WORK}/${PRESENT})
  message(FATAL_ERROR "${PRESENT} was not written")
endif()
