# The library's public surface, checked from outside: the dynamic symbol
# table of the shared library, and the public header compiled as C and as
# C++ by a host that links the shared library.
if(TARGET tumbrel AND NOT WIN32)
  add_test(NAME exports.dynamic_symbols
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:tumbrel>
            -DEXT_HEADER=${PROJECT_SOURCE_DIR}/include/tumbrel/tumbrel_ext.h
            -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_exports.cmake)

  # The same source as C and as C++; both are compiled with every build.
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/header_c_check.c
                 ${CMAKE_CURRENT_BINARY_DIR}/header_cxx_check.cpp COPYONLY)
  add_executable(header_c_check ${CMAKE_CURRENT_SOURCE_DIR}/header_c_check.c)
  add_executable(header_cxx_check ${CMAKE_CURRENT_BINARY_DIR}/header_cxx_check.cpp)
  set_target_properties(header_c_check PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                                                  C_EXTENSIONS OFF)
  foreach(check header_c_check header_cxx_check)
    target_link_libraries(${check} PRIVATE tumbrel)
    if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang")
      target_compile_options(${check} PRIVATE -Wall -Wextra -Wpedantic -Werror)
    endif()
    add_test(NAME exports.${check} COMMAND ${check})
  endforeach()
  target_compile_options(header_c_check PRIVATE
    $<$<C_COMPILER_ID:GNU,Clang>:-Wstrict-prototypes -Wmissing-prototypes>)
  set_tests_properties(exports.dynamic_symbols exports.header_c_check exports.header_cxx_check
    PROPERTIES LABELS unit)
endif()

# The library's folders only include folders on lower floors.
add_test(NAME layout.floors
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
          -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_floors.cmake)
set_tests_properties(layout.floors PROPERTIES LABELS unit)
