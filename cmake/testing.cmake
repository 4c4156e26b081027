# Tests, fuzzers and benchmarks. The functions take the lists that targets.cmake describes.

find_package(GTest CONFIG REQUIRED)
include(GoogleTest)

# Runs a command with a network, processes and data folders of its own; an .exe under Wine.
set(VELMORAK_SANDBOX ${PROJECT_SOURCE_DIR}/tests/support/sandbox)

# The GoogleTest program <name>_test, labelled with its folder under tests/. TIMEOUT is in seconds;
# PROCESSORS is how many cores CTest sets aside for each of its tests.
function(velmorak_test name)
  _velmorak_parse("" "TIMEOUT;PROCESSORS")
  if(NOT sources)
    return()
  endif()
  set(target ${name}_test)
  _velmorak_executable(${target} tests)
  target_link_libraries(${target} PRIVATE velmorak::test_support GTest::gmock GTest::gtest_main)
  # Optimising a test costs more time than it saves.
  target_compile_options(${target} PRIVATE -O0)

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX MATCH "^[^/]+" label ${folder})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 180)
  endif()
  set(properties LABELS ${label} TIMEOUT ${arg_TIMEOUT})
  if(arg_PROCESSORS)
    list(APPEND properties PROCESSORS ${arg_PROCESSORS})
  endif()

  if(WIN32)
    # Wine takes seconds to start, so the whole program is one entry.
    if(CMAKE_CROSSCOMPILING)
      set(launcher ${VELMORAK_SANDBOX})
    endif()
    add_test(NAME ${target} COMMAND ${launcher} $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES ${properties})
  else()
    if(CMAKE_VERSION VERSION_LESS 3.29)
      set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${VELMORAK_SANDBOX})
    else()
      set_target_properties(${target} PROPERTIES TEST_LAUNCHER ${VELMORAK_SANDBOX})
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      TEST_PREFIX ${name}. PROPERTIES ${properties})
  endif()
endfunction()

# The program build/<preset>/tests/<name>, which a test starts.
function(velmorak_test_program name)
  _velmorak_parse("" "")
  if(sources)
    _velmorak_executable(${name} tests)
    target_link_libraries(${name} PRIVATE velmorak::test_support)
  endif()
endfunction()

# The libFuzzer program <name>_fuzzer, in the `fuzz` preset. scripts/fuzz starts it with the inputs
# in tests/fuzz/seeds/<name>/ and the dictionary tests/fuzz/seeds/<name>.dict, where they exist.
add_custom_target(fuzzers)
function(velmorak_fuzzer name)
  _velmorak_parse("" "")
  if(VELMORAK_SANITIZERS MATCHES "fuzzer")
    _velmorak_executable(${name}_fuzzer fuzzers)
    target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${name}_fuzzer)
  endif()
endfunction()

# The Google Benchmark program <name>_bench, in the `linux` preset. It may bring its own main().
add_custom_target(benchmarks)
function(velmorak_benchmark name)
  _velmorak_parse("" "")
  if(NOT WIN32 AND NOT VELMORAK_SANITIZERS)
    find_package(benchmark REQUIRED)
    _velmorak_executable(${name}_bench benchmarks)
    target_link_libraries(${name}_bench PRIVATE velmorak::test_support benchmark::benchmark_main)
    add_dependencies(benchmarks ${name}_bench)
  endif()
endfunction()
