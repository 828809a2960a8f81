# One helper per kind of target, so a folder adds a target in one call:
#   kavlo_library(NAME SHARED|STATIC [QT] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...])
#   kavlo_module(NAME [QT] SOURCES ... [LIBS ...])   loaded at run time by name
#   kavlo_program(NAME [QT] SOURCES ... [LIBS ...])
#   QT marks a target with Qt sources (moc runs on it); core targets leave it off.
#   kavlo_test(NAME [QT] [RESOURCE_LOCK name] SOURCES ... [LIBS ...])
#                                                     GoogleTest, registered with CTest one
#                                                     case per process and once whole
#                                                     (whole.NAME); QT: main() makes a
#                                                     QApplication; RESOURCE_LOCK: its cases
#                                                     never run beside others holding that lock
#   kavlo_benchmark(NAME [RATIOS] SOURCES ... [LIBS ...])  Google Benchmark, run once by
#                                                     CTest; RATIOS: prints the ratios it
#                                                     registers (bench/support/BenchRatios.h)
#   kavlo_fuzz(NAME SOURCES ... [LIBS ...] [CORPUS dir])
# Include paths: every target sees src/ (so "platform/Profile.h") and tests/ for test support.

set(KAVLO_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
set(KAVLO_BENCH_DIR ${CMAKE_BINARY_DIR}/bench)
set(KAVLO_FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)

# qt: TRUE for targets with Qt sources (runs moc on them). Core targets stay Qt-free.
function(_kavlo_common target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARGN)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

function(kavlo_library name kind)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  _kavlo_common(${name} ${A_QT})
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
  if(A_PUBLIC_LIBS)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS})
  endif()
  if(kind STREQUAL "SHARED")
    set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN")
  endif()
endfunction()

function(kavlo_module name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  _kavlo_common(${name} ${A_QT})
  # Loaded as lib<Name>.so from the program folder.
  set_target_properties(${name} PROPERTIES PREFIX "lib" BUILD_RPATH "$ORIGIN")
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

function(kavlo_program name)
  cmake_parse_arguments(A "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _kavlo_common(${name} ${A_QT})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "$ORIGIN")
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

function(kavlo_test name)
  cmake_parse_arguments(A "QT" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(A_QT)
    add_executable(${name} ${A_SOURCES} $<TARGET_OBJECTS:KavloTestMainQt>)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    add_executable(${name} ${A_SOURCES} $<TARGET_OBJECTS:KavloTestMain>)
  endif()
  _kavlo_common(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVLO_TEST_DIR})
  target_link_libraries(${name} PRIVATE KavloTestSupport ${A_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KAVLO_BIN_DIR="${KAVLO_BIN_DIR}"
    KAVLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Each test case runs as its own process, and every case has a temporary home of its own
  # (tests/support/TestSupport.h).
  set(_lock)
  if(A_RESOURCE_LOCK)
    set(_lock RESOURCE_LOCK ${A_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES NO_PRETTY_TYPES
    PROPERTIES TIMEOUT 300 ${_lock})
  # And the program once whole, as a developer runs it: no case may depend on another.
  add_test(NAME whole.${name} COMMAND ${name})
  set_tests_properties(whole.${name} PROPERTIES TIMEOUT 900 LABELS whole ${_lock})
endfunction()

function(kavlo_benchmark name)
  cmake_parse_arguments(A "RATIOS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _kavlo_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVLO_BENCH_DIR})
  if(A_RATIOS)
    # main() from bench/support: prints the ratios the program registers after its runs.
    target_link_libraries(${name} PRIVATE ${A_LIBS} KavloBenchRatios)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark_main)
  endif()
  # The test run only checks that it builds and runs.
  add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.001)
endfunction()

# Without KAVLO_FUZZ a fuzz target is a plain program that replays its corpus, so the
# normal test run keeps it compiling and passing its seeds.
function(kavlo_fuzz name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  set(quiet ${CMAKE_SOURCE_DIR}/fuzz/support/QuietNotices.cpp)
  if(KAVLO_FUZZ)
    add_executable(${name} ${A_SOURCES} ${quiet})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${A_SOURCES} ${quiet} ${CMAKE_SOURCE_DIR}/fuzz/support/ReplayMain.cpp)
  endif()
  _kavlo_common(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAVLO_FUZZ_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} KavloPlatform)
  if(A_CORPUS)
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
    file(WRITE ${KAVLO_FUZZ_DIR}/${name}.corpus ${corpus})
    if(NOT KAVLO_FUZZ)
      add_test(NAME fuzz.${name} COMMAND ${name} ${corpus})
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY KAVLO_FUZZ_TARGETS ${name})
endfunction()

include(GoogleTest)
