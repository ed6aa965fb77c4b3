# stilora_library(<name> [DIR <folder>] [DEPS <targets>...] [TEST_DEPS <targets>...]
#                 [TEST_MAIN <target>] [HEADER_ONLY] [EXCLUDE <sub-folders>...])
#
# Makes one library target from every .cpp under DIR (default: the current
# source folder), leaving out *_test.cpp and *_fuzz.cpp. The tests beside the
# code become one GoogleTest binary <name>_tests registered with CTest, and
# every <Stem>_fuzz.cpp becomes a fuzz target: a libFuzzer program when
# STILORA_FUZZ is on, otherwise a replay program that runs the committed
# corpus in <Stem>_fuzz_corpus/ as a CTest test. EXCLUDE leaves out
# sub-folders that are libraries of their own.
#
# Files are globbed with CONFIGURE_DEPENDS so that adding a source needs no
# edit to the list files.

set(STILORA_TEST_TIMEOUT 300 CACHE STRING "Per-test time-out in seconds")
# Build-time generators that draw text run inside the sanitized trees too;
# fontconfig's own start-up thread races in ways the ThreadSanitizer build
# reports, which are not ours to fix and must not fail the build.
set(STILORA_GENERATOR_ENV ${CMAKE_COMMAND} -E env TSAN_OPTIONS=report_bugs=0)
set(STILORA_REPO_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(STILORA_REPO_ROOT ${STILORA_REPO_ROOT} ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/StiloraBundle.cmake)

function(stilora_library name)
  cmake_parse_arguments(ARG "HEADER_ONLY" "DIR;TEST_MAIN" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER all_sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}/")
  endforeach()
  set(lib_sources)
  set(test_sources)
  set(fuzz_sources)
  set(testing_sources)
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${src})
    elseif(src MATCHES "/testing/")
      list(APPEND testing_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_include_directories(${name} PUBLIC ${STILORA_REPO_ROOT})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${STILORA_REPO_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()

  # Test support code (fakes, fixtures) lives in a testing/ sub-folder and
  # is linked by this library's tests and by the tests of libraries above.
  if(testing_sources AND STILORA_TESTS)
    add_library(${name}_testing STATIC ${testing_sources})
    target_link_libraries(${name}_testing PUBLIC ${name} GTest::gtest GTest::gmock)
  endif()

  if(STILORA_TESTS AND test_sources)
    add_executable(${name}_tests ${test_sources} ${STILORA_REPO_ROOT}/cmake/leak_suppressions.cpp)
    if(ARG_TEST_MAIN)
      set(test_main ${ARG_TEST_MAIN})
    else()
      set(test_main GTest::gtest_main)
    endif()
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS}
      ${test_main} GTest::gtest GTest::gmock)
    if(TARGET ${name}_testing)
      target_link_libraries(${name}_tests PRIVATE ${name}_testing)
    endif()
    stilora_bundle_info(${name}_tests IDENTIFIER ${STILORA_TEST_BUNDLE_IDENTIFIER})
    gtest_discover_tests(${name}_tests
      DISCOVERY_TIMEOUT 120
      PROPERTIES TIMEOUT ${STILORA_TEST_TIMEOUT}
                 ENVIRONMENT "STILORA_SOURCE_DIR=${STILORA_REPO_ROOT}")
  endif()

  foreach(fuzz_src IN LISTS fuzz_sources)
    get_filename_component(stem ${fuzz_src} NAME_WE)
    get_filename_component(fuzz_dir ${fuzz_src} DIRECTORY)
    set(fuzz_target ${name}_${stem})
    if(STILORA_FUZZ)
      # The same leak suppressions as the tests: libFuzzer's leak check would
      # otherwise stop at the first font that fontconfig caches for good.
      add_executable(${fuzz_target} ${fuzz_src} ${STILORA_REPO_ROOT}/cmake/leak_suppressions.cpp)
      target_compile_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${fuzz_target} PRIVATE ${name})
      # scripts/fuzz finds each program and its seed corpus here.
      file(APPEND ${CMAKE_BINARY_DIR}/fuzz-targets.tsv
        "${fuzz_target}\t${CMAKE_CURRENT_BINARY_DIR}/${fuzz_target}\t${fuzz_dir}/${stem}_corpus\n")
    elseif(STILORA_TESTS)
      add_executable(${fuzz_target} ${fuzz_src} ${STILORA_REPO_ROOT}/cmake/fuzz_replay_main.cpp
        ${STILORA_REPO_ROOT}/cmake/leak_suppressions.cpp)
      target_link_libraries(${fuzz_target} PRIVATE ${name})
      set(corpus ${fuzz_dir}/${stem}_corpus)
      add_test(NAME ${fuzz_target}_replay COMMAND ${fuzz_target} ${corpus})
      set_tests_properties(${fuzz_target}_replay PROPERTIES TIMEOUT ${STILORA_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
