# The equivalence test also replays the sample scenes, through the scene
# runner of tumbrel-sim when that is built.
if(TARGET equivalence_test AND TARGET tumbrel_scene)
  target_link_libraries(equivalence_test PRIVATE tumbrel_scene)
  target_compile_definitions(equivalence_test PRIVATE TUMBREL_HAVE_SCENE_RUNNER=1)
endif()
