# One helper per kind of test, so that labels and time-outs are uniform.
#   ctest -L unit          the fast set (no processes, no sockets, no sleeps)
#   ctest -L integration   several real processes or sockets on this machine
#   ctest -L e2e           real programs started by the node launcher
#   ctest -L fuzz          short fuzz runs of parsers of outside input
# Benchmarks are built, never run by ctest.
include(GoogleTest)

function(_sw_add_gtest kind default_timeout name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${default_timeout})
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock GTest::gtest_main Threads::Threads)
    if(T_DEPENDS)
        add_dependencies(${name} ${T_DEPENDS})
    endif()
    gtest_discover_tests(${name}
        PROPERTIES LABELS ${kind} TIMEOUT ${T_TIMEOUT}
        DISCOVERY_TIMEOUT 60)
endfunction()

# sw_add_unit_test(<name> SOURCES ... [LIBRARIES ...] [TIMEOUT s])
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
    if(NOT benchmark_FOUND)
        return()
    endif()
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBRARIES} benchmark::benchmark_main Threads::Threads)
endfunction()

# sw_add_fuzz_target(<name> SOURCES ... [LIBRARIES ...] [CORPUS dir] [RUNS n])
# The sources define LLVMFuzzerTestOneInput. Built with clang and
# -DSW_FUZZ=ON it is a libFuzzer binary with ASan and UBSan (run it by hand
# for long runs). In every build a replay driver runs the corpus and a bounded
# number of mutations of it under ctest (label "fuzz").
option(SW_FUZZ "Build fuzz targets with libFuzzer (clang only)" OFF)
function(sw_add_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS;RUNS" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT F_RUNS)
        set(F_RUNS 20000)
    endif()
    if(SW_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(${name} ${F_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_libraries(${name} PRIVATE ${F_LIBRARIES})
        if(F_CORPUS)
            add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} ${F_CORPUS})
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
