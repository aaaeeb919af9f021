# The sample scenes run to the end through the exports (under the
# sanitizers in the asan build); the hashes themselves are compared across
# builds by scripts/determinism.sh and scripts/platforms.sh.
# The program comes from tools/scene-hash; build it here when the tools
# are switched off (as in the cross builds, which run it under their
# emulator).
if(NOT TARGET scene_hash AND NOT WIN32)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/scene-hash ${CMAKE_CURRENT_BINARY_DIR}/scene-hash)
endif()
if(TARGET scene_hash)
  add_test(NAME scene_hash_scenes
           COMMAND scene_hash ${PROJECT_SOURCE_DIR}/samples/models)
  set_tests_properties(scene_hash_scenes PROPERTIES LABELS scenes)
endif()

# Every build gives the bits of the stored run: speed-ups, layouts and
# targets may not change a single hash.
if(TARGET scene_hash)
  string(REPLACE ";" " " _emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_test(NAME scene_hash_golden
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:scene_hash> "-DEMULATOR=${_emulator}"
                   -DMODELS=${PROJECT_SOURCE_DIR}/samples/models
                   -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/golden/scene_hashes.txt
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/support/compare_hashes.cmake)
  set_tests_properties(scene_hash_golden PROPERTIES LABELS scenes)
  # The same bits for every thread count of the step.
  foreach(threads 2 3 4 8 16)
    add_test(NAME scene_hash_golden_threads_${threads}
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:scene_hash> -DTHREADS=${threads}
                     "-DEMULATOR=${_emulator}"
                     -DMODELS=${PROJECT_SOURCE_DIR}/samples/models
                     -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/golden/scene_hashes.txt
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/support/compare_hashes.cmake)
    set_tests_properties(scene_hash_golden_threads_${threads} PROPERTIES LABELS "scenes;threads")
  endforeach()
endif()
