# tumbrel-windows-bundle: one zip for game programmers on Windows with
# Tumbrel.dll, its import library, the header, the sample models, the
# example host (source and program), the C# binding's sources and a short
# README; one for 32-bit hosts (...-win32.zip) and one for 64-bit hosts
# (...-win64.zip).
set(TUMBREL_BUNDLE_NAME Tumbrel-${PROJECT_VERSION}-win${TUMBREL_WINDOWS_BITS})
set(_bundle_root ${CMAKE_CURRENT_BINARY_DIR}/bundle)
set(_bundle ${_bundle_root}/${TUMBREL_BUNDLE_NAME})
set(TUMBREL_BUNDLE_ARCHIVE ${CMAKE_CURRENT_BINARY_DIR}/${TUMBREL_BUNDLE_NAME}.zip)
file(GLOB _bundle_models CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/samples/models/*)
set(_bundle_csharp ${CMAKE_CURRENT_SOURCE_DIR}/bindings/csharp/Native.cs
                   ${CMAKE_CURRENT_SOURCE_DIR}/bindings/csharp/World.cs
                   ${CMAKE_CURRENT_SOURCE_DIR}/bindings/csharp/Body.cs
                   ${CMAKE_CURRENT_SOURCE_DIR}/bindings/csharp/ModelConverter.cs
                   ${CMAKE_CURRENT_SOURCE_DIR}/bindings/csharp/README.md)

# The README names the width of this build and its compiler.
if(TUMBREL_WINDOWS_BITS EQUAL 32)
  set(TUMBREL_BUNDLE_COMPILER i686-w64-mingw32-gcc)
  set(TUMBREL_BUNDLE_CONVENTION "__stdcall, exported under its plain name (TB_Oparation,
not _TB_Oparation@0)")
else()
  set(TUMBREL_BUNDLE_COMPILER x86_64-w64-mingw32-gcc)
  set(TUMBREL_BUNDLE_CONVENTION "in the x64 calling convention (TB_CALL is empty), exported
under its plain name (TB_Oparation)")
endif()
set(_bundle_readme ${CMAKE_CURRENT_BINARY_DIR}/windows-README.txt)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows-README.txt ${_bundle_readme} @ONLY)

add_custom_command(OUTPUT ${TUMBREL_BUNDLE_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_bundle}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_bundle}/include/tumbrel ${_bundle}/models
          ${_bundle}/examples ${_bundle}/csharp
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tumbrel> $<TARGET_LINKER_FILE:tumbrel> ${_bundle}
  COMMAND ${CMAKE_COMMAND} -E copy ${_bundle_readme} ${_bundle}/README.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/include/tumbrel/tumbrel.h
          ${CMAKE_CURRENT_SOURCE_DIR}/include/tumbrel/tumbrel_ext.h
          ${_bundle}/include/tumbrel
  COMMAND ${CMAKE_COMMAND} -E copy ${_bundle_models} ${_bundle}/models
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/examples/host.c
          ${CMAKE_CURRENT_SOURCE_DIR}/examples/instances.c ${_bundle}/examples
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tumbrel_example_host>
          $<TARGET_FILE:tumbrel_example_instances> ${_bundle}
  COMMAND ${CMAKE_COMMAND} -E copy ${_bundle_csharp} ${_bundle}/csharp
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TUMBREL_BUNDLE_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E chdir ${_bundle_root}
          ${CMAKE_COMMAND} -E tar cf ${TUMBREL_BUNDLE_ARCHIVE} --format=zip ${TUMBREL_BUNDLE_NAME}
  DEPENDS tumbrel tumbrel_example_host tumbrel_example_instances ${_bundle_models}
          ${_bundle_readme}
          ${CMAKE_CURRENT_SOURCE_DIR}/include/tumbrel/tumbrel.h
          ${CMAKE_CURRENT_SOURCE_DIR}/include/tumbrel/tumbrel_ext.h
          ${CMAKE_CURRENT_SOURCE_DIR}/examples/host.c
          ${CMAKE_CURRENT_SOURCE_DIR}/examples/instances.c
          ${_bundle_csharp}
  COMMENT "Windows bundle ${TUMBREL_BUNDLE_NAME}.zip"
  VERBATIM)
add_custom_target(tumbrel-windows-bundle DEPENDS ${TUMBREL_BUNDLE_ARCHIVE})
