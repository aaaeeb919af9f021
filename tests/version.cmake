# The header's version macros against the project version.
add_executable(version_check ${CMAKE_CURRENT_SOURCE_DIR}/version_check.c)
target_include_directories(version_check PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(version_check PRIVATE
  EXPECT_MAJOR=${PROJECT_VERSION_MAJOR}
  EXPECT_MINOR=${PROJECT_VERSION_MINOR}
  EXPECT_PATCH=${PROJECT_VERSION_PATCH}
  EXPECT_STRING="${PROJECT_VERSION}")
add_test(NAME header.version COMMAND version_check)
set_tests_properties(header.version PROPERTIES LABELS unit)
