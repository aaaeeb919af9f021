# The state replay test also replays the sample scenes, through the scene
# runner of tumbrel-sim when that is built.
if(TARGET state_replay_test AND TARGET tumbrel_scene)
  target_link_libraries(state_replay_test PRIVATE tumbrel_scene)
  target_compile_definitions(state_replay_test PRIVATE TUMBREL_HAVE_SCENE_RUNNER=1)
endif()
