# Installs the tools and samples into a prefix, moves the prefix, and runs
# the moved tumbrel-sim without a scene (see tests/package.cmake). The
# program must run the moved prefix's demo, not the source tree's or the
# build tree's (which stay where they are).
set(prefix ${WORK_DIR}/prefix)
set(moved ${WORK_DIR}/moved)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

foreach(component tools samples)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                          --component ${component}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install of ${component} failed (${status}):\n${err}")
  endif()
endforeach()
file(RENAME ${prefix} ${moved})

set(sim ${moved}/${BINDIR}/tumbrel-sim)

execute_process(COMMAND ${sim} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the moved tumbrel-sim failed (${status}):\n${out}${err}")
endif()
set(demo ${moved}/${DATADIR}/tumbrel/scenes/demo.scene)
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" demo_pattern "${demo}")
if(NOT out MATCHES "scene +${demo_pattern}\nbodies [1-9]")
  message(FATAL_ERROR "the moved tumbrel-sim did not run ${demo}:\n${out}${err}")
endif()
message(STATUS "ran ${demo}")
