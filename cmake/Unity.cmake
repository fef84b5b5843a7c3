# Grouped compilation: the C++ sources of every target are compiled a few at a
# time, each group as one translation unit that includes its sources. Most of
# the compile time of a source is the standard library and the shared headers
# it includes; a group parses them once for all of its sources.
#
# The group files (<build>/unity/<target>_<n>.cpp) include their sources by
# paths relative to themselves, so that they read the same in every clone and
# the compiler cache serves every clone alike (CMake's own unity build writes
# absolute paths).
#
# A source joins no group when it
#   - is generated, outside the source tree, or not C++;
#   - has properties of its own (compile options or definitions);
#   - is listed in SW_UNITY_ALONE below: its file-local names (anonymous
#     namespace, static) collide with another source of the same target, or
#     it must see the system headers first (a feature macro).
#
# Within a group, nothing of one source reaches the next but declarations:
#   - the macros a source defines (read when CMake runs) are undefined after
#     it;
#   - the names of SW_UNITY_LOCAL_NAMES, which many sources define for
#     themselves (the source name in their traces), are compiled under a name
#     of each source's own.
set(SW_UNITY_BATCH 16 CACHE STRING "Sources compiled together as one translation unit (0 or 1: each on its own)")
# The targets of SW_UNITY_WIDE group twice as many sources: a test program
# of many small sources, whose headers are most of each group's time,
# compiles groups of 32 in about a tenth less time than twice as many
# groups of 16; the largest libraries (the SIP signalling manager's, the CTI
# server's, provisioning's) in about a sixteenth less.
set(SW_UNITY_WIDE ctigate_runtime_tests uagatecore ctigatecore libprovbase)
# In the instrumented tree, which compiles without optimisation, a group's
# time is mostly its headers and template instances: these targets of two to
# five groups compile in a tenth to a sixth less CPU time as groups of 32
# (about 8 s of the tree's cold build).
if(SW_SANITIZERS)
    list(APPEND SW_UNITY_WIDE silmcore dal bridgehostcore irmcore vyt ucemsg provbase_test sipcmn_test)
endif()

# Paths relative to the source tree.
set(SW_UNITY_ALONE
    csta/appl/monitoring/src/CstaMonitor.cpp
    csta/appl/monitoring/src/CstaSnapShot.cpp
    csta/appl/monitoring/src/CstaSnapShotCall.cpp
    csta/appl/monitoring/src/CstaGSFC.cpp
    csta/appl/runtime/src/CstaVersion.cpp
    csta/appl/runtime/src/CstaHeldTexts.cpp
    csta/appl/call-model/src/CstaServicesPermittedRules.cpp
    csta/appl/call-model/src/CstaServicesPermittedFacts.cpp
    csta/appl/call-model/src/CtigateApplResponse.cpp
    csta/appl/call-control/src/CtigateCallHandlers.cpp
    csta/appl/call-control/src/CtigateCpStage.cpp
    csta/appl/call-model/src/CtigateEventElements.cpp
    csta/appl/call-model/src/CtigateEventEngine.cpp
    csta/appl/call-model/src/CtigateEventRequests.cpp
    csta/appl/call-control/src/CtigateRequestChecks.cpp
    csta/appl/call-control/src/CtigateRequestHandlers.cpp
    csta/appl/call-control/src/CtigateResponseHandler.cpp
    csta/appl/call-model/src/CtigateSequence.cpp
    csta/appl/call-model/src/CtigateUceRequest.cpp
    csta/appl/call-model/src/CtigateUceSetup.cpp
    csta/appl/call-control/src/CtigateUceTimeout.cpp
    platform/dal/sdal/src/DalServices.cpp
    platform/dal/rss/src/RssCallBlock.cpp
    platform/dal/rss/src/RssProfile.cpp
    platform/dal/rss/src/RssSip.cpp
    platform/dal/rss/src/RssSubStatus.cpp
    platform/vyt/src/node/VytNodeLog.cpp
    platform/vyt/src/VytCore.cpp
    platform/vyt/src/pair/VytPairAuth.cpp
    platform/vyt/src/com/VytComRing.cpp
    platform/xla/src/XlaContactList.cpp
    platform/xla/src/XlaTranslate.cpp
    platform/xla/src/XlaTranslator.cpp
    sip/appl/appl-base/src/sipBaseCallpApplNetwork.cpp
    sip/appl/appl-base/src/sipBaseCallpApplResponses.cpp
    sip/appl/call-appl/src/sipCallAppl.cpp
    sip/appl/call-states/src/sipCallSetupMethods.cpp
    sip/appl/dialog/src/sipDialogAltRoute.cpp
    sip/appl/call-states/src/sipMediaModMethods.cpp
    sip/appl/call-appl/src/sipNNIApplSync.cpp
    sip/appl/call-states/src/sipNonCallpMethods.cpp
    sip/appl/store/src/sipShmApplTables.cpp
    sip/appl/store/src/sipShmAudit.cpp
    sip/appl/store/src/sipShmDumpUtil.cpp
    sip/appl/store/src/sipShmObjects.cpp
    sip/appl/engine-iw/src/sipUceMediaModInterface.cpp
    sip/appl/bandwidth/src/sipRmData.cpp
    sip/appl/bandwidth/src/sipRmRequest.cpp
    sip/appl/bandwidth/src/sipRmInviteBlocked.cpp
    sip/appl/bandwidth/src/sipRmReleaseAnswer.cpp
    sip/appl/call-states/src/sipUph.cpp
    sip/appl/utils/src/sipXdmInterface.cpp
    sip/appl/utils/src/sipXlaInterfaceContacts.cpp
    sip/common/msg/src/sipCmnSendErr.cpp
    sip/common/utils/src/sipCmnTxUtils.cpp
    sip/common/shm/src/sipDynShmFreeList.cpp
    sip/common/msg/src/sipMsgResponse.cpp
    uce/as/src/UceAsAnswer.cpp
    uce/as/src/UceAsCacReroute.cpp
    uce/as/src/UceAsPnpReroute.cpp
    uce/as/src/UceAsRelease.cpp
    uce/as/src/UceAsRoute.cpp
    uce/distributor/src/UceDistributor.cpp
    uce/its/src/UceIts3pcc.cpp
    uce/its/src/UceIts3pccAnswer.cpp
    uce/its/src/UceItsLea.cpp
    uce/its/src/UceItsMedia.cpp
    uce/its/src/UceItsMsgs.cpp
    uce/its/src/UceItsMwci.cpp
    uce/its/src/UceItsRingback.cpp
    uce/ots/src/UceOtsFacility.cpp
    uce/ots/src/UceOtsIngress.cpp
    uce/ots/src/UceOtsMedia.cpp
    uce/ots/src/UceOtsMsgs.cpp
    uce/ots/src/UceOtsMwci.cpp
    uce/ots/src/UceOtsReroute.cpp
    uce/ots/src/UceOtsStore.cpp
    sip/appl/keyset/src/sipLineAppStale.cpp
    csta/appl/monitoring/src/CstaGSFD.cpp
    sip/qsig_mapping/src/connect.cpp
    sip/qsig_mapping/src/progress.cpp
)
set(SW_UNITY_LOCAL_NAMES SRC kSrc kSchema REQUESTER kQsSrc)

function(_sw_unity_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        _sw_unity_collect_targets(${sub} sub_targets)
        list(APPEND targets ${sub_targets})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes a file only when its content changes, so that a new configure run
# does not rebuild groups that stayed the same.
function(_sw_unity_write path content)
    if(EXISTS ${path})
        file(READ ${path} old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${path} "${content}")
endfunction()

function(_sw_unity_target target)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
        return()
    endif()
    set(kept "")
    set(grouped "")
    foreach(src IN LISTS sources)
        if(src MATCHES "\\$<" OR NOT src MATCHES "\\.(cpp|cc|cxx)$")
            list(APPEND kept ${src})
            continue()
        endif()
        if(IS_ABSOLUTE ${src})
            set(path ${src})
        else()
            set(path ${source_dir}/${src})
        endif()
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
        set(alone FALSE)
        string(FIND ${path} ${CMAKE_BINARY_DIR}/ in_build)
        if(rel MATCHES "^\\.\\./" OR in_build EQUAL 0 OR NOT EXISTS ${path} OR rel IN_LIST SW_UNITY_ALONE)
            set(alone TRUE)
        else()
            foreach(prop GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
                get_source_file_property(value ${path} DIRECTORY ${source_dir} ${prop})
                if(value)
                    set(alone TRUE)
                endif()
            endforeach()
        endif()
        if(alone)
            list(APPEND kept ${src})
        else()
            list(APPEND grouped ${path})
        endif()
    endforeach()
    list(LENGTH grouped count)
    if(count LESS 2)
        return()
    endif()
    set(batch ${SW_UNITY_BATCH})
    if(target IN_LIST SW_UNITY_WIDE)
        math(EXPR batch "2 * ${batch}")
    endif()
    # Groups of even size: ceil(count / batch) groups.
    math(EXPR groups "(${count} + ${batch} - 1) / ${batch}")
    set(unity_dir ${CMAKE_BINARY_DIR}/unity)
    set(index 0)
    set(group 0)
    set(content "")
    foreach(path IN LISTS grouped)
        file(RELATIVE_PATH inc ${unity_dir} ${path})
        foreach(name IN LISTS SW_UNITY_LOCAL_NAMES)
            string(APPEND content "#define ${name} ${name}_unity${index}\n")
        endforeach()
        string(APPEND content "#include \"${inc}\"\n")
        file(STRINGS ${path} defines REGEX "^[ \t]*#[ \t]*define[ \t]+[A-Za-z_]")
        set(undefs ${SW_UNITY_LOCAL_NAMES})
        foreach(line IN LISTS defines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name "${line}")
            list(APPEND undefs ${name})
        endforeach()
        list(REMOVE_DUPLICATES undefs)
        foreach(name IN LISTS undefs)
            string(APPEND content "#undef ${name}\n")
        endforeach()
        math(EXPR index "${index} + 1")
        # Sources 0..index-1 belong to groups 0..group: close the group once
        # it holds its share.
        math(EXPR share "(${count} * (${group} + 1) + ${groups} - 1) / ${groups}")
        if(index EQUAL share)
            set(file ${unity_dir}/${target}_${group}.cpp)
            _sw_unity_write(${file} "${content}")
            if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
                # A test fixture in an anonymous namespace is fine in a source
                # of its own; GCC warns only because the source is included.
                set_source_files_properties(${file} TARGET_DIRECTORY ${target}
                    PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
            endif()
            list(APPEND kept ${file})
            set(content "")
            math(EXPR group "${group} + 1")
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

# Called once, after every component has added its targets and sources.
function(sw_unity_build_all)
    if(SW_UNITY_BATCH LESS 2)
        return()
    endif()
    _sw_unity_collect_targets(${CMAKE_SOURCE_DIR} targets)
    foreach(target IN LISTS targets)
        _sw_unity_target(${target})
    endforeach()
endfunction()
