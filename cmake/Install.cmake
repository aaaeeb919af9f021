# Installation and distribution: the header, the shared and static
# libraries, the tools, the sample models and scenes, a CMake package
# (find_package(Tumbrel) gives Tumbrel::tumbrel and Tumbrel::tumbrel_static)
# and a pkg-config file; the example host; on Windows the bundle archive.
#
# Components: runtime (the shared library), development (header, static
# library, import library, package files, the example's source), tools,
# samples.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TUMBREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tumbrel)

install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/tumbrel/tumbrel.h ${CMAKE_CURRENT_SOURCE_DIR}/include/tumbrel/tumbrel_ext.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tumbrel COMPONENT development)
install(TARGETS tumbrel EXPORT TumbrelTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tumbrel_static EXPORT TumbrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT TumbrelTargets NAMESPACE Tumbrel:: DESTINATION ${TUMBREL_INSTALL_CMAKEDIR}
        COMPONENT development)

configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/TumbrelConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TumbrelConfig.cmake INSTALL_DESTINATION ${TUMBREL_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TumbrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TumbrelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TumbrelConfigVersion.cmake
        DESTINATION ${TUMBREL_INSTALL_CMAKEDIR} COMPONENT development)

# The .pc file finds its prefix from where it lies, so the installed tree
# can be moved (and installed with cmake --install --prefix).
file(RELATIVE_PATH TUMBREL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TUMBREL_PC_TO_PREFIX "${TUMBREL_PC_TO_PREFIX}")
get_target_property(_tumbrel_name tumbrel OUTPUT_NAME)
if(NOT _tumbrel_name)
  set(_tumbrel_name tumbrel)
endif()
set(TUMBREL_PC_LIBRARY ${_tumbrel_name})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/tumbrel.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/tumbrel.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tumbrel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

foreach(_tool tumbrel-sim tumbrel-inspect tumbrel-joy tumbrel-view)
  if(TARGET ${_tool})
    install(TARGETS ${_tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()
# tumbrel-view finds these beside its bin folder (share/tumbrel).
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/samples/models ${CMAKE_CURRENT_SOURCE_DIR}/samples/scenes
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tumbrel COMPONENT samples)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/host.c ${CMAKE_CURRENT_SOURCE_DIR}/examples/instances.c
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development)

add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR}/examples)
if(WIN32)
  include(${CMAKE_CURRENT_SOURCE_DIR}/cmake/WindowsBundle.cmake)
endif()
