# Run after a test program is linked (cmake -P): lists its tests and writes a
# CTest file with one test per suite. Each CTest test runs its suite's tests,
# named one by one, in one process.
#
# A skipped test does not mark its suite skipped (that would hide a failing
# neighbour): the suite passes when none of its tests fails.
#
# Variables: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_FILTER (a gtest filter or
# empty), TEST_LABEL,
# TEST_TIMEOUT (seconds for one test), TEST_ENVIRONMENT (may be empty),
# TEST_SERIAL (the suites that run alone, comma-separated, may be empty), TEST_RESOURCES (the
# suites' RESOURCE_GROUPS, may be empty), CTEST_FILE (the file to write).
cmake_minimum_required(VERSION 3.25)

set(filter_arg "")
if(TEST_FILTER)
    set(filter_arg "--gtest_filter=${TEST_FILTER}")
endif()
# Listing leaks nothing worth a look: an instrumented program's leak check at
# exit (a sweep of its memory) would be a third of the listing's CPU time.
if(DEFINED ENV{ASAN_OPTIONS} AND NOT "$ENV{ASAN_OPTIONS}" STREQUAL "")
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
else()
    set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests ${filter_arg}
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}")
endif()

# The listing: a suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = x")
# followed by its tests, indented ("  Name" or "  Name/0  # GetParam() = x").
# A parameter's text may hold anything, so only the names before '#' count.
string(REPLACE ";" "" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line STREQUAL "" OR line MATCHES "^Running main|gtest_main")
        continue()
    endif()
    if(line MATCHES "^  +(.+)$")
        string(STRIP "${CMAKE_MATCH_1}" name)
        # A disabled test (DISABLED_ in its own or its suite's name) stays
        # out, as it does where each test runs on its own.
        if(suite STREQUAL "" OR name MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
            continue()
        endif()
        list(APPEND "tests_${suite_key}" "${suite}.${name}")
    else()
        string(REGEX REPLACE "\\.$" "" suite "${line}")
        # Typed and value-parameterised instances share the test suite's
        # base name: they run together under it.
        string(REGEX REPLACE "/[0-9]+$" "" base "${suite}")
        string(REGEX REPLACE "^.*/" "" base "${base}")
        string(MAKE_C_IDENTIFIER "${base}" suite_key)
        if(NOT suite_key IN_LIST suites)
            list(APPEND suites "${suite_key}")
            set("name_${suite_key}" "${base}")
        endif()
    endif()
endforeach()

string(REPLACE "," ";" serial_suites "${TEST_SERIAL}")
set(script "")
foreach(key IN LISTS suites)
    set(tests ${tests_${key}})
    list(LENGTH tests count)
    if(count EQUAL 0)
        continue()
    endif()
    list(JOIN tests ":" names)
    # A suite's bound: its slowest test's own bound plus a share for the rest
    # (most tests take a fraction of their bound), at most 25 minutes unless
    # one test alone may take longer: a hung test must not hold CI to its end.
    math(EXPR timeout "${TEST_TIMEOUT} + (${count} - 1) * (${TEST_TIMEOUT} / 4)")
    if(timeout GREATER 1500)
        set(timeout 1500)
    endif()
    if(timeout LESS TEST_TIMEOUT)
        set(timeout ${TEST_TIMEOUT})
    endif()
    set(test_name "${name_${key}}")
    string(APPEND script
        "add_test([==[${test_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${names}]==])\n"
        "set_tests_properties([==[${test_name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " LABELS ${TEST_LABEL} TIMEOUT ${timeout}")
    if(TEST_ENVIRONMENT)
        string(APPEND script " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
    endif()
    if(test_name IN_LIST serial_suites)
        string(APPEND script " RUN_SERIAL TRUE")
    endif()
    if(TEST_RESOURCES)
        string(APPEND script " RESOURCE_GROUPS [==[${TEST_RESOURCES}]==]")
    endif()
    string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
