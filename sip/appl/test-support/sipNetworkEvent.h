// Shared by the tests of several areas of the SIP signalling manager (sip/appl).
// A received message raised as the dialog layer raises it: the event's data
// is an event record whose m_msg is the received record.
#pragma once

#include "sipEvent.h"
#include "sipEventData.h"

#include <cstdint>

class cNetworkEvent
{
public:
    cNetworkEvent(int32_t id, sip_msg_struct_t* rec, cSipEventHandler* source = nullptr)
    {
        m_data.m_msg = rec;
        m_event.m_eventId = id;
        m_event.m_data = &m_data;
        m_event.m_sourceHandler = source;
    }
    cNetworkEvent(const cNetworkEvent&) = delete;
    cNetworkEvent& operator=(const cNetworkEvent&) = delete;

    operator cSipEvent&() { return m_event; }
    cSipEvent& event() { return m_event; }

private:
    sSipEventData m_data;
    cSipEvent m_event;
};
