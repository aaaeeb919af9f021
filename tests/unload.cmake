# Loading and unloading the shared library at run time, as a host that
# uses dlopen does; under a leak checker this shows that TB_RigitEnd and
# unloading release every body.
if(TARGET tumbrel AND NOT WIN32)
  add_executable(unload_host ${CMAKE_CURRENT_SOURCE_DIR}/unload_host.c)
  target_include_directories(unload_host PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(unload_host PRIVATE
    TUMBREL_SHARED_LIBRARY="$<TARGET_FILE:tumbrel>"
    TUMBREL_MODEL_DIR="${PROJECT_SOURCE_DIR}/samples/models")
  target_link_libraries(unload_host PRIVATE ${CMAKE_DL_LIBS})
  if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(unload_host PRIVATE -Wall -Wextra -Werror)
  endif()
  add_dependencies(unload_host tumbrel)
  add_test(NAME unload.dlopen_dlclose COMMAND unload_host)
  set_tests_properties(unload.dlopen_dlclose PROPERTIES LABELS unit)
endif()
