# tumbrel-joy: every committed sample joint file is what the tool writes
# from its description today; bad descriptions are refused with file, line
# and reason; --dump prints a joint file as a description.
if(TARGET tumbrel-joy)
  set(_joy_check ${PROJECT_SOURCE_DIR}/tools/joy/check_joy.cmake)
  set(_joy_models ${PROJECT_SOURCE_DIR}/samples/models)
  set(_joy_out ${CMAKE_CURRENT_BINARY_DIR}/joy)
  set(_joy_tests)

  foreach(name chain pendulum door wheel)
    add_test(NAME joy.regenerate.${name}
      COMMAND ${CMAKE_COMMAND} -DJOY=$<TARGET_FILE:tumbrel-joy> -DMODE=regenerate
              -DDESCRIPTION=${_joy_models}/${name}.joints.txt
              -DOUTPUT=${_joy_out}/${name}.joy
              -DCOMMITTED=${_joy_models}/${name}.joy
              -P ${_joy_check})
    list(APPEND _joy_tests joy.regenerate.${name})
  endforeach()

  # Bad descriptions: name, text after the model line, expected message.
  set(_model "model ${_joy_models}/chain.mqo\n")
  set(_ok "rod 0 1  0 -10 0  0 10 0  1 auto off\n")
  set(_many "${_model}")
  foreach(i RANGE 30)
    string(APPEND _many "${_ok}")
  endforeach()
  set(_cases
    "unknown_body|${_model}${_ok}rod 2 4  0 -10 0  0 10 0  1 auto off\n|bad_unknown_body.txt:3: body index 4 names no body: the model gives 4 bodies \\(indices 0 to 3\\)"
    "negative_body|${_model}rod -1 0  0 -10 0  0 10 0  1 auto off\n|bad_negative_body.txt:2: body index -1 names no body"
    "malformed_number|${_model}rod 0 1  0 -10,5 0  0 10 0  1 auto off\n|bad_malformed_number.txt:2: malformed number '-10,5' for anchor A y"
    "malformed_index|${_model}rod 0 x1  0 -10 0  0 10 0  1 auto off\n|bad_malformed_index.txt:2: malformed body index 'x1' for body B"
    "not_finite|${_model}rod 0 1  0 -10 0  0 10 0  1 nan off\n|bad_not_finite.txt:2: malformed number 'nan' for rest length"
    "too_many|${_many}|bad_too_many.txt:32: more than 30 joints"
    "unknown_kind|${_model}hinge 0 1  0 -10 0  0 10 0  1 auto off\n|bad_unknown_kind.txt:2: unknown joint kind 'hinge' \\(rod or rope\\)"
    "field_count|${_model}rod 0 1  0 -10 0  0 10 0  1 off\n|bad_field_count.txt:2: expected 12 fields.*found 11"
    "motor_word|${_model}rod 0 1  0 -10 0  0 10 0  1 auto yes\n|bad_motor_word.txt:2: motor must be 'on' or 'off'"
    "stiffness|${_model}rod 0 1  0 -10 0  0 10 0  2.5 auto off\n|bad_stiffness.txt:2: the library would skip this joint: the stiffness"
    "negative_rest|${_model}rope 0 1  0 -10 0  0 10 0  1 -2 off\n|bad_negative_rest.txt:2: the rest length is negative"
    "no_model_line|rod 0 1  0 -10 0  0 10 0  1 auto off\n|bad_no_model_line.txt:1: expected 'model PATH'"
    "model_not_mqo|model ${_joy_models}/chain.txt\n${_ok}|bad_model_not_mqo.txt:1: the model path .* does not end in .mqo"
    "model_missing|model ${_joy_out}/missing.mqo\n${_ok}|bad_model_missing.txt:1: the model .* gives no bodies"
    "model_rejected|model ${_joy_out}/rejected.mqo\n${_ok}|rejected.mqo:[0-9]+: object 1 is not made into a body: .*bad_model_rejected.txt:1: the library rejects an object")
  # A model whose second object names a point it does not have.
  file(WRITE ${_joy_out}/rejected.mqo
    "Object \"a\" {\n\tvertex 4 {\n\t\t0 0 0\n\t\t10 0 0\n\t\t0 10 0\n\t\t0 0 10\n\t}\n"
    "\tface 4 {\n\t\t3 V(0 1 2)\n\t\t3 V(0 3 1)\n\t\t3 V(0 2 3)\n\t\t3 V(1 3 2)\n\t}\n}\n"
    "Object \"b\" {\n\tvertex 3 {\n\t\t0 0 0\n\t\t1 0 0\n\t\t0 1 0\n\t}\n"
    "\tface 1 {\n\t\t3 V(0 1 5)\n\t}\n}\n")
  foreach(case IN LISTS _cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 text)
    list(GET parts 2 expect)
    add_test(NAME joy.reject.${name}
      COMMAND ${CMAKE_COMMAND} -DJOY=$<TARGET_FILE:tumbrel-joy> -DMODE=reject
              -DDESCRIPTION=${_joy_out}/bad_${name}.txt "-DTEXT=${text}"
              -DOUTPUT=${_joy_out}/bad_${name}.joy "-DEXPECT=${expect}"
              -P ${_joy_check})
    list(APPEND _joy_tests joy.reject.${name})
  endforeach()

  add_test(NAME joy.dump.chain
    COMMAND ${CMAKE_COMMAND} -DJOY=$<TARGET_FILE:tumbrel-joy> -DMODE=dump
            -DJOYFILE=${_joy_models}/chain.joy
            "-DEXPECT=model chain.mqo\nrod 0 0  0 10 0  [-0-9.e]+ 110 [-0-9.e]+  1 0 off\nrod 0 1  0 -10 0  0 10 0  1 3.99[0-9]* off\nrod 1 2 .*\nrod 2 3 .* off\n$"
            -P ${_joy_check})
  add_test(NAME joy.dump.wheel_motor
    COMMAND ${CMAKE_COMMAND} -DJOY=$<TARGET_FILE:tumbrel-joy> -DMODE=dump
            -DJOYFILE=${_joy_models}/wheel.joy
            "-DEXPECT=rod 0 0  0 0 0  [-0-9.e]+ 40 [-0-9.e]+  1 0 on\n"
            -P ${_joy_check})
  add_test(NAME joy.dump.pendulum_rope
    COMMAND ${CMAKE_COMMAND} -DJOY=$<TARGET_FILE:tumbrel-joy> -DMODE=dump
            -DJOYFILE=${_joy_models}/pendulum.joy
            "-DEXPECT=rope 0 0  0 5 0  [-0-9.e]+ 90 [-0-9.e]+  1 46.0[0-9]* off\n"
            -P ${_joy_check})
  list(APPEND _joy_tests joy.dump.chain joy.dump.wheel_motor joy.dump.pendulum_rope)
  set_tests_properties(${_joy_tests} PROPERTIES LABELS unit)
endif()
