# pond_zip_fmu(TREE FMU): zips the unpacked FMU in TREE into the archive FMU,
# as the standard lays it out: modelDescription.xml at the top, the binaries
# under binaries/<platform>/, documentation/ beside them, no enclosing folder.
# Every file of TREE goes in, in sorted order, with one fixed time stamp, so
# that the same tree gives the same bytes. The archive is written beside its
# target and renamed: a reader sees the old archive or the new one.
function(pond_zip_fmu TREE FMU)
  if(NOT EXISTS "${TREE}/modelDescription.xml")
    message(FATAL_ERROR "pond_zip_fmu: ${TREE} has no modelDescription.xml")
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${TREE}" "${TREE}/*")
  list(FILTER files EXCLUDE REGEX "\\.partial$")
  list(SORT files)
  get_filename_component(dir "${FMU}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(REMOVE "${FMU}.partial")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${FMU}.partial" --format=zip "--mtime=2000-01-01 00:00:00Z"
                          -- ${files}
                  WORKING_DIRECTORY "${TREE}" RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pond_zip_fmu: zipping ${TREE} into ${FMU} failed (${status}): ${err}")
  endif()
  file(RENAME "${FMU}.partial" "${FMU}")
endfunction()
