# Runs tumbrel-convert and checks its exit status and report, then (when
# INSPECT_OUTPUT is given) the converted file through tumbrel-inspect:
# status 0 and a match of its output. Inputs in other formats are written
# here first (INPUT_KIND gltf_cube, obj_two or stl_tetra).
# Variables: CONVERT, INSPECT, INPUT, OUTPUT, ARGS (;-list), INPUT_KIND,
# INPUT_TEXT, EXPECT_STATUS, EXPECT_OUTPUT, INSPECT_OUTPUT (regular expressions).
if(INPUT_KIND STREQUAL "gltf_cube")
  # A cube of side 2 wound counter-clockwise outward, its first two
  # triangles on +y; its node moves it by 100 along x and scales it by 5.
  file(WRITE "${INPUT}" [[{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"crate","mesh":0,"translation":[100,0,0],"scale":[5,5,5]}],"meshes":[{"name":"crate","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"buffers":[{"byteLength":168,"uri":"data:application/octet-stream;base64,AACAvwAAgL8AAIC/AACAPwAAgL8AAIC/AACAPwAAgD8AAIC/AACAvwAAgD8AAIC/AACAvwAAgL8AAIA/AACAPwAAgL8AAIA/AACAPwAAgD8AAIA/AACAvwAAgD8AAIA/AwAHAAYAAwAGAAIAAAABAAUAAAAFAAQABAAFAAYABAAGAAcAAQAAAAMAAQADAAIAAAAEAAcAAAAHAAMABQABAAIABQACAAYA"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":72}],"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},{"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"}]}]])
elseif(INPUT_KIND STREQUAL "obj_two")
  file(WRITE "${INPUT}" [[o box
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
f 4 8 7 3
f 1 2 6 5
f 5 6 7 8
f 2 1 4 3
f 1 5 8 4
f 6 2 3 7
o wedge
v 10 0 0
v 12 0 0
v 10 2 0
v 10 0 2
f 9 11 10
f 9 10 12
f 9 12 11
f 10 11 12
]])
elseif(INPUT_KIND STREQUAL "stl_tetra")
  # A tetrahedron with its right angle at the origin, z up, corners
  # repeated per facet as STL stores them.
  file(WRITE "${INPUT}" [[solid tetra
facet normal 0 0 -1
 outer loop
  vertex 0 0 0
  vertex 0 10 0
  vertex 10 0 0
 endloop
endfacet
facet normal 0 -1 0
 outer loop
  vertex 0 0 0
  vertex 10 0 0
  vertex 0 0 10
 endloop
endfacet
facet normal -1 0 0
 outer loop
  vertex 0 0 0
  vertex 0 0 10
  vertex 0 10 0
 endloop
endfacet
facet normal 0.577 0.577 0.577
 outer loop
  vertex 10 0 0
  vertex 0 10 0
  vertex 0 0 10
 endloop
endfacet
endsolid tetra
]])
elseif(DEFINED INPUT_TEXT)
  file(WRITE "${INPUT}" "${INPUT_TEXT}")
endif()
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${CONVERT}" ${ARGS} "${INPUT}" "${OUTPUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${status}" STREQUAL "${EXPECT_STATUS}")
  message(FATAL_ERROR "tumbrel-convert ${INPUT}: status ${status}, expected ${EXPECT_STATUS}\n${out}${err}")
endif()
if(DEFINED EXPECT_OUTPUT AND NOT "${out}${err}" MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "tumbrel-convert ${INPUT}: output does not match '${EXPECT_OUTPUT}'\n${out}${err}")
endif()
if(NOT "${EXPECT_STATUS}" STREQUAL "0" AND EXISTS "${OUTPUT}")
  message(FATAL_ERROR "tumbrel-convert ${INPUT} failed but wrote ${OUTPUT}")
endif()
if(DEFINED INSPECT_OUTPUT)
  execute_process(COMMAND "${INSPECT}" "${OUTPUT}"
                  RESULT_VARIABLE istatus OUTPUT_VARIABLE iout ERROR_VARIABLE ierr)
  if(NOT istatus EQUAL 0)
    message(FATAL_ERROR "tumbrel-inspect ${OUTPUT}: status ${istatus}\n${iout}${ierr}")
  endif()
  if(NOT "${iout}" MATCHES "${INSPECT_OUTPUT}")
    message(FATAL_ERROR "tumbrel-inspect ${OUTPUT}: output does not match '${INSPECT_OUTPUT}'\n${iout}")
  endif()
endif()
