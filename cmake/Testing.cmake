# One helper per kind of test, so that labels and time-outs are uniform.
#   ctest -L unit          the fast set (no processes, no sockets, no sleeps)
#   ctest -L integration   several real processes or sockets on this machine
#   ctest -L e2e           real programs started by the node launcher
#   ctest -L fuzz          short fuzz runs of parsers of outside input
# Benchmarks are built, never run by ctest (and not built in an instrumented
# tree). Every other test is built and run in every tree: `make test` runs
# them all once, in the instrumented tree (cmake/Sanitizers.cmake), so that
# the sanitizers watch the programs on the wire too.
include(GoogleTest)

# An instrumented process runs several times slower than an optimised one:
# the tests' time-outs grow with it.
if(SW_SANITIZERS)
    set(SW_TEST_TIMEOUT_FACTOR 3)
else()
    set(SW_TEST_TIMEOUT_FACTOR 1)
endif()
# The tests that start processes check reads, writes and undefined behaviour
# there but not leaks: their programs are stopped from outside, and what a
# test process keeps for its programs until it ends is no leak.
# Every test's instrumented processes keep the last 32 MB of freed memory
# from reuse (the sanitizer's quarantine, 256 MB by default), which still
# finds a use after free of anything freed within the last 32 MB: a process
# that keeps 256 MB of freed pages resident spends most of its system time
# faulting them in and copying their page tables at each fork().
set(SW_ASAN_TEST_OPTIONS "quarantine_size_mb=32")
set(SW_NO_LEAK_CHECK "ASAN_OPTIONS=detect_leaks=0:${SW_ASAN_TEST_OPTIONS}")
set(SW_TEST_ASAN_ENV "ASAN_OPTIONS=${SW_ASAN_TEST_OPTIONS}")

# The tests that compute (unit, fuzz) and those that mostly wait (integration
# and e2e: processes, sockets, timers) share the cores through CTest's
# resource "cpus" (used only when ctest is given a resource spec file, as
# `make test` does: one with SW_TEST_WAITING_PER_CORE slots per core). A test
# that computes takes a core's slots, one that waits a single slot: a core
# runs one computing test, or that many waiting ones side by side. A plain
# `ctest -j N` ignores the resource and runs N tests of any kind.
set(SW_TEST_WAITING_PER_CORE 3 CACHE STRING "Waiting (integration, e2e) tests run side by side on one core by make test")
set(SW_TEST_COMPUTE_RESOURCES "cpus:${SW_TEST_WAITING_PER_CORE}")
set(SW_TEST_WAITING_RESOURCES "cpus:1")

# Every test program includes the test framework and much of the standard
# library, whose parsing costs several times a small test's own code. One
# precompiled header, made once with the test programs' flags, serves every
# test program of the tree. Besides the framework and the standard library it
# holds the few project headers that a third or more of the test sources read
# (the platform's test directories and timer service, the call engine's
# message records), which saves about a twentieth of the test sources'
# compile time: headers of declarations and inline code whose names are all
# their own (a header that a test does not include could otherwise offer a
# test's call a better match than the test's own function), none of which
# reads a definition that differs from one test program to another. A source
# that uses none of them pays next to nothing for them (a precompiled header
# is read lazily).
option(SW_TEST_PCH "Precompile the test framework's headers once for every test program" ON)
set(SW_TEST_PCH_HEADERS
    <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cstdlib> <cstring>
    <deque> <filesystem> <fstream> <functional> <list> <map> <memory> <mutex>
    <random> <regex> <set> <sstream> <string> <thread> <vector>
    \"VytTestDirs.h\" \"VytTm.h\" \"UceRecords.h\" \"TestPchInstances.h\")
if(SW_TEST_PCH)
    add_executable(sw_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch.cpp)
    target_link_libraries(sw_test_pch PRIVATE GTest::gtest Threads::Threads)
    target_include_directories(sw_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/platform/vyt/test-support
        ${PROJECT_SOURCE_DIR}/platform/vyt/h ${PROJECT_SOURCE_DIR}/common/h ${PROJECT_SOURCE_DIR}/cmake)
    sw_test_compile_options(sw_test_pch)
    target_precompile_headers(sw_test_pch PRIVATE ${SW_TEST_PCH_HEADERS})
endif()

# With clang the header's inline functions and the template instances made in
# it are compiled to code once, into an archive of its own that every test
# program links (-fpch-codegen), instead of in every source that uses them: a
# small test source compiles in about two thirds of its time and its object
# is a third of the size; a group of many sources saves a tenth. The archive
# holds every inline function of the header, including some whose callees
# the libraries do not define (the framework's printers of UTF-8 texts, which
# no test calls): it is compiled one function to a section, and the test
# programs are linked without the sections that nothing calls and without
# exporting the archive's names (a program that exports its symbols to the
# plug-ins it loads would keep them all), so that only what a test uses is
# linked. Plug-ins have their own copies of these functions, as before.
set(SW_TEST_PCH_CODE "")
if(SW_TEST_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(sw_test_pch PRIVATE -fpch-codegen)
    set(sw_pch_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/sw_test_pch.dir)
    set(sw_pch_object ${sw_pch_dir}/cmake_pch_code.o)
    set(SW_TEST_PCH_CODE ${sw_pch_dir}/libsw_test_pch_code.a)
    # The test sources' code generation flags (sw_test_compile_options): the
    # build type's, position-independent executable code, and in an
    # instrumented tree frame pointers, no optimisation, no debug information.
    string(TOUPPER "${CMAKE_BUILD_TYPE}" sw_build_type)
    separate_arguments(sw_pch_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${sw_build_type}}")
    list(APPEND sw_pch_flags -fPIE)
    if(SW_SANITIZERS OR NOT SW_OPTIMIZE_TESTS)
        list(APPEND sw_pch_flags -O0)
    endif()
    if(SW_SANITIZERS)
        list(APPEND sw_pch_flags -fno-omit-frame-pointer -g0)
    endif()
    add_custom_command(OUTPUT ${SW_TEST_PCH_CODE}
        COMMAND ${CMAKE_CXX_COMPILER} ${sw_pch_flags} -ffunction-sections -fdata-sections
            -c ${sw_pch_dir}/cmake_pch.hxx.pch -o ${sw_pch_object}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${SW_TEST_PCH_CODE}
        COMMAND ${CMAKE_AR} qcs ${SW_TEST_PCH_CODE} ${sw_pch_object}
        DEPENDS ${sw_pch_dir}/cmake_pch.hxx.pch
        BYPRODUCTS ${sw_pch_object}
        COMMENT "Compiling the test programs' precompiled header to code"
        VERBATIM)
    add_custom_target(sw_test_pch_code DEPENDS ${SW_TEST_PCH_CODE})
endif()

# Links the code of the precompiled header into a test program.
function(sw_test_link_pch_code target)
    if(SW_TEST_PCH_CODE)
        target_link_libraries(${target} PRIVATE ${SW_TEST_PCH_CODE})
        target_link_options(${target} PRIVATE -Wl,--gc-sections -Wl,--exclude-libs,libsw_test_pch_code.a)
    endif()
endfunction()
# The header's own program links it too (the header's inline variables are
# made by the code there).
sw_test_link_pch_code(sw_test_pch)

# In the instrumented tree the integration and e2e tests run one process per
# test suite, not per test: an instrumented process costs a fifth of a CPU
# second to start and end, more than most of these tests themselves. The
# suites' tests run one after the other in that process, each still reported
# by name in the test's output.
set(sw_per_suite_default OFF)
if(SW_SANITIZERS)
    set(sw_per_suite_default ON)
endif()
option(SW_TEST_PER_SUITE "One CTest test per GoogleTest suite instead of per test" ${sw_per_suite_default})

# CTest starts the longest tests first when it knows their times from an
# earlier run of the tree. A fresh tree (CI's) takes them from
# cmake/test-costs.txt, CTest's own cost file of a two-core run (name, runs,
# average seconds), so that no long test starts last and holds up the end of
# the run; a test the file does not list starts after the listed ones. Later
# runs of the tree keep their own times.
set(sw_cost_file ${CMAKE_BINARY_DIR}/Testing/Temporary/CTestCostData.txt)
if(NOT EXISTS ${sw_cost_file})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/test-costs.txt ${sw_cost_file} COPYONLY)
endif()

# Lists <target>'s tests after each link (cmake/GTestSuitesAdd.cmake) and adds
# one CTest test per suite; <part> tells the lists of one target apart.
function(_sw_add_gtest_suites target label timeout env filter part serial)
    set(resources ${SW_TEST_WAITING_RESOURCES})
    if(label STREQUAL "unit")
        set(resources ${SW_TEST_COMPUTE_RESOURCES})
    endif()
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_${part}")
    set(tests_file "${base}_suites.cmake")
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_FILTER=${filter}"
            -D "TEST_LABEL=${label}"
            -D "TEST_TIMEOUT=${timeout}"
            -D "TEST_ENVIRONMENT=${env}"
            -D "TEST_SERIAL=${serial}"
            -D "TEST_RESOURCES=${resources}"
            -D "CTEST_FILE=${tests_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuitesAdd.cmake"
        VERBATIM)
    file(WRITE "${base}_include.cmake"
        "if(EXISTS \"${tests_file}\")\n"
        "  include(\"${tests_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

function(_sw_add_gtest kind default_timeout name)
    cmake_parse_arguments(T "PER_TEST" "TIMEOUT" "SOURCES;LIBRARIES;DEPENDS;INTEGRATION;SERIAL" ${ARGN})
    set(per_suite ${SW_TEST_PER_SUITE})
    if(T_PER_TEST)
        set(per_suite OFF)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT ${default_timeout})
    endif()
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${SW_TEST_TIMEOUT_FACTOR}")
    math(EXPR integration_timeout "120 * ${SW_TEST_TIMEOUT_FACTOR}")
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBRARIES} GTest::gmock GTest::gtest_main Threads::Threads)
    sw_test_compile_options(${name})
    # The same factor for the tests' own bounds on a program (sipp's scenario
    # time-outs).
    target_compile_definitions(${name} PRIVATE SW_TEST_TIME_FACTOR=${SW_TEST_TIMEOUT_FACTOR})
    if(SW_TEST_PCH)
        target_precompile_headers(${name} REUSE_FROM sw_test_pch)
        if(TARGET sw_test_pch_code)
            add_dependencies(${name} sw_test_pch_code)
        endif()
        sw_test_link_pch_code(${name})
    endif()
    if(T_DEPENDS)
        add_dependencies(${name} ${T_DEPENDS})
    endif()
    # The tests named by INTEGRATION start processes or use the machine's
    # services: they carry the integration label and its time-out.
    set(filter "")
    if(T_INTEGRATION)
        list(JOIN T_INTEGRATION ":" filter)
    endif()
    if(SW_SANITIZERS AND kind STREQUAL "unit")
        # One process per program rather than per test: an instrumented
        # process is slow to start, and unit tests share one set-up.
        set(args "")
        if(filter)
            set(args "--gtest_filter=-${filter}")
        endif()
        add_test(NAME ${name} COMMAND ${name} ${args})
        set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 600
            ENVIRONMENT "${SW_TEST_ASAN_ENV}" RESOURCE_GROUPS ${SW_TEST_COMPUTE_RESOURCES})
    elseif(per_suite)
        set(env "${SW_TEST_ASAN_ENV}")
        if(NOT kind STREQUAL "unit")
            set(env "${SW_NO_LEAK_CHECK}")
        endif()
        set(rest "")
        if(filter)
            set(rest "-${filter}")
        endif()
        list(JOIN T_SERIAL "," serial)
        _sw_add_gtest_suites(${name} ${kind} ${T_TIMEOUT} "${env}" "${rest}" main "${serial}")
    else()
        set(props LABELS ${kind} TIMEOUT ${T_TIMEOUT})
        if(NOT kind STREQUAL "unit")
            list(APPEND props ENVIRONMENT "${SW_NO_LEAK_CHECK}" RESOURCE_GROUPS ${SW_TEST_WAITING_RESOURCES})
        else()
            list(APPEND props ENVIRONMENT "${SW_TEST_ASAN_ENV}" RESOURCE_GROUPS ${SW_TEST_COMPUTE_RESOURCES})
        endif()
        # The SERIAL suites' tests are listed apart, to run alone.
        set(excluded ${T_INTEGRATION})
        set(serial_patterns "")
        foreach(suite IN LISTS T_SERIAL)
            list(APPEND serial_patterns "${suite}.*")
        endforeach()
        list(APPEND excluded ${serial_patterns})
        if(excluded)
            list(JOIN excluded ":" negative)
            gtest_discover_tests(${name} TEST_FILTER "-${negative}" PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
        else()
            gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
        endif()
        if(serial_patterns)
            list(JOIN serial_patterns ":" positive)
            gtest_discover_tests(${name} TEST_FILTER "${positive}" PROPERTIES ${props} RUN_SERIAL TRUE
                DISCOVERY_TIMEOUT 60)
        endif()
    endif()
    if(filter)
        if(per_suite)
            _sw_add_gtest_suites(${name} integration ${integration_timeout} "${SW_NO_LEAK_CHECK}" "${filter}" named "")
        else()
            gtest_discover_tests(${name} TEST_FILTER "${filter}"
                PROPERTIES LABELS integration TIMEOUT ${integration_timeout}
                    ENVIRONMENT "${SW_NO_LEAK_CHECK}" RESOURCE_GROUPS ${SW_TEST_WAITING_RESOURCES}
                DISCOVERY_TIMEOUT 60)
        endif()
    endif()
endfunction()

# sw_add_unit_test(<name> SOURCES ... [LIBRARIES ...] [TIMEOUT s] [INTEGRATION test...])
# INTEGRATION names (gtest filter patterns) the tests of the executable that
# break the unit promise (they fork, or ask the machine's resolver): those are
# labelled integration instead.
function(sw_add_unit_test name)
    _sw_add_gtest(unit 60 ${name} ${ARGN})
endfunction()

# sw_add_integration_test(<name> SOURCES ... [LIBRARIES ...] [DEPENDS programs...] [TIMEOUT s] [PER_TEST])
# DEPENDS names programs the test starts, so that they are built first.
# PER_TEST keeps one process per test where the tree runs one per suite: for
# a program whose tests pass alone but not after each other (a fault of the
# tests or of the code, to be found; the program says which).
function(sw_add_integration_test name)
    _sw_add_gtest(integration 120 ${name} ${ARGN})
endfunction()

# sw_add_e2e_test(<name> SOURCES ... [LIBRARIES ...] [DEPENDS programs...] [TIMEOUT s] [SERIAL suite...])
# SERIAL names the GoogleTest suites that load the whole machine on purpose
# (storms, floods): they run alone, after or before the rest, so that what
# they measure is the node's answer to their load, not to the other tests'.
function(sw_add_e2e_test name)
    _sw_add_gtest(e2e 300 ${name} ${ARGN})
endfunction()

# sw_add_engine_wire_test(<name> SOURCES ... [DEPENDS targets...] [DEFINES NAME=value...])
# An e2e test of the call engine on the wire: sipp phones, uagate and callcored
# (with the media-server stand-in) under vytnode, the registration processes
# and the node clock. It knows each of those programs by a definition
# (UAGATE_PROGRAM, CALLCORED_PROGRAM, MEDIASRV_PLUGIN, ...); DEPENDS adds the
# plug-ins and programs of the test, DEFINES the definitions that name them.
# Without sipp on the machine no such test is made.
function(sw_add_engine_wire_test name)
    cmake_parse_arguments(W "" "" "SOURCES;DEPENDS;DEFINES" ${ARGN})
    find_program(SIPP_PROGRAM sipp)
    if(NOT SIPP_PROGRAM)
        return()
    endif()
    sw_add_e2e_test(${name}
        SOURCES ${W_SOURCES}
        LIBRARIES uagate_call_fixture uagatecore vyt_test_support xla dal
        DEPENDS uagate vytnode vyttransport callcored libmediasrv ssnpstub provdispd provregd provdbsyncd
                provseed vytclock ${W_DEPENDS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/sip/appl/test-support
        ${PROJECT_SOURCE_DIR}/sip/common/test-support)
    target_link_libraries(${name} PRIVATE sqlite3)
    target_compile_definitions(${name} PRIVATE
        VYT_CLOCK_PROGRAM="$<TARGET_FILE:vytclock>"
        SSNPSTUB_PROGRAM="$<TARGET_FILE:ssnpstub>"
        UAGATE_PROGRAM="$<TARGET_FILE:uagate>"
        VYTNODE_PROGRAM="$<TARGET_FILE:vytnode>"
        TRANSPORT_PROGRAM="$<TARGET_FILE:vyttransport>"
        CALLCORED_PROGRAM="$<TARGET_FILE:callcored>"
        MEDIASRV_PLUGIN="$<TARGET_FILE:libmediasrv>"
        PROVDISPD_PROGRAM="$<TARGET_FILE:provdispd>"
        PROVREGD_PROGRAM="$<TARGET_FILE:provregd>"
        PROVDBSYNCD_PROGRAM="$<TARGET_FILE:provdbsyncd>"
        PROVSEED_PROGRAM="$<TARGET_FILE:provseed>"
        XDM_CATALOG_DIR="${PROJECT_SOURCE_DIR}/xdm/data"
        SIPP_PROGRAM="${SIPP_PROGRAM}"
        UAGATE_SIPP_DIR="${PROJECT_SOURCE_DIR}/sip/appl/test-support/sipp"
        ${W_DEFINES})
endfunction()

# sw_add_benchmark(<name> SOURCES ... [LIBRARIES ...])
# Built with the rest; run by hand: build/bin/<name>.
function(sw_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT benchmark_FOUND OR SW_SANITIZERS)
        return()
    endif()
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBRARIES} benchmark::benchmark_main Threads::Threads)
endfunction()

# sw_add_fuzz_target(<name> SOURCES ... [LIBRARIES ...] [CORPUS dir] [RUNS n] [SANITIZED_RUNS n])
# The sources define LLVMFuzzerTestOneInput. Built with clang in an
# instrumented tree (SW_SANITIZE or SW_FUZZ) it is a libFuzzer binary: run it
# by hand for long runs (see README.md). In every other build a replay driver
# runs the corpus and a bounded number of mutations of it. Both run under
# ctest with the label "fuzz". Every input runs many times slower under the
# sanitizers: there the run makes SANITIZED_RUNS executions (by default
# 2,000, corpus replay included), which keeps the instrumented tree's fuzz
# tests to a fraction of a second each.
function(sw_add_fuzz_target name)
    cmake_parse_arguments(F "" "CORPUS;RUNS;SANITIZED_RUNS" "SOURCES;LIBRARIES" ${ARGN})
    if(NOT F_RUNS)
        set(F_RUNS 20000)
    endif()
    if(SW_SANITIZERS)
        if(F_SANITIZED_RUNS)
            set(F_RUNS ${F_SANITIZED_RUNS})
        else()
            set(F_RUNS 2000)
        endif()
    endif()
    if(SW_LIBFUZZER)
        add_executable(${name} ${F_SOURCES})
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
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
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120 ENVIRONMENT "${SW_TEST_ASAN_ENV}"
        RESOURCE_GROUPS ${SW_TEST_COMPUTE_RESOURCES})
endfunction()
