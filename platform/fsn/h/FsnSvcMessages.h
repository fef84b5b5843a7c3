// The service-data request uagate sends the feature-status service
// "fsnlocal" (platform message 0x1001637) and the service's answer
// (0x1001638): the state of one subscriber's call forwarding variable
// (service 12) or of its hot-desking phone (service 156). Little-endian
// layouts fixed by what uagate writes and reads.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SRS_FSN_SVC_REQUEST_TYPE = 0x1001637;
constexpr int32_t SRS_FSN_SVC_RESPONSE_TYPE = 0x1001638;

// Services a request names.
constexpr int32_t FSN_SVC_CFV = 12;
constexpr int32_t FSN_SVC_HOT_DESKING = 156;
// The one request kind: read the service's state.
constexpr int32_t FSN_SVC_READ = 2;

// Results of an answer: only 2 is a success for uagate.
constexpr int32_t FSN_SVC_SUCCESS = 2;
constexpr int32_t FSN_SVC_NOT_ASSIGNED = 3;  // the number does not have the service
constexpr int32_t FSN_SVC_STORE_FAILURE = 4; // the service data could not be read
constexpr int32_t FSN_SVC_UNKNOWN = 5;       // a service or request kind this service does not serve

// The request, 164 bytes.
struct sFsnSvcRequest
{
    char m_dn[16] = {};          // 0: at most 15 characters, NUL-terminated
    int32_t m_svcId = 0;         // 16
    int32_t m_requestKind = 0;   // 20
    uint8_t m_reserved[140] = {};
};
static_assert(sizeof(sFsnSvcRequest) == 164);
static_assert(offsetof(sFsnSvcRequest, m_svcId) == 16);
static_assert(offsetof(sFsnSvcRequest, m_requestKind) == 20);

// The answer, 220 bytes.
struct sFsnSvcResponse
{
    int32_t m_requestKind = 0;     // 0: the request's kind
    char m_subsDn[16] = {};        // 4: the request's number, NUL-terminated
    uint8_t m_reserved20[128] = {};
    int32_t m_nackOrSuc = 0;       // 148: FSN_SVC_SUCCESS or a failure
    int32_t m_svcId = 0;           // 152: the request's service
    int32_t m_cfvData = 0;         // 156: service 12, bit 0: forwarding active
    uint8_t m_reserved160[24] = {};
    uint8_t m_hdState = 0;         // 184: service 156, non-zero while a user is logged on at the phone
    uint8_t m_reserved185 = 0;
    char m_hdData[34] = {};        // 186: service 156, the logged-on user's home number, NUL-terminated
};
static_assert(sizeof(sFsnSvcResponse) == 220);
static_assert(offsetof(sFsnSvcResponse, m_subsDn) == 4);
static_assert(offsetof(sFsnSvcResponse, m_nackOrSuc) == 148);
static_assert(offsetof(sFsnSvcResponse, m_svcId) == 152);
static_assert(offsetof(sFsnSvcResponse, m_cfvData) == 156);
static_assert(offsetof(sFsnSvcResponse, m_hdState) == 184);
static_assert(offsetof(sFsnSvcResponse, m_hdData) == 186);
