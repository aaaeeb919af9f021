# WebAssembly, when emscripten and node are installed: the scene hashes of
# the wasm build equal the stored native ones, the npm package's tests
# (web/test, node's test runner) and the fast-against-plain unit tests
# built for wasm pass and, with Chromium and npm, so do the browser demo's
# (web/demo/test). All build in build/wasm*, one at a time.
find_program(TUMBREL_EMCMAKE emcmake)
find_program(TUMBREL_NODE node)
if(TUMBREL_EMCMAKE AND TUMBREL_NODE AND NOT TUMBREL_SANITIZE AND NOT EMSCRIPTEN)
  add_test(NAME wasm.scene_hash
           COMMAND bash -c "bash '${PROJECT_SOURCE_DIR}/scripts/platform-wasm.sh' '${CMAKE_CURRENT_BINARY_DIR}/wasm_hashes.txt' >/dev/null && cmp '${CMAKE_CURRENT_BINARY_DIR}/wasm_hashes.txt' '${CMAKE_CURRENT_SOURCE_DIR}/golden/scene_hashes.txt' && echo \"identical: $(wc -l < '${CMAKE_CURRENT_BINARY_DIR}/wasm_hashes.txt') steps\"")
  add_test(NAME wasm.package COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/web-test.sh)
  # The lane code against the plain loops, compiled for WebAssembly (its
  # own folder, build/wasm-tests).
  add_test(NAME wasm.unit COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wasm-unit-test.sh)
  set_tests_properties(wasm.scene_hash wasm.package wasm.unit PROPERTIES
    LABELS wasm RESOURCE_LOCK tumbrel_wasm_build TIMEOUT 900)
  find_program(TUMBREL_CHROMIUM NAMES chromium chromium-browser)
  find_program(TUMBREL_NPM npm)
  if(TUMBREL_CHROMIUM AND TUMBREL_NPM)
    add_test(NAME wasm.demo COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/web-demo-test.sh)
    set_tests_properties(wasm.demo PROPERTIES
      LABELS wasm RESOURCE_LOCK tumbrel_wasm_build TIMEOUT 900
      ENVIRONMENT "CHROMIUM=${TUMBREL_CHROMIUM};TUMBREL_DEMO_SHOTS=${CMAKE_CURRENT_BINARY_DIR}/demo_shots")
  endif()
endif()
