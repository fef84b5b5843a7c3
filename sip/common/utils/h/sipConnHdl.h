// Connection handle of a message: which transport connection to answer on
// and over which of the node's connection paths.
#pragma once

#include <cstdint>

class cConnHdl
{
public:
    // Connection path used until a message names another one: the process's
    // default path, set at start (the fail-over interfaces for the standby
    // instances), 0 until then.
    static int32_t defConnPath;

    int32_t m_connId = -1;  // -1: no connection (UDP, or not known)
    int32_t m_connPath = defConnPath;
    bool m_server2server = false;
};

// Path-switch record of a message: when sending over one connection path
// fails, the message may be retried over the next own address, at most
// m_maxSwitches times.
struct sSwitchSourceIpInfo
{
    static constexpr uint8_t NO_FURTHER_PATH = 2;

    uint8_t m_maxSwitches = 0;
    uint8_t m_state = 0;  // NO_FURTHER_PATH: no path left
    uint8_t m_switchCount = 0;
};
