# The model inspector on a sample (accepted, status 0) and on a crafted
# file whose first object names a point that does not exist (rejected with
# file and line, status 1; the second object is still shown).
if(TARGET tumbrel-inspect)
  set(_inspect_check ${PROJECT_SOURCE_DIR}/tools/model-report/check_exit.cmake)
  add_test(NAME inspect_sample_accepted
    COMMAND ${CMAKE_COMMAND}
      -DINSPECT=$<TARGET_FILE:tumbrel-inspect>
      -DMODEL_FILE=${PROJECT_SOURCE_DIR}/samples/models/inner_chain.mqo
      -DEXPECT_STATUS=0
      "-DEXPECT_OUTPUT=object 0 \"inner_chain\" \\(line 4\\): accepted.*surface vertices 8, inner vertices 3.*triangles 12, line faces 2"
      -P ${_inspect_check})
  set(_bad "Object \"bad\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t3 V(0 1 5)\n\t}\n}\n")
  set(_good "Object \"good\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t3 V(0 1 2)\n\t}\n}\n")
  add_test(NAME inspect_malformed_rejected
    COMMAND ${CMAKE_COMMAND}
      -DINSPECT=$<TARGET_FILE:tumbrel-inspect>
      -DMODEL_FILE=${CMAKE_CURRENT_BINARY_DIR}/inspect_malformed.mqo
      "-DMODEL_TEXT=${_bad}${_good}"
      -DEXPECT_STATUS=1
      "-DEXPECT_OUTPUT=inspect_malformed.mqo:8: object 0 rejected: face corner index 5 is outside 0 ... 2.*object 1 \"good\" \\(line 11\\): accepted"
      -P ${_inspect_check})
  # The reader's warnings, FILE:LINE: warning: what; the objects are still
  # accepted (status 0), and --strict makes a warning fail (status 1).
  set(_warned "Object \"w\" {\n\tvertex 3 {\n\t\tnan 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n\tface 1 {\n\t\t3 V(0 1 2 1)\n\t}\n}\n")
  foreach(_strict OFF ON)
    if(_strict)
      set(_name inspect_warnings_strict)
      set(_options --strict)
      set(_status 1)
    else()
      set(_name inspect_warnings)
      set(_options "")
      set(_status 0)
    endif()
    add_test(NAME ${_name}
      COMMAND ${CMAKE_COMMAND}
        -DINSPECT=$<TARGET_FILE:tumbrel-inspect>
        -DINSPECT_OPTIONS=${_options}
        -DMODEL_FILE=${CMAKE_CURRENT_BINARY_DIR}/${_name}.mqo
        "-DMODEL_TEXT=${_warned}"
        -DEXPECT_STATUS=${_status}
        "-DEXPECT_OUTPUT=object 0 \"w\" \\(line 1\\): accepted\n[^\n]*${_name}.mqo:3: warning: vertex 0 has the number \"nan\", which is not decimal and is read as 0\n[^\n]*${_name}.mqo:8: warning: face line .* lists 4 corner indices for its corner count 3.*2 warnings"
        -P ${_inspect_check})
  endforeach()
  add_test(NAME inspect_every_object_rejected
    COMMAND ${CMAKE_COMMAND}
      -DINSPECT=$<TARGET_FILE:tumbrel-inspect>
      -DMODEL_FILE=${CMAKE_CURRENT_BINARY_DIR}/inspect_all_rejected.mqo
      "-DMODEL_TEXT=${_bad}"
      -DEXPECT_STATUS=1
      "-DEXPECT_OUTPUT=inspect_all_rejected.mqo:0: warning: every object of the model was rejected"
      -P ${_inspect_check})
endif()
