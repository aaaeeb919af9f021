# The installed package, as a host programmer uses it: cmake --install into
# a temporary prefix, then a host outside the tree (examples/host.c) is
# built against it with find_package(Tumbrel) (shared and static) and with
# pkg-config, and each program runs. The example host also runs from the
# build tree.
add_test(NAME example.host
         COMMAND tumbrel_example_host ${PROJECT_SOURCE_DIR}/samples/models/cube10.mqo 200)
# Dropped from 40 units, the cube of side 10 rests on its face.
set_tests_properties(example.host PROPERTIES LABELS package
  PASS_REGULAR_EXPRESSION "body 0: position -?[0-9.]+ 5\\.[01][0-9]* -?[0-9.]+ .* asleep")

# The instancing host: a stack of crates at rest, drawn through their
# matrices exactly where the library draws them.
add_test(NAME example.instances COMMAND tumbrel_example_instances 6 400)
set_tests_properties(example.instances PROPERTIES LABELS package
  PASS_REGULAR_EXPRESSION "6 instances; largest gap between the host's drawing and the library's: 0\n")

# A cross build cannot build and run a host against its install here.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
set(_package_flags "")
if(TUMBREL_SANITIZE)
  set(_package_flags "-fsanitize=address,undefined")
endif()
add_test(NAME package.install
         COMMAND ${CMAKE_COMMAND}
                 -DBUILD_DIR=${PROJECT_BINARY_DIR}
                 -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-work
                 -DHOST_SOURCE=${PROJECT_SOURCE_DIR}/examples/host.c
                 -DMODEL=${PROJECT_SOURCE_DIR}/samples/models/cube10.mqo
                 -DPROJECT_TEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/package/CMakeLists.txt
                 -DC_PROJECT_TEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/package/c_only/CMakeLists.txt
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -DC_COMPILER=${CMAKE_C_COMPILER}
                 -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                 "-DFLAGS=${_package_flags}"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/package/check_package.cmake)
set_tests_properties(package.install PROPERTIES LABELS package RUN_SERIAL TRUE)

# The installed tumbrel-sim runs its demo from the install prefix, found
# beside its own folder: installed into a prefix that is then moved, it
# must still find it there and nowhere in the source or build tree.
if(TARGET tumbrel-sim)
  add_test(NAME package.installed_sim
           COMMAND ${CMAKE_COMMAND}
                   -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DBINDIR=${CMAKE_INSTALL_BINDIR}
                   -DDATADIR=${CMAKE_INSTALL_DATADIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/installed-sim-work
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/package/check_installed_sim.cmake)
  set_tests_properties(package.installed_sim PROPERTIES LABELS package RUN_SERIAL TRUE)
endif()
