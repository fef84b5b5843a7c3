# Instrumented builds; each goes into a build directory of its own.
#
#   -DSW_SANITIZE=ON  AddressSanitizer and UndefinedBehaviorSanitizer on every
#                     library, program and test (gcc or clang). `make test`
#                     builds this with clang in build-asan and runs every test
#                     there. With clang the fuzz targets are libFuzzer
#                     binaries; under ctest each runs its corpus and a bounded
#                     number of mutations.
#   -DSW_FUZZ=ON      clang only: the same, plus libFuzzer's coverage
#                     instrumentation on every library and program (not on
#                     the test programs, which no fuzzer runs), so that a fuzz
#                     target sees the edges of the code it calls: the tree for
#                     long fuzz runs by hand (README.md).
#
# Any finding ends the process with an error (no recovery), so a finding fails
# its test.
option(SW_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SW_FUZZ "SW_SANITIZE plus coverage instrumentation of every library for libFuzzer (clang only)" OFF)

set(SW_SANITIZERS "")
set(SW_LIBFUZZER OFF)
if(SW_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "SW_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(SW_FUZZ OR SW_SANITIZE)
    set(SW_SANITIZERS address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        set(SW_LIBFUZZER ON)
    endif()
endif()

if(SW_SANITIZERS)
    # Every library and program is instrumented. The test programs' own code
    # (targets marked SW_TEST_CODE) is not: it links the instrumented code it
    # tests and the sanitizers' runtime, so every read, write and undefined
    # operation of the code under test is still checked, and a test source,
    # mostly framework macros, compiles in half the time.
    set(sw_instrumented "$<NOT:$<BOOL:$<TARGET_PROPERTY:SW_TEST_CODE>>>")
    add_compile_options("$<${sw_instrumented}:-fsanitize=${SW_SANITIZERS}>"
                        "$<${sw_instrumented}:-fno-sanitize-recover=all>" -fno-omit-frame-pointer)
    # With clang each check of a read or write is a call of the sanitizer's
    # runtime rather than the check's code written out at every access: the
    # same checks and reports, for less code to generate (an instrumented
    # library's group compiles in about a twentieth less CPU time), and at
    # -O0, where nothing of the written-out checks is optimised anyway, the
    # tests run no slower for it.
    # No code for the check of a use of a returned function's stack: clang
    # compiles it into every function with locals by default, behind a
    # switch of the runtime (detect_stack_use_after_return) that is off
    # unless ASAN_OPTIONS turns it on, and no test of the tree does: the same
    # reports for a nineteenth less compile time of an instrumented source.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options("$<${sw_instrumented}:-fsanitize-address-outline-instrumentation>"
                            "$<${sw_instrumented}:-fsanitize-address-use-after-return=never>")
    endif()
    add_link_options(-fsanitize=${SW_SANITIZERS})
    # A lean instrumented build: no optimisation and line tables only, which
    # is all the reports' stack traces need. Optimising instrumented code
    # costs two to three times its compile time (the sanitizers' checks are
    # optimised too) and the tests, which spend their time waiting on
    # sockets and processes, run hardly faster for it: -O0 cuts the cold
    # build of this tree by a fifth for a few more CPU seconds of tests.
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O0 -g1")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O0 -g1")
    # Programs and tests linked at a fixed address: an instrumented process
    # then starts without relocating its own image (a fifth of its start-up),
    # and the tests start thousands of them.
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()
if(SW_FUZZ)
    # Coverage costs a fifth more compile time and slows every process: only
    # code that a fuzz target can reach carries it (a target marked
    # SW_NO_COVERAGE, the test programs, does not).
    add_compile_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:SW_NO_COVERAGE>>>:-fsanitize=fuzzer-no-link>")
endif()

# Test programs are compiled without optimisation unless SW_OPTIMIZE_TESTS is
# on: the test frameworks' macros are costly to optimise (and to instrument),
# a test source builds about 2.5 times faster at -O0, and the code under test
# (the libraries) keeps the build's level.
option(SW_OPTIMIZE_TESTS "Compile test programs at the build type's optimisation level" OFF)
function(sw_test_compile_options target)
    if(SW_SANITIZERS OR NOT SW_OPTIMIZE_TESTS)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(SW_SANITIZERS)
        # No debug information for the test code of the instrumented tree: a
        # failed check names its file and line itself, and a sanitizer's
        # report still has the lines of the instrumented code it found.
        target_compile_options(${target} PRIVATE -g0)
    endif()
    set_target_properties(${target} PROPERTIES SW_NO_COVERAGE ON SW_TEST_CODE ON)
endfunction()
