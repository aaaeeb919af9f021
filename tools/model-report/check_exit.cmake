# Runs the inspector and checks its exact exit status and a line of its
# output (a crash or a wrong status fails). Variables: INSPECT, MODEL_TEXT
# (written to MODEL_FILE first when given), MODEL_FILE, EXPECT_STATUS,
# EXPECT_OUTPUT (a regular expression), INSPECT_OPTIONS (optional, a list).
if(DEFINED MODEL_TEXT)
  file(WRITE "${MODEL_FILE}" "${MODEL_TEXT}")
endif()
execute_process(COMMAND "${INSPECT}" ${INSPECT_OPTIONS} "${MODEL_FILE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${status}" STREQUAL "${EXPECT_STATUS}")
  message(FATAL_ERROR "tumbrel-inspect ${MODEL_FILE}: status ${status}, expected ${EXPECT_STATUS}\n${out}${err}")
endif()
if(NOT out MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "tumbrel-inspect ${MODEL_FILE}: output does not match '${EXPECT_OUTPUT}'\n${out}")
endif()
