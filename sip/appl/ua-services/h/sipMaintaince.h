// Endpoint audits asked of the provisioning registrar group.
#pragma once

#include "TtudMessages.h"
#include "XdmEndpointAudit.h"

#include <cstdint>

// Platform message of an endpoint audit request (the 496-byte request image).
constexpr int32_t SIP_XDM_ENDPOINT_AUDIT_MSG = 0x1000687;

// Audit information of the target of a test audit that an audit of a
// chain member serves.
struct sSipParentAuditInfo
{
    static constexpr int HOST_SIZE = 129;
    static constexpr int DN_SIZE = 64;
    XdmEndpointAuditType m_auditType = ONDEMAND_AUDIT;
    int32_t m_epId = 0;
    char m_dn[DN_SIZE] = {};
    char m_host[HOST_SIZE] = {};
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

// The audit request of the provisioning manager ("prm1") and the answers
// of an audit (platform message SIPQ_PRM_MSG, 432 bytes).
constexpr int32_t SIPQ_PRM_MSG = 0x1000836;
constexpr const char* SIP_PRM_ALIAS = "prm1";
constexpr const char* SIP_XDM_REG_GROUP = "XdmRegGroup";
namespace prmmsg
{
constexpr int SIZE = 432;
constexpr int KIND = 0, INSTANCE = 4, AUDIT_TYPE = 8, EP_ID = 12, DN = 16, DN_LEN = 64, HOST = 80, HOST_LEN = 64;
constexpr int PORT = 144, TRANSPORT = 148, SENDER = 152, SENDER_LEN = 65;
constexpr int PARENT_EP_ID = 220, PARENT_TYPE = 224, PARENT_TRANSPORT = 228, PARENT_PORT = 232;
constexpr int PARENT_HOST = 236, PARENT_HOST_LEN = 129, PARENT_DN = 365, PARENT_DN_LEN = 64;
} // namespace prmmsg
// Test audits: the chain of associated endpoints is audited first.
constexpr int32_t SIP_TEST_AUDIT_1 = 8;
constexpr int32_t SIP_TEST_AUDIT_2 = 9;
constexpr int32_t SIP_TEST_AUDIT_3 = 10;

#include "sipBaseAppl.h"

#include <string>
#include <vector>

struct sip_msg_struct_t;
class cSipTransactionBase;
struct sipRouteInfo;

// One endpoint audit: an out-of-dialog OPTIONS to the endpoint, reported as
// ACK (it answered) or NACK (it did not). Made with new for one audit; it
// deletes itself when its OPTIONS transaction reports.
class cSipAuditEpApp : public cSipBaseAppl
{
public:
    cSipAuditEpApp();
    // From the provisioning manager's request (the 432-byte body).
    explicit cSipAuditEpApp(const unsigned char* prmMsg);
    // An audit of one target endpoint (DN may be null).
    cSipAuditEpApp(const char* dn, const char* host, int port, transportType_t transport, unsigned int epId,
                   auditInitator initiator);
    ~cSipAuditEpApp() override;
    cSipAuditEpApp(const cSipAuditEpApp&) = delete;
    cSipAuditEpApp& operator=(const cSipAuditEpApp&) = delete;

    // Starts the audit: 0 when an OPTIONS request is on its way and the
    // object must stay, non-zero when no OPTIONS went out (the caller
    // deletes the object). type: 37 for a new audit, else the result of
    // the last chain member of a test audit.
    int startAudit(ePRManagerMsgType type);
    int process_event(cSipEvent& event) override;
    void removeChild(cSipEventHandler* child) override;
    // Sends the answer (37 ACK, 38 NACK) and follows a test audit's chain.
    void sipSendPrmAuditResponse(ePRManagerMsgType kind);

    // Asks the registrar group ("XdmRegGroup") for an audit of the endpoint:
    // nothing is sent without host or endpoint id, nor without a DN for the
    // audit kinds 0, 1 and 3. The process's alias goes into the request
    // except for kind 6. Every failure is traced; nothing is returned.
    static void sipSendAuditRequestToXdm(const char* dn, const char* host, unsigned int epId, unsigned short port,
                                         transportType_t transport, XdmEndpointAuditType kind,
                                         const sSipParentAuditInfo* parent);

    std::string m_dn;
    std::string m_host;
    int m_port = 0;
    transportType_t m_transport = WIB_TT_UDP;
    unsigned int m_epId = 0;
    auditInitator m_initiator = AUDIT_BY_PRM;
    cSipTransactionBase* m_tx = nullptr;
    int32_t m_auditType = 0;
    sSipParentAuditInfo m_parent;

private:
    int sendOptions(const sipRouteInfo& route, int epKind, const std::vector<std::string>& routes, bool vip,
                    bool userAgent, bool userPart);
    void sipSendNextChildAuditRequest(unsigned childEpId, ePRManagerMsgType kind);
    void sendPRMNackForParentAudit();
    // The chain members to audit before the target, in walk order; false
    // when an inaccessible member cannot be bypassed.
    static bool getEndpointsCandidatesForTestAudits(unsigned startEpId, std::vector<unsigned>& out, int32_t type);
};

// The first process thread's handling of the provisioning manager's audit
// request (queue message SIPQ_PRM_MSG).
void handleAuditEndpointRequest(sip_msg_struct_t* rec);
