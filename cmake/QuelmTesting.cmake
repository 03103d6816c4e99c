# Helpers shared by every part of the tree.
include(GoogleTest)

# Aggregate targets: the sanitizer builds only build what they run.
add_custom_target(unit-tests)
add_custom_target(tsan-tests)
add_custom_target(fuzzers)

# quelm_test(<name> SOURCES ... [LIBS ...] [TSAN | DISPLAY])
# A GoogleTest executable whose cases CTest discovers. Such a test is a
# "unit" test (display-free); TSAN also puts it into the ThreadSanitizer run.
# DISPLAY marks one that opens windows: it is labelled "display" instead, so
# that `ctest -L unit` runs without an X server. LOCK names a resource that
# the cases hold alone while they run (a well-known name on the shared
# session bus, for instance), so that parallel runs do not meet on it.
function(quelm_test name)
  cmake_parse_arguments(T "TSAN;DISPLAY" "LOCK" "SOURCES;LIBS" ${ARGN})
  if(T_TSAN AND T_DISPLAY)
    message(FATAL_ERROR "quelm_test(${name}): a display test is not run under ThreadSanitizer")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  # One label per test: a label list does not survive test discovery.
  # "unit-tsan" is matched both by `ctest -L unit` and by `ctest -L tsan`.
  set(label unit)
  if(T_TSAN)
    set(label unit-tsan)
    add_dependencies(tsan-tests ${name})
  endif()
  if(T_DISPLAY)
    set(label display)
  else()
    add_dependencies(unit-tests ${name})
  endif()
  set(lock)
  if(T_LOCK)
    set(lock RESOURCE_LOCK ${T_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300 ${lock})
endfunction()

# quelm_fuzzer(<name> SOURCES ... [LIBS ...] CORPUS <dir>)
# A libFuzzer target, built only with QUELM_FUZZ. CTest replays the corpus
# and then fuzzes for a short while from it (label "fuzz").
function(quelm_fuzzer name)
  if(NOT QUELM_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  set(seconds $ENV{QUELM_FUZZ_SECONDS})
  if(NOT seconds)
    set(seconds 20)
  endif()
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${F_CORPUS}
      -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${name}-work -DSECONDS=${seconds}
      -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
