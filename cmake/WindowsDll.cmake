# Tumbrel.dll: the product, a 32-bit Windows DLL built from the same
# objects as the native libraries.
#  - Exports: the .def file lists the twenty stdcall symbols at their
#    fixed ordinals; --kill-at exports them under their plain names (no
#    decorated name reaches the export table) while the import library
#    keeps the decorated symbols that tumbrel.h declares.
#  - Runtime: libgcc and libstdc++ are linked in, so the DLL imports
#    system DLLs only (KERNEL32, msvcrt, WINMM, SHLWAPI) and ships alone.
#  - Float math: -msse2 -mfpmath=sse -ffp-contract=off from
#    Determinism.cmake, checked below.

if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "Tumbrel.dll is a 32-bit DLL; use cmake/mingw-i686.cmake")
endif()

get_directory_property(_tumbrel_options COMPILE_OPTIONS)
foreach(_flag -msse2 -mfpmath=sse -ffp-contract=off)
  if(NOT _flag IN_LIST _tumbrel_options)
    message(FATAL_ERROR "Tumbrel.dll must be compiled with ${_flag}")
  endif()
endforeach()

set(TUMBREL_DEF_FILE ${CMAKE_CURRENT_SOURCE_DIR}/src/api/tumbrel.def)
add_library(tumbrel SHARED $<TARGET_OBJECTS:tumbrel_objects> ${TUMBREL_DEF_FILE})
target_include_directories(tumbrel PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
target_link_libraries(tumbrel PRIVATE winmm shlwapi)
target_link_options(tumbrel PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--kill-at)
set_target_properties(tumbrel PROPERTIES
  OUTPUT_NAME Tumbrel
  PREFIX ""
  LINK_DEPENDS ${TUMBREL_DEF_FILE})

# The linker's import library would drop the decoration along with the
# exported names; rebuild it from the .def so that its symbols are the
# decorated ones a host compiling tumbrel.h refers to (imported by the
# plain names).
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES ${CMAKE_C_COMPILER_TARGET}-dlltool i686-w64-mingw32-dlltool dlltool REQUIRED)
endif()
add_custom_command(TARGET tumbrel POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} --input-def ${TUMBREL_DEF_FILE} --dllname Tumbrel.dll --kill-at
          --output-lib $<TARGET_LINKER_FILE:tumbrel>
  COMMENT "Import library with the decorated stdcall symbols"
  VERBATIM)

# Windows programs linking the static library need the same system
# libraries.
target_link_libraries(tumbrel_static INTERFACE winmm shlwapi)

# The 32-bit host that loads Tumbrel.dll and checks it (run under Wine
# by scripts/windows-test.sh).
add_executable(host_test
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/host_test.c
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/scene-hash/scene_hash.c)
target_include_directories(host_test PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/tools/scene-hash)
target_link_options(host_test PRIVATE -static)
add_dependencies(host_test tumbrel)

# A host linked through the import library and the header.
add_executable(host_implicit ${CMAKE_CURRENT_SOURCE_DIR}/windows/host_implicit.c)
target_link_libraries(host_implicit PRIVATE tumbrel)
target_link_options(host_implicit PRIVATE -static)

# The pile benchmark through Tumbrel.dll (run under Wine by
# scripts/bench-dll.sh); the same source as bench/dll_pile.
add_executable(bench_dll_pile ${CMAKE_CURRENT_SOURCE_DIR}/bench/dll_pile/dll_pile.c)
target_link_libraries(bench_dll_pile PRIVATE tumbrel)
target_link_options(bench_dll_pile PRIVATE -static)
