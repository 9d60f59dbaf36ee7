# corvane_add_gtest(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK lock...] [RUN_SERIAL])
# Tests that type into a window with xdotool take RESOURCE_LOCK xinput: focus follows the one pointer.
# One GoogleTest executable, its cases discovered when ctest runs. Every test sees the private OpenNI
# registry and the build's paths, so no test depends on, or changes, the machine's own registry.
function(corvane_add_gtest name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  corvane_target_defaults(${name})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    CORVANE_OPENNI_ROOT="${CORVANE_OPENNI_ROOT}"
    CORVANE_MODULE_DIR="${CORVANE_MODULE_DIR}"
    CORVANE_DATA_DIR="${CORVANE_DATA_DIR}"
    CORVANE_TRACKER_EXE="${CORVANE_TRACKER_BIN_DIR}/corvane-tracker")
  # An empty property value would vanish from the list and shift the pairs, so the lock is added only
  # when there is one.
  # Discovery flattens list values, so several labels are joined into one ("app/integration"); ctest -L
  # takes a regular expression, so -L integration still selects it.
  string(REPLACE ";" "/" _labels "${ARG_LABELS}")
  set(_properties
    LABELS "${_labels}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "OPEN_NI_INSTALL_PATH=${CORVANE_OPENNI_ROOT}")
  if(ARG_RESOURCE_LOCK)
    list(APPEND _properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  # A test that counts the frames a tracker takes against a sensor's clock runs alone.
  if(ARG_RUN_SERIAL)
    list(APPEND _properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${_properties})
endfunction()
