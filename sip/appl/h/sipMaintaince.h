// Endpoint audits asked of the provisioning registrar group.
#pragma once

#include "TtudMessages.h"
#include "XdmEndpointAudit.h"

#include <cstdint>

// Platform message of an endpoint audit request (the 496-byte request image).
constexpr int32_t SIP_XDM_ENDPOINT_AUDIT_MSG = 0x1000687;

// Audit information of the parent endpoint of an audited chain member.
struct sSipParentAuditInfo
{
    XdmEndpointAuditType m_auditType = ONDEMAND_AUDIT;
    int32_t m_epId = 0;
    char m_dn[16] = {};
    char m_host[132] = {};
    uint16_t m_port = 0;
    int32_t m_transport = 1;  // 1 UDP, 2 TCP, 4 TLS
};

class cSipAuditEpApp
{
public:
    // Asks the registrar group ("XdmRegGroup") for an audit of the endpoint:
    // nothing is sent without host or endpoint id, nor without a DN for the
    // audit kinds 0, 1 and 3. The process's alias goes into the request
    // except for kind 6. Every failure is traced; nothing is returned.
    static void sipSendAuditRequestToXdm(const char* dn, const char* host, unsigned int epId, unsigned short port,
                                         transportType_t transport, XdmEndpointAuditType kind,
                                         const sSipParentAuditInfo* parent);
};
