# Tumbrel.dll: the product, a Windows DLL built from the same objects as
# the native libraries, for 32-bit hosts (mingw-w64 i686) and for 64-bit
# hosts (mingw-w64 x86-64).
#  - Exports: the .def file lists the exported symbols at their fixed
#    ordinals. On 32-bit Windows they are stdcall and carry their
#    decoration (@argument bytes); --kill-at exports them under their
#    plain names (no decorated name reaches the export table) while the
#    import library keeps the decorated symbols that tumbrel.h declares.
#    On 64-bit Windows there is one calling convention and no decoration:
#    the .def used there is the same file with the decoration removed,
#    made at configure time, so both DLLs export the same names at the
#    same ordinals.
#  - Runtime: libgcc and libstdc++ are linked in, so the DLL imports
#    system DLLs only (KERNEL32, msvcrt, WINMM, SHLWAPI) and ships alone.
#  - Float math: -ffp-contract=off from Determinism.cmake, and on 32-bit
#    -msse2 -mfpmath=sse (x86-64 does its float math in SSE anyway),
#    checked below.

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TUMBREL_WINDOWS_BITS 32)
  set(_tumbrel_required_flags -msse2 -mfpmath=sse -ffp-contract=off)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  set(TUMBREL_WINDOWS_BITS 64)
  set(_tumbrel_required_flags -ffp-contract=off)
else()
  message(FATAL_ERROR "Tumbrel.dll is built for x86 or x86-64; use cmake/mingw-i686.cmake "
                      "or cmake/mingw-x86_64.cmake")
endif()

get_directory_property(_tumbrel_options COMPILE_OPTIONS)
foreach(_flag ${_tumbrel_required_flags})
  if(NOT _flag IN_LIST _tumbrel_options)
    message(FATAL_ERROR "Tumbrel.dll must be compiled with ${_flag}")
  endif()
endforeach()

set(TUMBREL_DEF_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/api/tumbrel.def)
if(TUMBREL_WINDOWS_BITS EQUAL 32)
  set(TUMBREL_DEF_FILE ${TUMBREL_DEF_SOURCE})
else()
  # Every "Name@digits" becomes "Name" (an ordinal, "@N" after blanks, is
  # kept). Reconfigures when the source .def changes.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TUMBREL_DEF_SOURCE})
  file(READ ${TUMBREL_DEF_SOURCE} _tumbrel_def)
  string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" _tumbrel_def "${_tumbrel_def}")
  set(TUMBREL_DEF_FILE ${CMAKE_CURRENT_BINARY_DIR}/tumbrel64.def)
  # Written only when it changes, so the DLL is not relinked needlessly.
  file(WRITE ${TUMBREL_DEF_FILE}.new "${_tumbrel_def}")
  configure_file(${TUMBREL_DEF_FILE}.new ${TUMBREL_DEF_FILE} COPYONLY)
endif()

add_library(tumbrel SHARED $<TARGET_OBJECTS:tumbrel_objects> ${TUMBREL_DEF_FILE})
target_include_directories(tumbrel PUBLIC
  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:include>)
target_link_libraries(tumbrel PRIVATE winmm shlwapi)
target_link_options(tumbrel PRIVATE -static -static-libgcc -static-libstdc++ -s)
set_target_properties(tumbrel PROPERTIES
  OUTPUT_NAME Tumbrel
  PREFIX ""
  LINK_DEPENDS ${TUMBREL_DEF_FILE})

if(TUMBREL_WINDOWS_BITS EQUAL 32)
  target_link_options(tumbrel PRIVATE -Wl,--kill-at)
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
endif()

# Windows programs linking the static library need the same system
# libraries.
target_link_libraries(tumbrel_static INTERFACE winmm shlwapi)

# The host that loads Tumbrel.dll and checks it, 32- or 64-bit like the
# DLL (run under Wine by scripts/windows-test.sh).
add_executable(host_test
  ${CMAKE_CURRENT_SOURCE_DIR}/windows/host_test.c
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/scene-hash/scene_hash.c
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/scene-hash/state_exchange.c)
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
