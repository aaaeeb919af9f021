# Every tool given bad input: a directory, a folder named like its input,
# a missing, empty or unreadable file, a file of the wrong kind. Each case
# checks the message (naming the file and the reason) and the exit status;
# and every tool's --help prints its usage and exits 0.
set(_ti ${CMAKE_CURRENT_BINARY_DIR}/tool_inputs)
file(MAKE_DIRECTORY ${_ti}/folder.mqo ${_ti}/folder.scene ${_ti}/folder.joy)
set(_ti_samples ${PROJECT_SOURCE_DIR}/samples)
set(_ti_png ${PROJECT_SOURCE_DIR}/docs/demo.png)

# name, target, expected status, expected output, input, how to make it
# ("" or empty or unreadable), then the arguments (@INPUT@ for the input).
function(tumbrel_tool_case name target status expect input make)
  # The tools of a cross build are checked where they are built for.
  if(NOT TARGET ${target} OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_test(NAME tool_input.${name}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${target}> "-DARGS=${ARGN}"
            -DINPUT=${input} -DMAKE=${make} -DEXPECT_STATUS=${status} "-DEXPECT=${expect}"
            -P ${PROJECT_SOURCE_DIR}/tests/support/run_tool_case.cmake)
  set_tests_properties(tool_input.${name} PROPERTIES LABELS unit
    SKIP_REGULAR_EXPRESSION "SKIP: ")
endfunction()

# tumbrel-sim SCENE
set(_why "is a directory")
tumbrel_tool_case(sim.directory tumbrel-sim 2 "samples: cannot read the scene: ${_why}" ${_ti_samples} "" @INPUT@)
tumbrel_tool_case(sim.folder tumbrel-sim 2 "folder\\.scene: cannot read the scene: ${_why}" ${_ti}/folder.scene "" @INPUT@)
tumbrel_tool_case(sim.missing tumbrel-sim 2 "missing\\.scene: cannot read the scene: no such file" ${_ti}/missing.scene "" @INPUT@)
tumbrel_tool_case(sim.empty tumbrel-sim 2 "empty\\.scene: cannot read the scene: is empty" ${_ti}/empty.scene empty @INPUT@)
tumbrel_tool_case(sim.dev_null tumbrel-sim 2 "/dev/null: cannot read the scene: is empty" /dev/null "" @INPUT@)
tumbrel_tool_case(sim.unreadable tumbrel-sim 2 "locked\\.scene: cannot read the scene: cannot be opened: Permission denied" ${_ti}/locked.scene unreadable @INPUT@)
tumbrel_tool_case(sim.wrong_kind tumbrel-sim 2 "demo\\.png:1: " ${_ti_png} "" @INPUT@)
tumbrel_tool_case(sim.model_is_folder tumbrel-sim 2 "folder_model\\.scene:1: cannot open model file [^\n]*folder\\.mqo: ${_why}" ${_ti}/folder_model.scene "" @INPUT@)
file(WRITE ${_ti}/folder_model.scene "model folder.mqo 0 10 0\nstep 1\n")

# tumbrel-inspect FILE.mqo
tumbrel_tool_case(inspect.directory tumbrel-inspect 2 "samples: cannot read the model file: Is a directory" ${_ti_samples} "" @INPUT@)
tumbrel_tool_case(inspect.folder tumbrel-inspect 2 "folder\\.mqo: cannot read the model file: Is a directory" ${_ti}/folder.mqo "" @INPUT@)
tumbrel_tool_case(inspect.missing tumbrel-inspect 2 "missing\\.mqo: cannot read the model file: No such file" ${_ti}/missing.mqo "" @INPUT@)
tumbrel_tool_case(inspect.empty tumbrel-inspect 1 "empty\\.mqo: 0 objects.*no object chunk found" ${_ti}/empty.mqo empty @INPUT@)
tumbrel_tool_case(inspect.unreadable tumbrel-inspect 2 "locked\\.mqo: cannot read the model file: Permission denied" ${_ti}/locked.mqo unreadable @INPUT@)
tumbrel_tool_case(inspect.wrong_kind tumbrel-inspect 1 "demo\\.png: 0 objects.*no object chunk found" ${_ti_png} "" @INPUT@)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  tumbrel_tool_case(inspect.read_error tumbrel-inspect 2 "/proc/self/mem: cannot read the model file: Input/output error" /proc/self/mem "" @INPUT@)
  tumbrel_tool_case(inspect.endless tumbrel-inspect 2 "/dev/zero: cannot read the model file: larger than 256 MiB" /dev/zero "" @INPUT@)
endif()

# tumbrel-joy --dump FILE.joy and tumbrel-joy DESCRIPTION
tumbrel_tool_case(joy_dump.directory tumbrel-joy 1 "samples: cannot read the joint file: ${_why}" ${_ti_samples} "" --dump @INPUT@)
tumbrel_tool_case(joy_dump.folder tumbrel-joy 1 "folder\\.joy: cannot read the joint file: ${_why}" ${_ti}/folder.joy "" --dump @INPUT@)
tumbrel_tool_case(joy_dump.missing tumbrel-joy 1 "missing\\.joy: cannot read the joint file: no such file" ${_ti}/missing.joy "" --dump @INPUT@)
tumbrel_tool_case(joy_dump.empty tumbrel-joy 1 "empty\\.joy: not a joint file: it is 0 bytes long" ${_ti}/empty.joy empty --dump @INPUT@)
tumbrel_tool_case(joy_dump.unreadable tumbrel-joy 1 "locked\\.joy: cannot read the joint file: cannot be opened: Permission denied" ${_ti}/locked.joy unreadable --dump @INPUT@)
tumbrel_tool_case(joy_dump.not_joy_name tumbrel-joy 1 "cube10\\.mqo: the name does not end in \\.joy.*--force" ${_ti_samples}/models/cube10.mqo "" --dump @INPUT@)
# A joint file with bytes after its one entry, and one whose count is text.
file(WRITE ${_ti}/tail.txt "extra")
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${_ti_samples}/models/pendulum.joy ${_ti}/tail.txt
                OUTPUT_FILE ${_ti}/long.joy)
configure_file(${_ti_samples}/models/pendulum.mqo ${_ti}/long.mqo COPYONLY)
file(WRITE ${_ti}/text.joy "AAAA")
tumbrel_tool_case(joy_dump.size_not_count tumbrel-joy 1 "long\\.joy: not a joint file: its count 1 needs 88 bytes, but it has 93" ${_ti}/long.joy "" --dump @INPUT@)
tumbrel_tool_case(joy_dump.count_not_a_count tumbrel-joy 1 "text\\.joy: not a joint file: its count 1094795585 is not 0 to 30" ${_ti}/text.joy "" --dump @INPUT@)
tumbrel_tool_case(joy_dump.forced tumbrel-joy 0 "model long\\.mqo\nrope 0 0 " ${_ti}/long.joy "" --dump --force @INPUT@)
tumbrel_tool_case(joy.directory tumbrel-joy 1 "samples: cannot read the description: ${_why}" ${_ti_samples} "" @INPUT@)
tumbrel_tool_case(joy.missing tumbrel-joy 1 "missing\\.txt: cannot read the description: no such file" ${_ti}/missing.txt "" @INPUT@)
tumbrel_tool_case(joy.empty tumbrel-joy 1 "empty\\.txt: cannot read the description: is empty" ${_ti}/empty.txt empty @INPUT@)
tumbrel_tool_case(joy.model_is_folder tumbrel-joy 1 "folder\\.mqo: cannot read the model file: Is a directory" ${_ti}/folder_model.txt "" @INPUT@)
file(WRITE ${_ti}/folder_model.txt "model folder.mqo\nrod 0 1  0 0 0  0 0 0  1 auto off\n")

# tumbrel-view SCENE | MODEL.mqo (the input is read before any window)
tumbrel_tool_case(view.directory tumbrel-view 2 "samples: cannot read the scene: ${_why}" ${_ti_samples} "" @INPUT@ --screenshot ${_ti}/view.png)
tumbrel_tool_case(view.folder_model tumbrel-view 2 "folder\\.mqo: cannot read the model file: ${_why}" ${_ti}/folder.mqo "" @INPUT@ --screenshot ${_ti}/view.png)
tumbrel_tool_case(view.missing tumbrel-view 2 "missing\\.mqo: cannot read the model file: no such file" ${_ti}/missing.mqo "" @INPUT@ --screenshot ${_ti}/view.png)
tumbrel_tool_case(view.empty tumbrel-view 2 "empty\\.scene: cannot read the scene: is empty" ${_ti}/empty.scene empty @INPUT@ --screenshot ${_ti}/view.png)
tumbrel_tool_case(view.unreadable tumbrel-view 2 "locked\\.scene: cannot read the scene: cannot be opened" ${_ti}/locked.scene unreadable @INPUT@ --screenshot ${_ti}/view.png)
tumbrel_tool_case(view.wrong_kind tumbrel-view 2 "demo\\.png:1: " ${_ti_png} "" @INPUT@ --screenshot ${_ti}/view.png)
file(WRITE ${_ti}/no_object.mqo "Metasequoia Document\nnothing here\n")
tumbrel_tool_case(view.model_without_bodies tumbrel-view 2 "no_object\\.mqo: the model gives no body to show: the file holds no object" ${_ti}/no_object.mqo "" @INPUT@ --screenshot ${_ti}/view.png)

# tumbrel-soak --samples DIR, scene_hash MODEL_DIR
tumbrel_tool_case(soak.missing tumbrel-soak 2 "no model files in [^\n]*missing/models" ${_ti}/missing "" --samples @INPUT@ --steps 1)
tumbrel_tool_case(scene_hash.missing scene_hash 2 "missing: no readable cube10\\.mqo in it" ${_ti}/missing "" @INPUT@)
tumbrel_tool_case(scene_hash.wrong_folder scene_hash 2 "samples: no readable cube10\\.mqo in it" ${_ti_samples} "" @INPUT@)

# --help: the usage on the standard output, status 0.
foreach(target tumbrel-sim tumbrel-inspect tumbrel-joy tumbrel-view tumbrel-soak scene_hash)
  tumbrel_tool_case(${target}.help ${target} 0 "usage: " "" "" --help)
endforeach()
