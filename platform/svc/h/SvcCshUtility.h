// How a service of a call reaches the conference shell (model 17): the
// request record it raises as event 92, the answer (93) and the error (94)
// the shell sends back, and cshUtility, which starts the shell on the call
// when it is not running and raises the request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SvcServicesContext.h"
#include "UceMultiWayCallInfo.h"

constexpr int32_t CSH_MODEL_ID = 17;

// The data of EvUCEConfShellReq (92).
struct sUceCshReq
{
    int32_t m_requestKind = 0;  // 1 start intercepting media, 2 stop
    int32_t m_requester = 0;    // model id of the requesting service
    uint32_t m_flags = 0;       // request flags
};
static_assert(sizeof(sUceCshReq) == 12);

// The data of EvUCEConfShellResp (93), 64 bytes, copied whole.
struct sUceCshResp
{
    int32_t m_respType = 0;       // 1 start, 2 stop, 0 neither
    int32_t m_gwIndex = 0;
    char m_gwCircuitId[16] = {};
    sConnectionId m_connectionId{};  // all zero when not included
    uint8_t m_rsvd57[3] = {};
    int32_t m_errorCode = 0;
};
static_assert(sizeof(sUceCshResp) == 64 && offsetof(sUceCshResp, m_connectionId) == 24 &&
              offsetof(sUceCshResp, m_errorCode) == 60);

// The data of EvUCEConfShellError (94).
struct sUceCshError
{
    int32_t m_errorCode = 0;
};

class UceDistributor;

namespace cshUtility
{
// Start or stop the shell's interception of the call's media for
// `requester`: 1 when the request was raised, 0 otherwise.
int StartInterceptingMedia(UceDistributor* distributor, int32_t requester, uint32_t flags);
int StopInterceptingMedia(UceDistributor* distributor, int32_t requester, uint32_t flags);
// The request record itself.
sUceCshReq makeRequest(int32_t kind, int32_t requester, uint32_t flags);
// The number of services that own the shell's circuit on the call whose
// services context this is (0 without one).
int getNumberOfOwners(const cServicesContext* svc);
} // namespace cshUtility
