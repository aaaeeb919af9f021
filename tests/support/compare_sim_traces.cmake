# Runs tumbrel-sim on a scene with the step on one thread and on several,
# and requires the two traces to be identical.
#   cmake -DSIM=<tumbrel-sim> -DSCENE=<file> -DOUT=<dir> -DTHREADS=N -P compare_sim_traces.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(name "${SCENE}" NAME_WE)
set(one "${OUT}/${name}-1.csv")
set(many "${OUT}/${name}-${THREADS}.csv")
foreach(run "1;${one}" "${THREADS};${many}")
  list(GET run 0 threads)
  list(GET run 1 trace)
  execute_process(COMMAND "${SIM}" "${SCENE}" --threads ${threads} --trace "${trace}"
                  OUTPUT_QUIET RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "tumbrel-sim --threads ${threads} ${SCENE} exited with ${rc}: ${err}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${one}" "${many}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${SCENE}: the trace on ${THREADS} threads differs from the one-thread trace")
endif()
