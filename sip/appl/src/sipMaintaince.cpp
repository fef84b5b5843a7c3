// Endpoint audits asked of the provisioning registrar group.
#include "sipMaintaince.h"

#include "QuvVytCom.h"
#include "VytCom.h"
#include "VytTypes.h"
#include "sipCmnControl.h"
#include "sipTrace.h"

namespace
{
const char* const XDM_REG_GROUP = "XdmRegGroup";

// Transport code of the provisioning records: TCP 2, TLS 4, else 1.
int32_t xdmTransport(transportType_t transport)
{
    switch (transport)
    {
    case WIB_TT_TCP: return 2;
    case WIB_TT_TLS: return 4;
    default: return 1;
    }
}

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }
} // namespace

void cSipAuditEpApp::sipSendAuditRequestToXdm(const char* dn, const char* host, unsigned int epId,
                                              unsigned short port, transportType_t transport,
                                              XdmEndpointAuditType kind, const sSipParentAuditInfo* parent)
{
    SIP_TRACE(SIP_TRC_INFO, "sipSendAuditRequestToXdm:  Dn: %s, Host: %s, port: %d, epId: %d, Audit type: %d",
              orEmpty(dn), orEmpty(host), port, static_cast<int>(epId), static_cast<int>(kind));
    if (host == nullptr || epId == 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Host or epid were invalid.");
        return;
    }
    if ((kind == ONDEMAND_AUDIT || kind == SCHEDULED_AUDIT || kind == IMMEDIATE_AUDIT) &&
        (dn == nullptr || dn[0] == '\0'))
    {
        SIP_TRACE(SIP_TRC_ERROR, "Dn is invalid.");
        return;
    }
    XdmEndpointAuditInfo_t parentInfo;
    if (parent != nullptr)
    {
        parentInfo.set(parent->m_auditType, parent->m_epId, parent->m_dn, parent->m_host, parent->m_port,
                       parent->m_transport, 0);
        SIP_TRACE(SIP_TRC_INFO,
                  "sipSendAuditRequestToXdm: Parent Dn: %s, Parent Host/port: %s:%d, Parent epId: %d, Parent Audit type: %d",
                  parent->m_dn, parent->m_host, parent->m_port, parent->m_epId, static_cast<int>(parent->m_auditType));
    }
    XdmEndpointAuditRequest_t request;
    const char* alias = kind == TEST_AUDIT_CHAIN ? nullptr : sipCmnControl.getOwnAliasName().c_str();
    request.set(kind, static_cast<int32_t>(epId), dn, host, port, xdmTransport(transport), alias, parentInfo, 0,
                false);
    unsigned char image[XdmEndpointAuditRequest_t::IMAGE_SIZE];
    request.writeImage(image);
    VytComMsg_t msg{SIP_XDM_ENDPOINT_AUDIT_MSG, VYT_COM_MSG_VERSION, static_cast<int32_t>(sizeof(image)), image};
    if (QuvVytComSendMessage(XDM_REG_GROUP, &msg, 2, 0) != 0)
        SIP_TRACE(SIP_TRC_ERROR, "Fail to send msg to XDM, errorNo=%d", VytErrno);
}

cSipAuditEpApp::cSipAuditEpApp(const char* dn, const char* host, int port, transportType_t transport,
                               unsigned int epId, auditInitator initiator)
    : m_dn(orEmpty(dn)), m_host(orEmpty(host)), m_port(port), m_transport(transport), m_epId(epId),
      m_initiator(initiator)
{
}

int cSipAuditEpApp::startAudit(ePRManagerMsgType type)
{
    SIP_TRACE(SIP_TRC_INFO, "startAudit(%d) for target %s:%d (epId=%u): no OPTIONS audit application, no audit runs",
              static_cast<int>(type), m_host.c_str(), m_port, m_epId);
    return 1;
}
