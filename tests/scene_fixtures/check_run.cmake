# Runs a command and checks its exit status and its output.
#   cmake -DCOMMAND=<;-list> -DEXIT=<status> -DPATTERN=<regex> -P check_run.cmake
# PATTERN must match the combined standard output and standard error; the
# optional REJECT pattern must not.
execute_process(COMMAND ${COMMAND} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(NOT status STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${status}, expected ${EXIT}; output:\n${text}")
endif()
if(NOT text MATCHES "${PATTERN}")
  message(FATAL_ERROR "output does not match \"${PATTERN}\":\n${text}")
endif()
if(DEFINED REJECT AND text MATCHES "${REJECT}")
  message(FATAL_ERROR "output matches \"${REJECT}\":\n${text}")
endif()
