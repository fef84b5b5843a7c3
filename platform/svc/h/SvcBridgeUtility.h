// How a service of a call reaches the bridge service (model 22), which joins
// two media-server conference circuits in a bridge: the request a service
// raises as event 95, the answer (event 96) the bridge service raises back
// for the requesting model, the bridges of this process by call, and
// bridgeUtility, which raises the requests.
//
// A request names the requesting model; the answer goes to that model in the
// same call: sUceBridgeResp with the response type of the request (create 1,
// modify 2, delete 3, release 5), the bridge id and the result (0 success,
// else an eBridgeResultCode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "UceBaseMsg.h"
#include "UceMultiWayCallInfo.h"

constexpr int32_t BRIDGE_MODEL_ID = 22;

// Request kinds (first word of event 95's data).
enum eBridgeReqKind : int32_t
{
    BRIDGE_REQ_CREATE = 1,
    BRIDGE_REQ_MODIFY = 2,
    BRIDGE_REQ_DELETE = 3,
    BRIDGE_REQ_RELEASE = 4,
};

// Response types of event 96.
enum eBridgeRespType : int32_t
{
    BRIDGE_RESP_CREATE = 1,
    BRIDGE_RESP_MODIFY = 2,
    BRIDGE_RESP_DELETE = 3,
    BRIDGE_RESP_RELEASE = 5,
};

// Results of the bridge service.
enum eBridgeResultCode : int32_t
{
    BRIDGE_SUCCESS = 0,
    BRIDGE_ERR_NO_SUCH_BRIDGE = 1,   // no bridge of that id on the call
    BRIDGE_ERR_BAD_CIRCUIT = 2,      // a circuit id empty or unterminated
    BRIDGE_ERR_NOT_OWNER = 3,        // the bridge belongs to another model
    BRIDGE_ERR_BAD_REQUEST = 4,      // an unknown request kind
    BRIDGE_ERR_TOO_MANY = 5,         // the call has the most bridges it may have
    BRIDGE_ERR_GENERAL = 6,
};

constexpr int BRIDGE_CIRCUIT_SIZE = 16;  // at most 15 characters and a NUL
constexpr int BRIDGE_MAX_PER_CALL = 16;

// One side of a bridge: a conference circuit and the connection mode the
// bridge gives it (eMSConnMode: 0 inactive, 1 send-receive, 2 send-only,
// 3 receive-only).
struct sBridgeLeg
{
    char m_circuitId[BRIDGE_CIRCUIT_SIZE] = {};
    int16_t m_gwIndex = -1;
    uint8_t m_rsvd18[2] = {};
    int32_t m_mode = 0;
};
static_assert(sizeof(sBridgeLeg) == 24);

// The data of EvUCEBridgeReq (95). The release request is the first three
// words only.
struct sUceBridgeReq
{
    int32_t m_kind = 0;       // 0: eBridgeReqKind
    int32_t m_requester = 0;  // 4: model id of the requesting service
    int32_t m_bridgeId = 0;   // 8: modify, delete, release
    sBridgeLeg m_legA;        // 12: create: the agent's circuit; modify: m_mode only
    sBridgeLeg m_legB;        // 36: create: the other circuit; modify: m_mode only
    uint8_t m_whisper = 0;    // 60
    uint8_t m_connectionIdOnly = 0;  // 61: modify: only the connection id changes
    sConnectionId m_connectionId{};  // 62
    uint8_t m_rsvd95 = 0;
};
static_assert(sizeof(sUceBridgeReq) == 96 && offsetof(sUceBridgeReq, m_legA) == 12 &&
              offsetof(sUceBridgeReq, m_connectionId) == 62);

// The data of EvUCEBridgeResp (96), 12 bytes.
struct sUceBridgeResp
{
    int32_t m_respType = 0;  // eBridgeRespType
    int32_t m_bridgeId = 0;
    int32_t m_result = 0;    // eBridgeResultCode
};
static_assert(sizeof(sUceBridgeResp) == 12);

// A bridge the bridge service keeps for a call.
struct sBridgeRecord
{
    uint32_t m_id = 0;
    int32_t m_owner = 0;        // the model that created it
    sCommonContextId m_context{};  // the call
    sBridgeLeg m_legA;
    sBridgeLeg m_legB;
    bool m_whisper = false;
    sConnectionId m_connectionId{};
};

class UceDistributor;

namespace bridgeUtility
{
// Raise a request for the bridge service in the current call (the raising
// half, archive svcbridgeraise): true when raised.
bool CreateBridge(UceDistributor* distributor, int32_t requester, const char* circuitA, int16_t gwIndexA, int32_t modeA,
                  const char* circuitB, int16_t gwIndexB, int32_t modeB, bool whisper, const sConnectionId& connectionId);
bool ModifyBridge(UceDistributor* distributor, int32_t requester, uint32_t bridgeId, int32_t modeA, int32_t modeB,
                  bool whisper, const sConnectionId& connectionId);
// Only the connection id changes (`connectionIdOnly` as the caller gives it).
bool ModifyBridge(UceDistributor* distributor, int32_t requester, uint32_t bridgeId, bool connectionIdOnly,
                  const sConnectionId& connectionId);
bool DeleteBridge(UceDistributor* distributor, int32_t requester, uint32_t bridgeId);
bool ReleaseBridgeRequest(UceDistributor* distributor, int32_t requester, uint32_t bridgeId);

// Fills `ids` (emptied first) with the ids of the bridges `model` owns on
// the current call (raising half).
void CheckBridge(int32_t model, std::vector<uint32_t>& ids);

// The bridges of this process (library svc).
void ownedBridges(int32_t model, const sCommonContextId& call, std::vector<uint32_t>& ids);
// Releases the bridge of that id on the call `owner` at once, without an
// answer: true when there was one.
bool ReleaseBridge(uint32_t bridgeId, const sCommonContextId& owner);
// The bridge service's side.
uint32_t addBridge(const sBridgeRecord& record);  // its new id (never 0); 0 when the call has BRIDGE_MAX_PER_CALL
sBridgeRecord* findBridge(uint32_t bridgeId, const sCommonContextId& call);
bool removeBridge(uint32_t bridgeId, const sCommonContextId& call);
// Bridges of a call (0 when none); of every call with a null call.
int bridgesOfCall(const sCommonContextId* call);
// Forgets every bridge of the call (its end).
int dropCallBridges(const sCommonContextId& call);
} // namespace bridgeUtility
