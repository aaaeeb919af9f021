# tumbrel-convert on the Metasequoia fixtures, on glTF and OBJ files that
# the checks write themselves, and on a file with nothing to make; each
# result then loads in tumbrel-inspect. tumbrel-inspect naming the causes
# in files the reader rejects.
if(TARGET tumbrel-convert AND TARGET tumbrel-inspect)
  set(_check ${PROJECT_SOURCE_DIR}/tools/convert/check_convert.cmake)
  set(_fixtures ${PROJECT_SOURCE_DIR}/tests/fixtures/convert)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/convert)
  file(MAKE_DIRECTORY ${_out})
  set(_tools -DCONVERT=$<TARGET_FILE:tumbrel-convert> -DINSPECT=$<TARGET_FILE:tumbrel-inspect>)

  add_test(NAME convert.help COMMAND tumbrel-convert --help)
  set_tests_properties(convert.help PROPERTIES PASS_REGULAR_EXPRESSION "usage: tumbrel-convert")
  add_test(NAME convert.usage COMMAND tumbrel-convert only-one-path)
  set_tests_properties(convert.usage PROPERTIES WILL_FAIL TRUE)

  add_test(NAME convert.robot_half COMMAND ${CMAKE_COMMAND} ${_tools}
    -DINPUT=${_fixtures}/robot_half.mqo -DOUTPUT=${_out}/robot_half.mqo -DEXPECT_STATUS=0
    "-DEXPECT_OUTPUT=object 0 [^\n]*left out: it has no vertices and no faces.*read binary vertices, left out blocks weit.*added the mirror \\(x, 1 copy\\).*3 of 4 objects written"
    "-DINSPECT_OUTPUT=object 0 [^\n]*accepted.*triangles 24.*object 2 [^\n]*accepted.*triangles 20"
    -P ${_check})
  add_test(NAME convert.keep_faces_sample COMMAND ${CMAKE_COMMAND} ${_tools}
    -DINPUT=${PROJECT_SOURCE_DIR}/samples/models/multi.mqo -DOUTPUT=${_out}/multi.mqo
    -DARGS=--keep-faces -DEXPECT_STATUS=0 "-DEXPECT_OUTPUT=kept as it is.*3 of 3 objects written"
    "-DINSPECT_OUTPUT=object 2 [^\n]*accepted" -P ${_check})
  add_test(NAME convert.nothing_to_make COMMAND ${CMAKE_COMMAND} ${_tools}
    -DINPUT=${_out}/empty_group.mqo -DOUTPUT=${_out}/empty_group_out.mqo
    "-DINPUT_TEXT=Metasequoia Document\nFormat Text Ver 1.0\nObject \"group\" {\n\tdepth 0\n}\nEof\n"
    -DEXPECT_STATUS=1 "-DEXPECT_OUTPUT=left out: it has no vertices and no faces.*no object can be made"
    -P ${_check})

  if(TUMBREL_CONVERT_HAS_ASSIMP)
    add_test(NAME convert.gltf COMMAND ${CMAKE_COMMAND} ${_tools} -DINPUT_KIND=gltf_cube
      -DINPUT=${_out}/cube.gltf -DOUTPUT=${_out}/cube_gltf.mqo -DEXPECT_STATUS=0
      "-DEXPECT_OUTPUT=1 mesh read with Assimp.*object 0 \"crate\": unchanged"
      "-DINSPECT_OUTPUT=triangles 12.*centroid \\(100, 0, 0\\).*vertex 0 \\(95, -5, 5\\).*triangle 0 \\([0-9 ]+\\) normal \\(0, 1, 0\\).*triangle 4 \\([0-9 ]+\\) normal \\(0, 0, -1\\)"
      -P ${_check})
    add_test(NAME convert.obj_scaled COMMAND ${CMAKE_COMMAND} ${_tools} -DINPUT_KIND=obj_two
      -DINPUT=${_out}/two.obj -DOUTPUT=${_out}/two.mqo "-DARGS=--scale;10" -DEXPECT_STATUS=0
      "-DEXPECT_OUTPUT=2 meshes read with Assimp.*scaled by 10.*\"box\": triangulated 6 faces of 4 or more corners into 12 triangles"
      "-DINSPECT_OUTPUT=object 0 \"box\"[^\n]*accepted.*triangles 12.*radius 17.32.*object 1 \"wedge\"[^\n]*accepted.*centroid \\(105, 5, -5\\)"
      -P ${_check})
    add_test(NAME convert.obj_z_up COMMAND ${CMAKE_COMMAND} ${_tools} -DINPUT_KIND=obj_two
      -DINPUT=${_out}/two_z.obj -DOUTPUT=${_out}/two_z.mqo "-DARGS=--scale;10;--up;z" -DEXPECT_STATUS=0
      "-DEXPECT_OUTPUT=up axis z turned to y"
      "-DINSPECT_OUTPUT=object 1 \"wedge\"[^\n]*accepted.*centroid \\(105, 5, 5\\)"
      -P ${_check})
    # Corners joined into one surface; z up turned to y (the corner at
    # z = 10 comes out at y = 10).
    add_test(NAME convert.stl_z_up COMMAND ${CMAKE_COMMAND} ${_tools} -DINPUT_KIND=stl_tetra
      -DINPUT=${_out}/tetra.stl -DOUTPUT=${_out}/tetra.mqo "-DARGS=--up;z" -DEXPECT_STATUS=0
      "-DEXPECT_OUTPUT=1 mesh read with Assimp"
      "-DINSPECT_OUTPUT=points 4: surface vertices 4.*triangles 4.*sharp edges 6.*vertex [0-9] \\(0, 10, -?0\\)"
      -P ${_check})
    add_test(NAME convert.unreadable_asset COMMAND ${CMAKE_COMMAND} ${_tools}
      -DINPUT=${_out}/broken.gltf -DOUTPUT=${_out}/broken.mqo "-DINPUT_TEXT={\"asset\":"
      -DEXPECT_STATUS=1 "-DEXPECT_OUTPUT=tumbrel-convert: .*broken.gltf: " -P ${_check})
  endif()

  # The inspector names the causes and suggests the converter.
  set(_inspect_check ${PROJECT_SOURCE_DIR}/tools/model-report/check_exit.cmake)
  foreach(_case
      "desk_lamp|cause: a \"vertexattr\" block stands between the vertex and face blocks.*cause: 2 faces of 5 or more corners \\(up to 12\\).*tumbrel-convert [^\n]*desk_lamp.mqo OUT.mqo mends this"
      "robot_half|cause: its name holds a \"\\{\" or \"\\}\" byte.*cause: its vertices are in a binary BVertex chunk"
      "props_exported|cause: 12 face lines not indented by exactly two characters.*cause: a line face \\(2 corners\\) comes before triangles")
    string(REPLACE "|" ";" _parts "${_case}")
    list(GET _parts 0 _name)
    list(GET _parts 1 _expect)
    add_test(NAME inspect_causes.${_name} COMMAND ${CMAKE_COMMAND}
      -DINSPECT=$<TARGET_FILE:tumbrel-inspect> -DMODEL_FILE=${_fixtures}/${_name}.mqo
      -DEXPECT_STATUS=1 "-DEXPECT_OUTPUT=${_expect}" -P ${_inspect_check})
  endforeach()
  # An accepted object that is not what the modeller sees gets notes.
  set(_half "Object \"half\" {\n\tmirror 1\n\tvertex 4 {\n\t\t0 0 0\n\t\t9 0 0\n\t\t9 9 0\n\t\t0 9 0\n\t}\n\tface 1 {\n\t\t4 V(0 3 2 1)\n\t}\n}\n")
  add_test(NAME inspect_causes.accepted_notes COMMAND ${CMAKE_COMMAND}
    -DINSPECT=$<TARGET_FILE:tumbrel-inspect> -DMODEL_FILE=${_out}/half.mqo "-DMODEL_TEXT=${_half}"
    -DEXPECT_STATUS=0
    "-DEXPECT_OUTPUT=accepted\n  note: 1 face of 4 corners read as one triangle each.*note: its mirror is not applied.*mends this"
    -P ${_inspect_check})
endif()
