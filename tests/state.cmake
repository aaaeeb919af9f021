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
