# Every file of each fuzz target's corpus (seeds, inputs the campaigns kept
# and past findings) replayed through the target's own entry point, built
# here with the ordinary compiler and without libFuzzer.
set(_replay_main ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_replay/replay_main.cpp)
foreach(_target model_reader model_converter joint_loader scene_parser decimal state_loader extension_calls)
  set(_source ${PROJECT_SOURCE_DIR}/fuzz/${_target}/fuzz_${_target}.cpp)
  set(_corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${_target})
  if(NOT EXISTS ${_source} OR NOT IS_DIRECTORY ${_corpus})
    continue()
  endif()
  set(_exe fuzz_replay_${_target})
  add_executable(${_exe} ${_replay_main} ${_source})
  target_link_libraries(${_exe} PRIVATE tumbrel_static)
  add_test(NAME fuzz_corpus.${_target} COMMAND ${_exe} ${_corpus})
  set_tests_properties(fuzz_corpus.${_target} PROPERTIES LABELS fuzz_corpus)
endforeach()
if(TARGET fuzz_replay_decimal)
  # The reference conversion lives with the tests.
  target_include_directories(fuzz_replay_decimal PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endif()
if(TARGET fuzz_replay_scene_parser)
  # The scene parser is not part of the library.
  target_sources(fuzz_replay_scene_parser PRIVATE ${PROJECT_SOURCE_DIR}/tools/sim/scene.cpp)
  target_include_directories(fuzz_replay_scene_parser PRIVATE ${PROJECT_SOURCE_DIR}/tools/sim)
endif()
