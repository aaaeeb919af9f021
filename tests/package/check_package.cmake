# Installs the build into a fresh prefix and builds and runs an outside
# host against it (see tests/package.cmake).
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

# Only the library's components: the test must not depend on the tools.
foreach(component runtime development)
  run("install of ${component}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
      --component ${component})
endforeach()
set(lib ${prefix}/${LIBDIR})
foreach(file include/tumbrel/tumbrel.h ${LIBDIR}/libtumbrel.a ${LIBDIR}/pkgconfig/tumbrel.pc
             ${LIBDIR}/cmake/Tumbrel/TumbrelConfig.cmake ${LIBDIR}/cmake/Tumbrel/TumbrelConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# A sanitized build's libraries need the sanitizers' C++ runtime parts,
# which only the C++ driver links.
if(FLAGS)
  set(sanitized ON)
  set(linker ${CXX_COMPILER})
else()
  set(sanitized OFF)
  set(linker ${C_COMPILER})
endif()

# With CMake: the shared and the static library.
set(project ${WORK_DIR}/project)
file(MAKE_DIRECTORY ${project})
configure_file(${PROJECT_TEMPLATE} ${project}/CMakeLists.txt COPYONLY)
run("configure of the outside host" ${CMAKE_COMMAND} -S ${project} -B ${project}/build
    -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}"
    -DHOST_SOURCE=${HOST_SOURCE} -DSANITIZED=${sanitized})
run("build of the outside host" ${CMAKE_COMMAND} --build ${project}/build)
foreach(host host_shared host_static)
  run("${host}" ${project}/build/${host} ${MODEL} 200)
  if(NOT last_output MATCHES "body 0: position")
    message(FATAL_ERROR "${host} printed:\n${last_output}")
  endif()
endforeach()

# A C-only project linking the static library (a sanitized library needs
# the sanitizers' C++ runtime parts, which only a C++ link brings).
if(NOT sanitized)
  set(c_project ${WORK_DIR}/c_project)
  file(MAKE_DIRECTORY ${c_project})
  configure_file(${C_PROJECT_TEMPLATE} ${c_project}/CMakeLists.txt COPYONLY)
  run("configure of the C-only host" ${CMAKE_COMMAND} -S ${c_project} -B ${c_project}/build
      -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
      -DCMAKE_C_COMPILER=${C_COMPILER} -DHOST_SOURCE=${HOST_SOURCE})
  run("build of the C-only host" ${CMAKE_COMMAND} --build ${c_project}/build)
  run("host_static_c" ${c_project}/build/host_static_c ${MODEL} 200)
  if(NOT last_output MATCHES "body 0: position")
    message(FATAL_ERROR "host_static_c printed:\n${last_output}")
  endif()
endif()

# The shared host must use the installed library, not the build tree's.
run("ldd" ldd ${project}/build/host_shared)
if(NOT last_output MATCHES "${lib}/libtumbrel\\.so")
  message(FATAL_ERROR "host_shared does not load the installed library:\n${last_output}")
endif()

# With pkg-config.
find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not found: that part is not checked")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} ${lib}/pkgconfig)
run("pkg-config --cflags" ${PKG_CONFIG} --cflags tumbrel)
string(STRIP "${last_output}" pc_cflags)
run("pkg-config --libs" ${PKG_CONFIG} --libs tumbrel)
string(STRIP "${last_output}" pc_libs)
separate_arguments(cflags UNIX_COMMAND "${pc_cflags}")
separate_arguments(libs UNIX_COMMAND "${pc_libs}")
separate_arguments(extra UNIX_COMMAND "${FLAGS}")
run("compile with pkg-config" ${C_COMPILER} ${extra} ${cflags} -c ${HOST_SOURCE}
    -o ${WORK_DIR}/host_pc.o)
run("link with pkg-config" ${linker} ${extra} ${WORK_DIR}/host_pc.o ${libs}
    -Wl,-rpath,${lib} -o ${WORK_DIR}/host_pc)
run("host_pc" ${WORK_DIR}/host_pc ${MODEL} 200)
if(NOT last_output MATCHES "body 0: position")
  message(FATAL_ERROR "host_pc printed:\n${last_output}")
endif()
run("pkg-config --static" ${PKG_CONFIG} --static --libs tumbrel)
message(STATUS "pkg-config: ${pc_cflags} ${pc_libs}; static: ${last_output}")
