// bridgeUtility's raising half: the requests for the bridge service (model
// 22) raised as event 95 in the current call. Compiled into the service
// plug-ins (the archive svcbridgeraise), which find the call engine in
// callcored.
#include "SvcBridgeUtility.h"

#include <cstring>

#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"

namespace
{
bool raiseRequest(UceDistributor* distributor, const sUceBridgeReq& req)
{
    if (distributor == nullptr) return false;
    UceEventHandle<UceCallEvent> ev;
    ev->set_event_id(EvUCEBridgeReq);
    ev->set_owner_model_id(BRIDGE_MODEL_ID);
    ev->set_data(req);
    return ev.raise_event_on_distr(distributor) == 0;
}

// A request naming its kind, its requester and the bridge.
sUceBridgeReq bridgeRequest(int32_t kind, int32_t requester, uint32_t bridgeId)
{
    sUceBridgeReq req;
    req.m_kind = kind;
    req.m_requester = requester;
    req.m_bridgeId = static_cast<int32_t>(bridgeId);
    return req;
}

// A circuit id as the request carries it: at most 15 characters.
void copyCircuit(sBridgeLeg& leg, const char* circuit, int16_t gwIndex, int32_t mode)
{
    if (circuit != nullptr) std::strncpy(leg.m_circuitId, circuit, sizeof leg.m_circuitId - 1);
    leg.m_gwIndex = gwIndex;
    leg.m_mode = mode;
}
} // namespace

namespace bridgeUtility
{
bool CreateBridge(UceDistributor* distributor, int32_t requester, const char* circuitA, int16_t gwIndexA, int32_t modeA,
                  const char* circuitB, int16_t gwIndexB, int32_t modeB, bool whisper, const sConnectionId& connectionId)
{
    sUceBridgeReq req = bridgeRequest(BRIDGE_REQ_CREATE, requester, 0);
    copyCircuit(req.m_legA, circuitA, gwIndexA, modeA);
    copyCircuit(req.m_legB, circuitB, gwIndexB, modeB);
    req.m_whisper = whisper ? 1 : 0;
    req.m_connectionId = connectionId;
    return raiseRequest(distributor, req);
}

bool ModifyBridge(UceDistributor* distributor, int32_t requester, uint32_t bridgeId, int32_t modeA, int32_t modeB,
                  bool whisper, const sConnectionId& connectionId)
{
    sUceBridgeReq req = bridgeRequest(BRIDGE_REQ_MODIFY, requester, bridgeId);
    req.m_legA.m_mode = modeA;
    req.m_legB.m_mode = modeB;
    req.m_whisper = whisper ? 1 : 0;
    req.m_connectionId = connectionId;
    return raiseRequest(distributor, req);
}

bool ModifyBridge(UceDistributor* distributor, int32_t requester, uint32_t bridgeId, bool connectionIdOnly,
                  const sConnectionId& connectionId)
{
    sUceBridgeReq req = bridgeRequest(BRIDGE_REQ_MODIFY, requester, bridgeId);
    req.m_connectionIdOnly = connectionIdOnly ? 1 : 0;
    req.m_connectionId = connectionId;
    return raiseRequest(distributor, req);
}

bool DeleteBridge(UceDistributor* distributor, int32_t requester, uint32_t bridgeId)
{
    return raiseRequest(distributor, bridgeRequest(BRIDGE_REQ_DELETE, requester, bridgeId));
}

void CheckBridge(int32_t model, std::vector<uint32_t>& ids) { ownedBridges(model, UceCurrCtxname, ids); }

bool ReleaseBridgeRequest(UceDistributor* distributor, int32_t requester, uint32_t bridgeId)
{
    return raiseRequest(distributor, bridgeRequest(BRIDGE_REQ_RELEASE, requester, bridgeId));
}
} // namespace bridgeUtility
