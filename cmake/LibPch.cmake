# One precompiled header of the standard library for the system's libraries.
# A group of library sources (cmake/Unity.cmake) spends about half of its
# compile time parsing headers, and three fifths of the lines it reads are the
# standard library's. The header is made once, with the libraries' flags, and
# every library of two or more compiled sources reuses it. Programs (mostly
# one source, linked at a fixed address) and the test programs (their own
# header, cmake/Testing.cmake) do not.
# On by default with clang (the instrumented tree CI builds); gcc 12 at -O2
# sees false array bounds in the standard strings of sources compiled behind
# the header, so the optimised tree keeps the headers each source includes.
set(sw_lib_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(sw_lib_pch_default ON)
endif()
option(SW_LIB_PCH "Precompile the standard library headers once for every library" ${sw_lib_pch_default})
set(SW_LIB_PCH_HEADERS
    <algorithm> <array> <atomic> <cctype> <cerrno> <chrono> <climits> <cstdarg>
    <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <ctime> <deque>
    <functional> <list> <map> <memory> <mutex> <new> <set> <sstream> <string>
    <string_view> <thread> <type_traits> <unordered_map> <utility> <vector>)
if(SW_LIB_PCH)
    add_library(sw_lib_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/lib_pch.cpp)
    foreach(header IN LISTS SW_LIB_PCH_HEADERS)
        target_precompile_headers(sw_lib_pch PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
endif()

# Called once, after every component has added its targets and sources (and
# after their sources are grouped).
function(sw_lib_pch_all)
    if(NOT SW_LIB_PCH)
        return()
    endif()
    _sw_unity_collect_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        if(target STREQUAL "sw_lib_pch")
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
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
        if(count GREATER_EQUAL 2)
            target_precompile_headers(${target} REUSE_FROM sw_lib_pch)
        endif()
    endforeach()
endfunction()
