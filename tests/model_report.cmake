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
endif()
