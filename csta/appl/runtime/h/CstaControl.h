// The process-wide control data of ctigate: instance, names and queues.
#pragma once

#include "VytCom.h"

#include <cstdint>
#include <string>

class cCstaControl
{
public:
    static constexpr std::size_t ALIAS_MAX = 16;
    static constexpr std::size_t QUEUE_NAME_SIZE = 32;
    static constexpr std::size_t HOST_NAME_MAX_LEN = 14;

    int32_t m_instanceId = 1;
    VytComRegInfo_t m_regInfo{};
    std::string m_traceId = "ctigate";
    std::string m_alias = "ctigate";
    std::string m_logicalName = "ctigate11";
    std::string m_mateLogicalName = "ctigate12";
    char m_standAloneQueue1[QUEUE_NAME_SIZE] = {};
    char m_standAloneQueue2[QUEUE_NAME_SIZE] = {};
    std::string m_hostName = "localhost";
    // The last backup status made this instance the primary of its alias
    // (its stand-alone queue is read only then).
    bool m_primary = false;
    // A backup status has given this instance its role (until then
    // m_primary says nothing).
    bool m_roleKnown = false;

    // The system's node name, cut to HOST_NAME_MAX_LEN characters.
    void setHostNameFromSystem();
};

extern cCstaControl cstaControl;
