// The ENUM look-up service: its request and answer messages.
//
// A requester sends a cDLPLookupENUMRequestMsg (platform message
// DLP_ENUM_LOOKUP_REQUEST, 288 bytes) to the service's alias "dlprr"; the
// service answers with a cDLPLookupENUMResponseMsg (DLP_ENUM_LOOKUP_RESPONSE,
// 1248 bytes) sent to the reply alias the request names. Integers are
// little-endian host integers; texts are NUL-terminated in their fields.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t DLP_ENUM_LOOKUP_REQUEST = 0x1001645;
constexpr int32_t DLP_ENUM_LOOKUP_RESPONSE = 0x100165E;
// Alias the service registers under.
constexpr const char* DLP_ENUM_SERVICE_ALIAS = "dlprr";
// Service name of a SIP look-up.
constexpr const char* DLP_ENUM_SERVICE_SIP = "E2U+SIP";

constexpr int DLP_ENUM_MAX_URIS = 2;
constexpr int DLP_ENUM_MAX_ADDRS = 3;
constexpr int DLP_ENUM_MAX_TRANSPORTS = 3;
constexpr int DLP_ENUM_NUMBER_MAX = 30;

// Transport codes of a request.
enum eDlpTransport : int32_t
{
    DLP_TRANSPORT_NONE = -1,
    DLP_TRANSPORT_UDP = 0,
    DLP_TRANSPORT_TCP = 1,
    DLP_TRANSPORT_TLS = 2,
};

#pragma pack(push, 1)
// One URI of an answer (576 bytes).
struct sDLPUriRecord
{
    char m_uri[257];
    char m_user[31];
    char m_host[129];
    char m_fqdn[129];
    uint8_t m_pad[2];
    int32_t m_unused;      // -1 in an empty record
    int32_t m_port;
    int32_t m_scheme;      // -1 in an empty record; 1 TCP, 2 TLS
    int32_t m_addrCount;
    uint32_t m_addr[DLP_ENUM_MAX_ADDRS];  // IPv4, network byte order
};

// Look-up request (288 bytes).
struct cDLPLookupENUMRequestMsg
{
    char m_replyAlias[66];
    uint8_t m_notSet[2];
    uint8_t m_contextName[16];
    int32_t m_contextType;
    int32_t m_serverId;
    char m_enumNumber[DLP_ENUM_NUMBER_MAX + 1];
    char m_tier0Zone[129];
    char m_service[16];
    int32_t m_three;  // always 3
    int32_t m_transports[DLP_ENUM_MAX_TRANSPORTS];
    int32_t m_transportCount;
};

// Look-up answer (1248 bytes).
struct cDLPLookupENUMResponseMsg
{
    uint8_t m_serviceData[68];  // the service's own
    uint8_t m_contextName[16];  // echoed; bytes 0-3: the call context's index
    int32_t m_contextType;
    int32_t m_uriCount;
    sDLPUriRecord m_uris[DLP_ENUM_MAX_URIS];
    int32_t m_status;  // 0: a result was found
};
#pragma pack(pop)

static_assert(sizeof(sDLPUriRecord) == 576);
static_assert(offsetof(sDLPUriRecord, m_unused) == 548);
static_assert(offsetof(sDLPUriRecord, m_addr) == 564);
static_assert(sizeof(cDLPLookupENUMRequestMsg) == 288);
static_assert(offsetof(cDLPLookupENUMRequestMsg, m_contextName) == 68);
static_assert(offsetof(cDLPLookupENUMRequestMsg, m_serverId) == 88);
static_assert(offsetof(cDLPLookupENUMRequestMsg, m_tier0Zone) == 123);
static_assert(offsetof(cDLPLookupENUMRequestMsg, m_service) == 252);
static_assert(offsetof(cDLPLookupENUMRequestMsg, m_three) == 268);
static_assert(offsetof(cDLPLookupENUMRequestMsg, m_transportCount) == 284);
static_assert(sizeof(cDLPLookupENUMResponseMsg) == 1248);
static_assert(offsetof(cDLPLookupENUMResponseMsg, m_contextName) == 68);
static_assert(offsetof(cDLPLookupENUMResponseMsg, m_uriCount) == 88);
static_assert(offsetof(cDLPLookupENUMResponseMsg, m_status) == 1244);
