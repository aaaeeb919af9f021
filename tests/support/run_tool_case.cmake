# Runs one tool on one input and checks its exit status and message (see
# tests/tool_inputs.cmake). Variables: TOOL, ARGS (a list; "@INPUT@" in it
# is replaced by INPUT), INPUT, EXPECT_STATUS, EXPECT (a regular
# expression for the standard and error output together), and optionally
# MAKE (empty: INPUT is written empty first; unreadable: INPUT is written
# and made unreadable; the case is skipped where that cannot hold).
cmake_minimum_required(VERSION 3.20)
if(MAKE STREQUAL "empty")
  file(WRITE "${INPUT}" "")
elseif(MAKE STREQUAL "unreadable")
  file(WRITE "${INPUT}" "Object \"a\" {\n")
  file(CHMOD "${INPUT}" PERMISSIONS OWNER_WRITE)
  execute_process(COMMAND cat "${INPUT}" RESULT_VARIABLE readable OUTPUT_QUIET ERROR_QUIET)
  if(readable EQUAL 0)
    message("SKIP: this user reads every file (root), so no file is unreadable")
    return()
  endif()
endif()
string(REPLACE "@INPUT@" "${INPUT}" args "${ARGS}")
execute_process(COMMAND "${TOOL}" ${args}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 60)
set(all "${out}${err}")
if(NOT "${status}" STREQUAL "${EXPECT_STATUS}")
  message(FATAL_ERROR "${TOOL} ${args}: status ${status}, expected ${EXPECT_STATUS}\n${all}")
endif()
if(NOT all MATCHES "${EXPECT}")
  message(FATAL_ERROR "${TOOL} ${args}: output does not match '${EXPECT}'\n${all}")
endif()
