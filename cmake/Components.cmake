# Helpers that create the deliverables named in the layout.

# The kind of the SIP signalling manager's core library and of the two
# static libraries it links (resource monitor, pair link): static in an
# optimised tree; shared in the instrumented tree, where about a hundred test
# programs link them and each link of the static archives cost more than a
# second of CPU.
if(SW_SANITIZERS)
    set(SW_CORE_LIBRARY_KIND SHARED)
else()
    set(SW_CORE_LIBRARY_KIND STATIC)
endif()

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
# Every program joins the target "programs", which builds what a node runs and
# nothing else (`make run` builds only that).
function(sw_add_program target)
    cmake_parse_arguments(P "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${target} ${P_SOURCES})
    if(P_LIBRARIES)
        target_link_libraries(${target} PRIVATE ${P_LIBRARIES})
    endif()
    set_property(GLOBAL APPEND PROPERTY SW_PROGRAMS ${target})
endfunction()

# The target "programs": every program and service plug-in of the node (and
# through them the libraries they link).
function(sw_add_programs_target)
    get_property(programs GLOBAL PROPERTY SW_PROGRAMS)
    add_custom_target(programs DEPENDS ${programs})
endfunction()
