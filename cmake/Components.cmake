# Helpers that create the deliverables named in the layout.

# sw_add_library(<target> SHARED|STATIC SOURCES ... [PUBLIC_INCLUDE dir...] [LIBRARIES ...])
# A library whose target name is the deliverable's name: the target
# "libmsgscan" builds the file libmsgscan.so (no doubled "lib" prefix).
function(sw_add_library target kind)
    cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_INCLUDE;LIBRARIES" ${ARGN})
    add_library(${target} ${kind} ${L_SOURCES})
    if(target MATCHES "^lib")
        set_target_properties(${target} PROPERTIES PREFIX "")
    endif()
    if(L_PUBLIC_INCLUDE)
        target_include_directories(${target} PUBLIC ${L_PUBLIC_INCLUDE})
    endif()
    if(L_LIBRARIES)
        target_link_libraries(${target} PUBLIC ${L_LIBRARIES})
    endif()
endfunction()

# sw_add_program(<target> SOURCES ... [LIBRARIES ...])
# An instrumented build (SW_SANITIZE) builds a program only when asked for.
function(sw_add_program target)
    cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
    if(SW_SANITIZE)
        add_executable(${target} EXCLUDE_FROM_ALL ${P_SOURCES})
    else()
        add_executable(${target} ${P_SOURCES})
    endif()
    if(P_LIBRARIES)
        target_link_libraries(${target} PRIVATE ${P_LIBRARIES})
    endif()
endfunction()
