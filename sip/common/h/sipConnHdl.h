// Connection handle of a message: which transport connection to answer on
// and over which of the node's connection paths.
#pragma once

#include <cstdint>

class cConnHdl
{
public:
    // Connection path used until a message names another one.
    static constexpr int32_t defConnPath = 0;

    int32_t m_connId = -1;  // -1: no connection (UDP, or not known)
    int32_t m_connPath = defConnPath;
    bool m_server2server = false;
};
