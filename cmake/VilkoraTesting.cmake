# Helpers for test executables.
#
# vilkora_add_gtest(NAME SOURCES ... LIBS ... [LABELS ...])
#   One GoogleTest executable per tested folder; every test case becomes a ctest test.
#   Engine tests carry the label "engine" so the sanitizer build can run just them.
#
# vilkora_add_fuzz(NAME SOURCE file LIBS ...)
#   A libFuzzer target (LLVMFuzzerTestOneInput). With VILKORA_FUZZ it links libFuzzer;
#   otherwise it links a small driver that replays files, and ctest replays the
#   regression inputs kept in tests/fuzz/regressions/NAME on every build.
find_package(GTest REQUIRED)
include(GoogleTest)

function(vilkora_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}"
                       DISCOVERY_TIMEOUT 60)
endfunction()

set(VILKORA_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
# The fuzz build makes only these (scripts/test builds target fuzz_all there).
add_custom_target(fuzz_all)

function(vilkora_add_fuzz name)
  cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${VILKORA_FUZZ_DIR})
  add_dependencies(fuzz_all ${name})
  if(VILKORA_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${VILKORA_FUZZ_DIR}/ReplayDriver.cpp)
    add_test(NAME ${name}_regressions
             COMMAND ${name} ${VILKORA_FUZZ_DIR}/regressions/${name})
    set_tests_properties(${name}_regressions PROPERTIES LABELS "engine;fuzz")
  endif()
endfunction()
