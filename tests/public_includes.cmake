# The host-side tools use only the public headers (tumbrel.h and
# tumbrel_ext.h): what they need of the world comes through the exports.
foreach(tool view sim soak scene-hash)
  add_test(NAME layout.public_headers.${tool}
    COMMAND ${CMAKE_COMMAND} -DTOOL_DIR=${PROJECT_SOURCE_DIR}/tools/${tool}
            "-DSHARED_DIRS=${PROJECT_SOURCE_DIR}/tools/sim;${PROJECT_SOURCE_DIR}/tools/common"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_public_includes.cmake)
  set_tests_properties(layout.public_headers.${tool} PROPERTIES LABELS unit)
endforeach()
