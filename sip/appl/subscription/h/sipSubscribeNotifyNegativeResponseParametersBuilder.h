// The input of the emergency state client handlers: what a failure response
// or a termination of a client subscription says.
#pragma once

#include <cstdint>
#include <string>

class cSubscribeNotifyNegativeResponseParametersBuilder
{
public:
    int m_status = 0;          // SIP status code of the failure; 0 for a termination
    int m_state = 0;           // the state given with a termination
    int m_queueLength = 0;     // queue length to write (queue state)
    int m_maxQueueLength = 0;  // maximum queue length to write (queue state)
    int m_retryTime = 0;       // seconds until the subscription is tried again
    uint32_t m_epId = 0;       // the remote element
    std::string m_name;        // service name or queue URI; empty for the element state
    bool m_resubscribe = false;  // subscribe anew after a 481
};
