# Checks of tumbrel-joy, run by ctest. Variables: JOY (the tool), MODE and
# the mode's own:
#   regenerate: DESCRIPTION, OUTPUT, COMMITTED. Writes OUTPUT from the
#               description and compares it byte for byte with COMMITTED.
#   reject:     DESCRIPTION (written from TEXT first), OUTPUT, EXPECT (a
#               regular expression). The tool must exit with status 1, print
#               EXPECT on its error output and write no OUTPUT.
#   dump:       JOYFILE, EXPECT. The dump must exit 0 and match EXPECT.
if(MODE STREQUAL "regenerate")
  get_filename_component(dir "${OUTPUT}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(REMOVE "${OUTPUT}")
  execute_process(COMMAND "${JOY}" "${DESCRIPTION}" -o "${OUTPUT}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tumbrel-joy ${DESCRIPTION}: status ${status}\n${out}${err}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${COMMITTED}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${OUTPUT} differs from the committed ${COMMITTED}: run tumbrel-joy "
                        "on the description again and commit the result")
  endif()
elseif(MODE STREQUAL "reject")
  get_filename_component(dir "${DESCRIPTION}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${DESCRIPTION}" "${TEXT}")
  file(REMOVE "${OUTPUT}")
  execute_process(COMMAND "${JOY}" "${DESCRIPTION}" -o "${OUTPUT}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT "${status}" STREQUAL "1")
    message(FATAL_ERROR "tumbrel-joy ${DESCRIPTION}: status ${status}, expected 1\n${out}${err}")
  endif()
  if(NOT err MATCHES "${EXPECT}")
    message(FATAL_ERROR "tumbrel-joy ${DESCRIPTION}: error output does not match '${EXPECT}'\n${err}")
  endif()
  if(EXISTS "${OUTPUT}")
    message(FATAL_ERROR "tumbrel-joy ${DESCRIPTION}: wrote ${OUTPUT} for a rejected description")
  endif()
elseif(MODE STREQUAL "dump")
  execute_process(COMMAND "${JOY}" --dump "${JOYFILE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tumbrel-joy --dump ${JOYFILE}: status ${status}\n${out}${err}")
  endif()
  if(NOT out MATCHES "${EXPECT}")
    message(FATAL_ERROR "tumbrel-joy --dump ${JOYFILE}: output does not match '${EXPECT}'\n${out}")
  endif()
else()
  message(FATAL_ERROR "check_joy.cmake: unknown MODE '${MODE}'")
endif()
