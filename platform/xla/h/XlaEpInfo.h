// Translation library: the endpoint information reply of an endpoint-data
// query (what the SIP code reads of it).
#pragma once

#include <cstdint>

namespace XLA
{
struct XlaEpInfoReplyMsg
{
    int32_t m_returnCode = 0;   // 0 found
    int32_t m_epId = 0;
    int32_t m_subscriberIndex = 0;
    bool m_vip = false;
};
} // namespace XLA
