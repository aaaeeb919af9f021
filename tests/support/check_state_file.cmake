# Runs the scene-hash program's state exchange against a stored state file
# and requires the state it saves to be that file, byte for byte.
#   cmake -DPROGRAM=<scene_hash> -DMODELS=<dir> -DSTORED=<file> -DOUT=<file>
#         [-DEMULATOR="<command and its arguments>"] -P check_state_file.cmake
# The program loads STORED and fails when the run from it parts from its own.
cmake_minimum_required(VERSION 3.20)
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} "${PROGRAM}" "${MODELS}" --state "${OUT}" "${STORED}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}:\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}" "${STORED}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "the saved state ${OUT} differs from the stored ${STORED}")
endif()
message(STATUS "the saved state is the stored one, and the run from the stored one is this run")
