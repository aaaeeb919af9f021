# tumbrel-view: its window-free core is tested like any library code;
# pictures of the viewer are made under a virtual X server (xvfb-run with
# Mesa's software renderer) and checked by a small program. Without an X
# server or xvfb-run the picture tests are skipped.
if(NOT TARGET tumbrel_view_core)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/view ${CMAKE_CURRENT_BINARY_DIR}/view)
endif()
if(TARGET tumbrel_view_core)
  target_link_libraries(viewer_core_test PRIVATE tumbrel_view_core)
endif()
if(NOT TARGET tumbrel-view)
  return()
endif()

add_executable(check_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/viewer/check_screenshot.cpp)
target_link_libraries(check_screenshot PRIVATE tumbrel_scene)

set(_viewer_dir ${CMAKE_CURRENT_SOURCE_DIR}/viewer)
set(_viewer_out ${CMAKE_CURRENT_BINARY_DIR}/viewer-output)
file(MAKE_DIRECTORY ${_viewer_out})

# name, scene, frames, input script ("" for none), then the picture checks.
function(tumbrel_viewer_test name scene frames script)
  add_test(NAME viewer.${name}
           COMMAND sh ${_viewer_dir}/run_viewer.sh $<TARGET_FILE:tumbrel-view>
                   $<TARGET_FILE:check_screenshot> ${_viewer_out}/${name} ${scene} ${frames}
                   "${script}" ${ARGN})
  set_tests_properties(viewer.${name} PROPERTIES LABELS viewer SKIP_RETURN_CODE 77)
endfunction()

# Three cubes where the camera sees them, a fourth behind it (culled).
tumbrel_viewer_test(row ${_viewer_dir}/row.scene 30 ""
                    --all-drawn --bodies 4 --culled 1 --held -1)
# The mouse picks the middle cube and carries it up to the right: it is
# drawn under the cursor's last point, no longer where it stood.
tumbrel_viewer_test(carry ${_viewer_dir}/row.scene 70 ${_viewer_dir}/carry.input
                    --held 1 --flag 1 8 8 --moved 1 0 5.1 0 15 --shows 1 380 193)
# The carry key first: the cube is dragged along the floor by its point.
tumbrel_viewer_test(drag ${_viewer_dir}/row.scene 100 ${_viewer_dir}/drag.input
                    --held 1 --flag 1 8 0 --moved 1 0 5.1 0 8 --shows 1 380 265)
# A model file alone is dropped in front of the camera.
tumbrel_viewer_test(model ${PROJECT_SOURCE_DIR}/samples/models/cube20.mqo 60 ""
                    --all-drawn --bodies 1 --culled 0)
