# The state replay test also replays the sample scenes, through the scene
# runner of tumbrel-sim when that is built.
if(TARGET state_replay_test AND TARGET tumbrel_scene)
  target_link_libraries(state_replay_test PRIVATE tumbrel_scene)
  target_compile_definitions(state_replay_test PRIVATE TUMBREL_HAVE_SCENE_RUNNER=1)
endif()

# tumbrel-sim: every sample scene replayed from a save at its middle step,
# and the scene commands save and load.
if(TARGET tumbrel-sim)
  file(GLOB _replay_scenes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/scenes/*.scene)
  list(SORT _replay_scenes)
  add_test(NAME scene.check_replay
           COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:tumbrel-sim>;--check-replay;${_replay_scenes}"
                   -DEXIT=0 "-DPATTERN=replay [^\n]*stack\.scene: saved at step [0-9]+ [^\n]*every hash the same"
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/scene_fixtures/check_run.cmake)
  set(_fixtures ${CMAKE_CURRENT_SOURCE_DIR}/scene_fixtures)
  add_test(NAME scene.save_load COMMAND tumbrel-sim ${_fixtures}/save_load.scene)
  set_tests_properties(scene.check_replay scene.save_load PROPERTIES LABELS scene)
  tumbrel_scene_check(load_unknown 2 "load_unknown\\.scene:3: load begin: no save of that name before this line"
                      ${_fixtures}/load_unknown.scene)
  tumbrel_scene_check(load_forgets 2 "load_forgets\\.scene:5: no live body late: it has been removed"
                      ${_fixtures}/load_forgets.scene)
endif()

# The saved state of the exchange world (tools/scene-hash/state_exchange.c)
# and the runs from it, as stored: a change of the format or of what a
# save holds shows here on every build, the cross builds included.
if(TARGET scene_hash)
  string(REPLACE ";" " " _emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_test(NAME state_exchange_golden
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:scene_hash> "-DEMULATOR=${_emulator}"
                   -DMODELS=${PROJECT_SOURCE_DIR}/samples/models
                   "-DAFTER=--state ${CMAKE_CURRENT_BINARY_DIR}/state_exchange.state"
                   -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/golden/state_exchange.txt
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/support/compare_hashes.cmake)
  add_test(NAME state_exchange_bytes
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:scene_hash> "-DEMULATOR=${_emulator}"
                   -DMODELS=${PROJECT_SOURCE_DIR}/samples/models
                   -DSTORED=${CMAKE_CURRENT_SOURCE_DIR}/golden/state_exchange.state
                   -DOUT=${CMAKE_CURRENT_BINARY_DIR}/state_exchange_bytes.state
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_state_file.cmake)
  set_tests_properties(state_exchange_golden state_exchange_bytes PROPERTIES LABELS scenes)
endif()
