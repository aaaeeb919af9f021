# Scene files run through tumbrel-sim: every sample scene is a test (its
# expect lines are the checks), and malformed scenes must stop with their
# message and exit status. The parser and picture tests link the
# scene library.

# The scene library comes from tools/sim; build it here when the tools
# are switched off.
# (A cross build has tried that already, see CMakeLists.txt, and without
# the target's libpng goes without these tests.)
if(NOT TARGET tumbrel_scene AND NOT CMAKE_CROSSCOMPILING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/sim ${CMAKE_CURRENT_BINARY_DIR}/sim)
endif()
if(NOT TARGET tumbrel_scene)
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  message(FATAL_ERROR "the scene tests need libpng (scripts/install-deps.sh installs it)")
endif()
target_link_libraries(scene_parser_test PRIVATE tumbrel_scene)
target_link_libraries(sim_render_test PRIVATE tumbrel_scene)

set(_scene_out ${CMAKE_CURRENT_BINARY_DIR}/scene-output)
file(MAKE_DIRECTORY ${_scene_out})

file(GLOB _sample_scenes CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/samples/scenes/*.scene)
list(SORT _sample_scenes)
foreach(_scene ${_sample_scenes})
  get_filename_component(_name ${_scene} NAME_WE)
  add_test(NAME scene.${_name}
           COMMAND tumbrel-sim ${_scene} --png ${_scene_out}/${_name}.png --frame-count 2 --size 160x120)
  set_tests_properties(scene.${_name} PROPERTIES LABELS scene)
endforeach()

# name, expected exit status, pattern of the output, then the arguments.
# No check of a scene that stops with an error may have failed before it.
set(_fixtures ${CMAKE_CURRENT_SOURCE_DIR}/scene_fixtures)
function(tumbrel_scene_check name status pattern)
  set(_reject)
  if(NOT status EQUAL 1)
    set(_reject "-DREJECT=expect failed")
  endif()
  add_test(NAME scene.error.${name}
           COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:tumbrel-sim>;${ARGN}"
                   -DEXIT=${status} "-DPATTERN=${pattern}" ${_reject}
                   -P ${_fixtures}/check_run.cmake)
  set_tests_properties(scene.error.${name} PROPERTIES LABELS scene)
endfunction()

tumbrel_scene_check(unknown_command 2 "unknown_command\\.scene:3: unknown command: jump"
                    ${_fixtures}/unknown_command.scene)
tumbrel_scene_check(bad_number 2 "bad_number\\.scene:2: mass: not a number: heavy"
                    ${_fixtures}/bad_number.scene)
tumbrel_scene_check(missing_model 2 "missing_model\\.scene:2: cannot open model file [^\n]*nope\\.mqo"
                    ${_fixtures}/missing_model.scene)
tumbrel_scene_check(rejected_model 2
                    "rejected_model\\.scene:2: the library rejected model bad_index\\.mqo: [^\n]*bad_index\\.mqo:11: object 0: face corner index 9 is outside 0 \\.\\.\\. 2"
                    ${_fixtures}/rejected_model.scene)
tumbrel_scene_check(failed_expect 1
                    "failed_expect\\.scene:4: expect failed: expect above c 1000 \\(y is [0-9.]+\\)"
                    ${_fixtures}/failed_expect.scene)
tumbrel_scene_check(deleted_body 2 "deleted_body\\.scene:5: no live body c: it has been removed"
                    ${_fixtures}/deleted_body.scene)
tumbrel_scene_check(reused_id 2 "ids\\.scene:17: no live body b: it has been removed"
                    ${_fixtures}/ids.scene)
tumbrel_scene_check(unknown_id 2 "unknown_id\\.scene:2: no live body has id 1"
                    ${_fixtures}/unknown_id.scene)
tumbrel_scene_check(missing_scene 2 "no_such\\.scene: cannot read the scene: no such file"
                    ${_fixtures}/no_such.scene)
tumbrel_scene_check(unknown_option 2 "unknown option --colour" --colour)
tumbrel_scene_check(unwritable_png 2 "cannot create the file"
                    ${PROJECT_SOURCE_DIR}/samples/scenes/fall.scene --size 40x30 --frame-count 1
                    --png ${_scene_out}/no/such/dir/x.png)

# The trace has a header and one row per body per step, in step order;
# --frames writes one PNG per frame.
set(_fall ${PROJECT_SOURCE_DIR}/samples/scenes/fall.scene)
add_test(NAME scene.output.trace
         COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:tumbrel-sim>;${_fall};--trace;${_scene_out}/fall.csv"
                 -DEXIT=0 "-DPATTERN=steps 601" -DFILE=${_scene_out}/fall.csv
                 "-DFILE_PATTERN=^step,id,x,y,z,up_x,up_y,up_z,rest\n1,0,0,59\.[0-9]+,[^\n]*\n2,0,[^\n]*\n.*\n600,0,[^\n]*\n601,0,[^\n]*,3[0-9]\n$"
                 -P ${_fixtures}/check_run.cmake)
add_test(NAME scene.output.frames
         COMMAND ${CMAKE_COMMAND} "-DCOMMAND=$<TARGET_FILE:tumbrel-sim>;${_fall};--frames;${_scene_out}/fall-frames;--frame-count;3;--size;64x48"
                 -DEXIT=0 "-DPATTERN=frames [^\n]*fall-frames \\(3 files\\)"
                 "-DFILES=${_scene_out}/fall-frames/frame_0000.png;${_scene_out}/fall-frames/frame_0001.png;${_scene_out}/fall-frames/frame_0002.png"
                 -P ${_fixtures}/check_run.cmake)
set_tests_properties(scene.output.trace scene.output.frames PROPERTIES LABELS scene)
