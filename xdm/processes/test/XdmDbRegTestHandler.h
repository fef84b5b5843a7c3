// The contact-database process's handler for tests: its own database
// connection and configuration, as provdbsyncd runs it on node 1, without
// the platform side (its sends fail and are only traced).
#pragma once

#include "XdmHandlerDbReg.h"

#include <cstdio>
#include <cstring>

class cDbRegTestHandler : public XDM::XdmHandlerDbReg
{
public:
    bool prepare()
    {
        int reconnect = 5;
        short mode = 2;
        if (!m_databaseServer.initialize(reconnect, mode) || !m_configuration.read())
            return false;
        m_databaseServer.setCommitType(1);
        setProcess("XdmDbRegistrar1");
        m_platform.setProcess("XdmDbRegistrar1");
        setNode(1);
        return true;
    }
};

// A UDP contact of the endpoint at host:port as the registrar queues it.
inline XdmEndpointContact_t dbRegContactOf(int32_t id, int32_t endpointId, const char* host, int32_t port,
                                           int32_t timestamp)
{
    XdmEndpointContact_t c;
    c.m_id = id;
    c.m_endpointId = endpointId;
    std::snprintf(c.m_host, sizeof c.m_host, "%s", host);
    c.m_port = port;
    c.m_transportType = XDM_TRANSPORT_UDP;
    std::snprintf(c.m_contactUri, sizeof c.m_contactUri, "sip:ep%d@%s:%d", endpointId, host, port);
    std::strcpy(c.m_contactUuid, "uuid1");
    c.m_priority = 1.0F;
    c.m_timeToLive = 3600;
    c.m_timestamp = timestamp;
    return c;
}
