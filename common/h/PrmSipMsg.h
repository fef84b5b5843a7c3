// sPrmSipMsgId: the endpoint-audit message of the presence manager (platform
// message 0x1000836, 432 bytes, host byte order). The registrar sends audit
// requests (kind 36) to "prm1"; the presence manager and the SIP processes
// answer with results (37 answered, 38 not answered) or, for a synchronous
// request, refusals (39, 40). Texts are NUL-terminated within their fields;
// unused bytes are zero.
//
//   0 kind, 4 node of the requester (the SIP side: its instance code),
//   8 audit type, 12 endpoint id, 16 endpoint name[64], 80 address[64],
//   144 port, 148 transport, 152 reply alias[65], 217 zero[3],
//   220 parent endpoint id, 224 parent audit type, 228 parent transport
//   (int32; a sender writing it as int16 leaves the two high bytes zero),
//   232 parent port, 236 parent address[129], 365 parent name[64], 429 zero[3].
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t PRM_SIP_MSG_ID = 0x1000836;
constexpr int32_t PRM_SIP_AUDIT_REQUEST = 36;
constexpr int32_t PRM_SIP_AUDIT_OK = 37;
constexpr int32_t PRM_SIP_AUDIT_FAILED = 38;
constexpr int32_t PRM_SIP_AUDIT_REFUSED = 39;
constexpr int32_t PRM_SIP_AUDIT_REFUSED_OTHER = 40;

struct sPrmSipMsgId
{
    int32_t msgId;
    int32_t nodeNumber;
    int32_t auditType;
    int32_t endpointId;
    char endpointName[64];
    char ipAddress[64];
    int32_t port;
    int32_t transport;
    char replyAlias[65];
    uint8_t reserved217[3];
    int32_t parentEndpointId;
    int32_t parentAuditType;
    int32_t parentTransport;
    int32_t parentPort;
    char parentAddress[129];
    char parentName[64];
    uint8_t reserved429[3];
};
static_assert(sizeof(sPrmSipMsgId) == 432, "presence-manager message is 432 bytes");
static_assert(offsetof(sPrmSipMsgId, replyAlias) == 152);
static_assert(offsetof(sPrmSipMsgId, parentEndpointId) == 220);
static_assert(offsetof(sPrmSipMsgId, parentTransport) == 228);
static_assert(offsetof(sPrmSipMsgId, parentAddress) == 236);
static_assert(offsetof(sPrmSipMsgId, parentName) == 365);
