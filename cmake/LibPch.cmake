# One precompiled header of the standard library and two widely read project
# headers for the system's libraries and programs. A group of library sources
# (cmake/Unity.cmake) spends about half of its compile time parsing headers,
# and three fifths of the lines it reads are the standard library's; a
# program's or a plug-in's one source (its main, its service) reads the same
# headers and compiles in about half the time behind the header. The header
# is made once for each kind of code, with exactly its flags (a precompiled
# header serves only sources compiled as it was):
#   sw_lib_pch   libraries and plug-ins (position-independent code);
#   sw_exe_pch   programs (position-independent executable code);
#   sw_fuzz_pch  the libFuzzer targets of an instrumented clang tree, whose
#                sources also carry the fuzzer's coverage.
# The test programs have their own header (cmake/Testing.cmake).
# On by default with clang (the instrumented tree CI builds); gcc 12 at -O2
# sees false array bounds in the standard strings of sources compiled behind
# the header, so the optimised tree keeps the headers each source includes.
set(sw_lib_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(sw_lib_pch_default ON)
endif()
option(SW_LIB_PCH "Precompile the standard library headers once for every library and program" ${sw_lib_pch_default})
# Besides the standard library it holds the two project headers that most
# library sources read: the platform's timer service (160 of the 330 library
# and program sources of the instrumented tree) and the call engine's message
# records (130), the two that the test programs' header holds too
# (cmake/Testing.cmake): declarations and inline code whose names, macros
# included, are all their own, so that a source that does not include them
# compiles as before. Of the standard library only headers that add no
# function a call of a source could pick over its own by argument-dependent
# lookup (not <filesystem>, which brings std::quoted into a source that has a
# quoted() of its own). The two project headers and the three standard
# ones added last save about a fortieth of the library sources' compile
# time.
set(SW_LIB_PCH_HEADERS
    <algorithm> <array> <atomic> <cctype> <cerrno> <chrono> <climits>
    <condition_variable> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib>
    <cstring> <ctime> <deque> <functional> <list> <map> <memory> <mutex> <new>
    <optional> <set> <span> <sstream> <string> <string_view> <thread>
    <type_traits> <unordered_map> <utility> <vector> \"VytTm.h\" \"UceRecords.h\")

function(_sw_lib_pch_target name)
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/lib_pch.cpp)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/vyt/h
        ${PROJECT_SOURCE_DIR}/common/h)
    foreach(header IN LISTS SW_LIB_PCH_HEADERS)
        target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
endfunction()

if(SW_LIB_PCH)
    _sw_lib_pch_target(sw_lib_pch)
    # A program's sources are compiled as position-independent executable
    # code, not as a library's.
    _sw_lib_pch_target(sw_exe_pch)
    set_target_properties(sw_exe_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(sw_exe_pch PRIVATE -fPIE)
    if(SW_LIBFUZZER)
        _sw_lib_pch_target(sw_fuzz_pch)
        set_target_properties(sw_fuzz_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(sw_fuzz_pch PRIVATE -fPIE -fsanitize=fuzzer-no-link)
    endif()
endif()

# Called once, after every component has added its targets and sources (and
# after their sources are grouped).
function(sw_lib_pch_all)
    if(NOT SW_LIB_PCH)
        return()
    endif()
    _sw_unity_collect_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        if(target MATCHES "^sw_(lib|exe|fuzz)_pch$")
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            set(pch sw_lib_pch)
        elseif(type STREQUAL "EXECUTABLE")
            set(pch sw_exe_pch)
            get_target_property(options ${target} COMPILE_OPTIONS)
            if("-fsanitize=fuzzer-no-link" IN_LIST options)
                set(pch sw_fuzz_pch)
            endif()
        else()
            continue()
        endif()
        get_target_property(test_code ${target} SW_TEST_CODE)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        if(test_code OR reused)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        set(count 0)
        foreach(src IN LISTS sources)
            if(src MATCHES "\\.(cpp|cc|cxx)$")
                math(EXPR count "${count} + 1")
            endif()
        endforeach()
        if(count GREATER_EQUAL 1)
            target_precompile_headers(${target} REUSE_FROM ${pch})
        endif()
    endforeach()
endfunction()
