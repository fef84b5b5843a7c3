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

// Messages between the audit and the provisioning manager: a request, and
// the answers "audited" and "not audited".
enum ePRManagerMsgType : int32_t
{
    PRM_AUDIT_REQUEST = 36,
    PRM_AUDIT_ACK = 37,
    PRM_AUDIT_NACK = 38,
};

// Who asked for an audit: the provisioning manager or this process.
enum auditInitator : int32_t
{
    AUDIT_BY_PRM = 1,
    AUDIT_BY_UAGATE = 2,
};

#include <string>

class cSipAuditEpApp
{
public:
    // An audit of one target endpoint (DN may be null).
    cSipAuditEpApp(const char* dn, const char* host, int port, transportType_t transport, unsigned int epId,
                   auditInitator initiator);
    // Starts the audit: 0 when an OPTIONS request is on its way and the
    // object must stay, non-zero when no audit runs (the caller deletes the
    // object). This process has no OPTIONS audit application of its own:
    // every audit it would start itself is reported as not started.
    int startAudit(ePRManagerMsgType type);

    std::string m_dn;
    std::string m_host;
    int m_port;
    transportType_t m_transport;
    unsigned int m_epId;
    auditInitator m_initiator;

    // Asks the registrar group ("XdmRegGroup") for an audit of the endpoint:
    // nothing is sent without host or endpoint id, nor without a DN for the
    // audit kinds 0, 1 and 3. The process's alias goes into the request
    // except for kind 6. Every failure is traced; nothing is returned.
    static void sipSendAuditRequestToXdm(const char* dn, const char* host, unsigned int epId, unsigned short port,
                                         transportType_t transport, XdmEndpointAuditType kind,
                                         const sSipParentAuditInfo* parent);
};
