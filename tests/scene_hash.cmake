# The sample scenes run to the end through the exports (under the
# sanitizers in the asan build); the hashes themselves are compared across
# builds by scripts/determinism.sh and scripts/windows-test.sh.
if(TARGET scene_hash)
  add_test(NAME scene_hash_scenes
           COMMAND scene_hash ${PROJECT_SOURCE_DIR}/samples/models)
  set_tests_properties(scene_hash_scenes PROPERTIES LABELS scenes)
endif()
