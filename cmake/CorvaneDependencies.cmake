# Imported targets for the Debian packages we build on (scripts/install-deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(GLUT REQUIRED)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

# OpenNI 1.x (libopenni-dev): its headers flood warnings, so they are SYSTEM includes.
find_path(OPENNI_INCLUDE_DIR XnOpenNI.h PATHS /usr/include/ni REQUIRED)
find_library(OPENNI_LIBRARY OpenNI REQUIRED)
add_library(OpenNI::OpenNI UNKNOWN IMPORTED)
set_target_properties(OpenNI::OpenNI PROPERTIES
  IMPORTED_LOCATION ${OPENNI_LIBRARY}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${OPENNI_INCLUDE_DIR}
  INTERFACE_INCLUDE_DIRECTORIES ${OPENNI_INCLUDE_DIR})
# The metadata classes' inline code reads pointers out of OpenNI's packed structs, which the
# sanitizers' alignment check reports in every file that uses them.
if(CORVANE_SANITIZE OR CORVANE_FUZZ)
  target_compile_options(OpenNI::OpenNI INTERFACE -fno-sanitize=alignment)
endif()
find_program(NIREG_EXECUTABLE niReg REQUIRED)
# OpenNI's own modules (libopenni0) that record and play .oni files: the recorder and player, the
# codecs they compress with, and the mock nodes a player's recording shows up as.
foreach(_nim nimRecorder nimCodecs nimMockNodes)
  find_file(OPENNI_${_nim}_MODULE lib${_nim}.so.0 PATHS /usr/lib /usr/lib/x86_64-linux-gnu REQUIRED)
  list(APPEND OPENNI_FILE_MODULES ${OPENNI_${_nim}_MODULE})
endforeach()

# oscpack (liboscpack-dev) ships no pkg-config file.
find_path(OSCPACK_INCLUDE_DIR oscpack/osc/OscOutboundPacketStream.h REQUIRED)
find_library(OSCPACK_LIBRARY oscpack REQUIRED)
add_library(oscpack::oscpack UNKNOWN IMPORTED)
set_target_properties(oscpack::oscpack PROPERTIES
  IMPORTED_LOCATION ${OSCPACK_LIBRARY}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${OSCPACK_INCLUDE_DIR}
  INTERFACE_INCLUDE_DIRECTORIES ${OSCPACK_INCLUDE_DIR})

find_package(nlohmann_json 3 REQUIRED)
# libpng (libpng-dev): 16-bit PNG recording frames.
find_package(PNG REQUIRED)
# The relay's floor view serves its page with civetweb (libcivetweb-dev). Debian's CMake package file
# for it names the civetweb program of another package, so it is found by hand like oscpack.
find_path(CIVETWEB_INCLUDE_DIR civetweb.h REQUIRED)
find_library(CIVETWEB_LIBRARY civetweb REQUIRED)
add_library(civetweb::civetweb UNKNOWN IMPORTED)
set_target_properties(civetweb::civetweb PROPERTIES
  IMPORTED_LOCATION ${CIVETWEB_LIBRARY}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${CIVETWEB_INCLUDE_DIR})

if(CORVANE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  include(CorvaneTesting)
endif()
if(CORVANE_BENCH)
  find_package(benchmark REQUIRED)
endif()
