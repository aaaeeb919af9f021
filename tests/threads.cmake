# Every sample scene gives the same trace through tumbrel-sim on one
# thread and on several (the threaded step's own tests are in
# equivalence_test.cpp; the scene hashes for each thread count in
# scene_hash.cmake).
if(TARGET tumbrel-sim)
  set(_trace_out ${CMAKE_CURRENT_BINARY_DIR}/thread-traces)
  file(MAKE_DIRECTORY ${_trace_out})
  file(GLOB _thread_scenes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/scenes/*.scene)
  foreach(_scene ${_thread_scenes})
    get_filename_component(_name ${_scene} NAME_WE)
    add_test(NAME threads.sim_trace.${_name}
             COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:tumbrel-sim> -DSCENE=${_scene}
                     -DOUT=${_trace_out} -DTHREADS=6
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/support/compare_sim_traces.cmake)
    set_tests_properties(threads.sim_trace.${_name} PROPERTIES LABELS "scene;threads")
  endforeach()
endif()
