# One helper per kind of test, so that labels and time-outs are uniform.
#   ctest -L unit          the fast set (no processes, no sockets, no sleeps)
#   ctest -L integration   several real processes or sockets on this machine
#   ctest -L e2e           real programs started by the node launcher
#   ctest -L fuzz          short fuzz runs of parsers of outside input
# Benchmarks are built, never run by ctest. An instrumented build
# (cmake/Sanitizers.cmake, SW_SANITIZE) builds only the unit tests and the
# fuzz targets.
include(GoogleTest)

# The unit tests run in the default build unless SW_UNIT_TESTS is off. `make
# test` turns it off there because it runs every unit test in the instrumented
# build anyway (cmake/Sanitizers.cmake): building and running them twice cost
# a quarter of the whole run. A unit-test program that also holds integration
# tests (its INTEGRATION list) is still built for those.
option(SW_UNIT_TESTS "Build and run the unit tests in this (uninstrumented) build" ON)

function(_sw_add_gtest kind default_timeout name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBRARIES;DEPENDS;INTEGRATION" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${default_timeout})
    endif()
    set(unit_only_integration FALSE)
    if(kind STREQUAL "unit" AND NOT SW_SANITIZE AND NOT SW_UNIT_TESTS)
        set(unit_only_integration TRUE)
    endif()
    if((SW_SANITIZE AND NOT kind STREQUAL "unit") OR (unit_only_integration AND NOT T_INTEGRATION))
        # Defined (its CMakeLists may add to it) but neither built nor run.
        add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    else()
        add_executable(${name} ${T_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock GTest::gtest_main Threads::Threads)
    sw_test_compile_options(${name})
    if(T_DEPENDS)
        add_dependencies(${name} ${T_DEPENDS})
    endif()
    if(SW_SANITIZE)
        # One process per program rather than per test: an instrumented
        # process is slow to start, and the tests share one set-up.
        if(kind STREQUAL "unit")
            set(filter "")
            if(T_INTEGRATION)
                list(JOIN T_INTEGRATION ":" filter)
                set(filter "--gtest_filter=-${filter}")
            endif()
            add_test(NAME ${name} COMMAND ${name} ${filter})
            set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 600)
        endif()
        return()
    endif()
    if(unit_only_integration AND NOT T_INTEGRATION)
        return()
    endif()
    if(NOT T_INTEGRATION)
        gtest_discover_tests(${name}
            PROPERTIES LABELS ${kind} TIMEOUT ${T_TIMEOUT}
            DISCOVERY_TIMEOUT 60)
        return()
    endif()
    # The tests named by INTEGRATION start processes or use the machine's
    # services: they carry the integration label and its time-out.
    list(JOIN T_INTEGRATION ":" filter)
    if(NOT unit_only_integration)
        gtest_discover_tests(${name} TEST_FILTER "-${filter}"
            PROPERTIES LABELS ${kind} TIMEOUT ${T_TIMEOUT}
            DISCOVERY_TIMEOUT 60)
    endif()
    gtest_discover_tests(${name} TEST_FILTER "${filter}"
        PROPERTIES LABELS integration TIMEOUT 120
        DISCOVERY_TIMEOUT 60)
endfunction()

# sw_add_unit_test(<name> SOURCES ... [LIBRARIES ...] [TIMEOUT s] [INTEGRATION test...])
# INTEGRATION names (gtest filter patterns) the tests of the executable that
# break the unit promise (they fork, or ask the machine's resolver): those are
# labelled integration instead.
function(sw_add_unit_test name)
    _sw_add_gtest(unit 60 ${name} ${ARGN})
endfunction()

# sw_add_integration_test(<name> SOURCES ... [LIBRARIES ...] [DEPENDS programs...] [TIMEOUT s])
# DEPENDS names programs the test starts, so that they are built first.
function(sw_add_integration_test name)
    _sw_add_gtest(integration 120 ${name} ${ARGN})
endfunction()

# sw_add_e2e_test(<name> SOURCES ... [LIBRARIES ...] [DEPENDS programs...] [TIMEOUT s])
function(sw_add_e2e_test name)
    _sw_add_gtest(e2e 300 ${name} ${ARGN})
endfunction()

# sw_add_benchmark(<name> SOURCES ... [LIBRARIES ...])
# Built with the rest; run by hand: build/bin/<name>.
function(sw_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT benchmark_FOUND OR SW_SANITIZE OR SW_FUZZ)
        return()
    endif()
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBRARIES} benchmark::benchmark_main Threads::Threads)
endfunction()

# sw_add_fuzz_target(<name> SOURCES ... [LIBRARIES ...] [CORPUS dir] [RUNS n] [SANITIZED_RUNS n])
# The sources define LLVMFuzzerTestOneInput. With -DSW_FUZZ=ON (clang) it is a
# libFuzzer binary over instrumented libraries (run it by hand for long runs,
# see README.md). In every other build a replay driver runs the corpus and a
# bounded number of mutations of it (under ASan and UBSan in SW_SANITIZE). Both
# run under ctest with the label "fuzz". Every input runs many times slower
# under the sanitizers: there the replay makes SANITIZED_RUNS mutations (by
# default a fifth of RUNS).
function(sw_add_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS;RUNS;SANITIZED_RUNS" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT F_RUNS)
        set(F_RUNS 20000)
    endif()
    if(SW_SANITIZE)
        if(F_SANITIZED_RUNS)
            set(F_RUNS ${F_SANITIZED_RUNS})
        else()
            math(EXPR F_RUNS "${F_RUNS} / 5")
        endif()
    endif()
    if(SW_FUZZ)
        add_executable(${name} ${F_SOURCES})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_libraries(${name} PRIVATE ${F_LIBRARIES})
        if(F_CORPUS)
            # New inputs go to the first directory: keep the stored corpus as it is.
            set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
            file(MAKE_DIRECTORY ${found})
            add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} ${found} ${F_CORPUS})
        else()
            add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS})
        endif()
    else()
        add_executable(${name} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay.cpp)
        target_link_libraries(${name} PRIVATE ${F_LIBRARIES})
        add_test(NAME ${name} COMMAND ${name} ${F_RUNS} ${F_CORPUS})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120)
endfunction()
