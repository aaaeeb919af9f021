# Runs the scene-hash program and compares its lines with the stored
# ones, naming the first line that differs.
#   cmake -DPROGRAM=<scene_hash> -DMODELS=<dir> -DEXPECTED=<file> [-DTHREADS=N]
#         [-DEMULATOR="<command and its arguments>"] [-DAFTER="<arguments>"]
#         -P compare_hashes.cmake
# EMULATOR runs the program of a cross build (e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu");
# AFTER are arguments after the model folder (e.g. "--state FILE").
cmake_minimum_required(VERSION 3.20)
set(options "")
if(DEFINED THREADS)
  set(options --threads ${THREADS})
endif()
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
separate_arguments(after UNIX_COMMAND "${AFTER}")
execute_process(COMMAND ${emulator} "${PROGRAM}" ${options} "${MODELS}" ${after}
                OUTPUT_VARIABLE actual RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}")
endif()
file(READ "${EXPECTED}" expected)
if(actual STREQUAL expected)
  string(REGEX MATCHALL "\n" lines "${expected}")
  list(LENGTH lines count)
  message(STATUS "identical to the stored hashes: ${count} steps")
  return()
endif()
string(REPLACE "\n" ";" actual_lines "${actual}")
string(REPLACE "\n" ";" expected_lines "${expected}")
list(LENGTH expected_lines n)
list(LENGTH actual_lines m)
set(i 0)
while(i LESS n AND i LESS m)
  list(GET expected_lines ${i} e)
  list(GET actual_lines ${i} a)
  if(NOT e STREQUAL a)
    math(EXPR line "${i} + 1")
    message(FATAL_ERROR "differs at line ${line}: expected '${e}', got '${a}'")
  endif()
  math(EXPR i "${i} + 1")
endwhile()
message(FATAL_ERROR "line counts differ: expected ${n}, got ${m}")
