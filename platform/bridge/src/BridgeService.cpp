// The bridge service (model 22), a stand-in without media: it keeps the
// bridges the services of a call ask for between two conference circuits
// and answers every request with event 96 for the requesting model (see
// README.md). Each request is recorded in "<log directory>/bridge-actions.log".
#include <cstdio>
#include <cstring>
#include <string>

#include "SvcBridgeUtility.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "VytPaths.h"

namespace
{
// Serves bridge requests inside a call: process picks a handler by request kind, and the handler
// changes the bridges kept behind bridgeUtility, writes a log line and raises one response to the
// requester. Bridges are looked up by id and by UceCurrCtxname, so the code relies on that global
// naming the call whose event is being handled. The first bridge of a call also makes the service
// an observer of the call's end, where handle_preprocess drops the remaining bridges and ends the
// observation.
constexpr uceModelPrio_t kPriority = 300;
// The call's end: the associator's release acknowledgements of the sides.
constexpr uceModelID_t kAssociator = 3;
// Create registers for this list and handle_preprocess deregisters from it, so both must keep
// using the same events.
constexpr int kCallEndEvents[] = {EvUCEReleaseAckA, EvUCEReleaseAckB};

#define BRIDGE_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

bool circuitValid(const sBridgeLeg& leg)
{
    // The name must also end inside its fixed field, because record prints it with %s and would
    // otherwise read past the field.
    return leg.m_circuitId[0] != '\0' && std::memchr(leg.m_circuitId, '\0', sizeof leg.m_circuitId) != nullptr;
}

void record(const char* action, const sUceBridgeReq& req, uint32_t bridgeId, int32_t result)
{
    const std::string path = vyt::logDir() + "/bridge-actions.log";
    // The file is opened and closed for each line. When it cannot be opened the line is dropped
    // and the request is still answered.
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s %s %u %s %s %d %d %d %d\n", ctxToStr(UceCurrCtxname), action, bridgeId,
                     circuitValid(req.m_legA) ? req.m_legA.m_circuitId : "-",
                     circuitValid(req.m_legB) ? req.m_legB.m_circuitId : "-", req.m_legA.m_mode, req.m_legB.m_mode,
                     result, req.m_requester);
        std::fclose(f);
    }
}

void answer(UceDistributor* d, int32_t requester, int32_t type, uint32_t bridgeId, int32_t result)
{
    sUceBridgeResp resp;
    resp.m_respType = type;
    resp.m_bridgeId = static_cast<int32_t>(bridgeId);
    resp.m_result = result;
    UceEventHandle<UceCallEvent> h;
    h->set_event_id(EvUCEBridgeResp);
    // The owner model id addresses the response. The cast relies on the range check process makes
    // before it calls a handler.
    h->set_owner_model_id(static_cast<uceModelID_t>(requester));
    h->set_data(resp);
    // A failed raise is only traced; the change already made to the bridge stays.
    if (h.raise_event_on_distr(d) != 0) BRIDGE_TRACE(2, "BRIDGE: answer for model %d could not be raised", requester);
}

// The bridge a modify, delete or release names: none, or one of another
// model, is refused.
int32_t checkOwned(const sUceBridgeReq& req, sBridgeRecord*& bridge)
{
    // The caller's pointer is set here and may be used only after BRIDGE_SUCCESS, since it is null
    // when no bridge was found.
    bridge = bridgeUtility::findBridge(static_cast<uint32_t>(req.m_bridgeId), UceCurrCtxname);
    if (bridge == nullptr) return BRIDGE_ERR_NO_SUCH_BRIDGE;
    if (bridge->m_owner != req.m_requester) return BRIDGE_ERR_NOT_OWNER;
    return BRIDGE_SUCCESS;
}

void create(const sUceBridgeReq& req, UceDistributor* d, UceAbstractModel* service)
{
    int32_t result = BRIDGE_SUCCESS;
    uint32_t id = 0;
    // Both circuits are checked before anything is stored, so a refused create leaves no bridge
    // and answers with id 0.
    if (!circuitValid(req.m_legA) || !circuitValid(req.m_legB)) {
        result = BRIDGE_ERR_BAD_CIRCUIT;
    } else {
        sBridgeRecord b;
        b.m_owner = req.m_requester;
        b.m_context = UceCurrCtxname;
        b.m_legA = req.m_legA;
        b.m_legB = req.m_legB;
        b.m_whisper = req.m_whisper != 0;
        b.m_connectionId = req.m_connectionId;
        id = bridgeUtility::addBridge(b);
        // An id of 0 from addBridge means the call has no room for another bridge.
        if (id == 0) result = BRIDGE_ERR_TOO_MANY;
        // The call's first bridge: the service learns of the call's end.
        if (id != 0 && bridgeUtility::bridgesOfCall(&UceCurrCtxname) == 1)
            for (int event : kCallEndEvents)
                if (d->register_for_preprocessing(kAssociator, event, service, true) != 0)
                    BRIDGE_TRACE(3, "BRIDGE: no observation of the call's end (event %d)", event);
    }
    record("create", req, id, result);
    answer(d, req.m_requester, BRIDGE_RESP_CREATE, id, result);
}

void modify(const sUceBridgeReq& req, UceDistributor* d)
{
    sBridgeRecord* b = nullptr;
    const int32_t result = checkOwned(req, b);
    if (result == BRIDGE_SUCCESS) {
        // A connection-only request leaves modes and whisper alone: after a modify to modes 0 and
        // 0 with whisper on, it changes the connection id and nothing else. The circuits stay as
        // created in either case.
        if (req.m_connectionIdOnly == 0) {
            b->m_legA.m_mode = req.m_legA.m_mode;
            b->m_legB.m_mode = req.m_legB.m_mode;
            b->m_whisper = req.m_whisper != 0;
        }
        b->m_connectionId = req.m_connectionId;
    }
    record(req.m_connectionIdOnly != 0 ? "modify-connection" : "modify", req, static_cast<uint32_t>(req.m_bridgeId),
           result);
    answer(d, req.m_requester, BRIDGE_RESP_MODIFY, static_cast<uint32_t>(req.m_bridgeId), result);
}

// Delete and release do the same to the bridge; the flag picks only the log word and the response
// type. Whichever comes second for an id is answered BRIDGE_ERR_NO_SUCH_BRIDGE.
void remove(const sUceBridgeReq& req, UceDistributor* d, bool release)
{
    sBridgeRecord* b = nullptr;
    const int32_t result = checkOwned(req, b);
    const uint32_t id = static_cast<uint32_t>(req.m_bridgeId);
    if (result == BRIDGE_SUCCESS) bridgeUtility::removeBridge(id, UceCurrCtxname);
    record(release ? "release" : "delete", req, id, result);
    answer(d, req.m_requester, release ? BRIDGE_RESP_RELEASE : BRIDGE_RESP_DELETE, id, result);
}

class cBridgeService : public UceSvcModel
{
public:
    cBridgeService() : UceSvcModel(BRIDGE_MODEL_ID, kPriority) {}

    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        if (ev->get_event_id() != EvUCEBridgeReq) {
            BRIDGE_TRACE(4, "BRIDGE: event %d ignored", ev->get_event_id());
            return;
        }
        const auto req = ev->data_as<sUceBridgeReq>();
        // This comes before the switch because even a refusal needs a model to go to. A requester
        // outside 1 to UCE_MAX_MODEL_ID gets neither an answer nor a log line.
        if (req.m_requester <= 0 || req.m_requester > UCE_MAX_MODEL_ID) {
            BRIDGE_TRACE(3, "BRIDGE: request of kind %d without a requester refused", req.m_kind);
            return;
        }
        switch (req.m_kind) {
        case BRIDGE_REQ_CREATE: create(req, d, this); break;
        case BRIDGE_REQ_MODIFY: modify(req, d); break;
        case BRIDGE_REQ_DELETE: remove(req, d, false); break;
        case BRIDGE_REQ_RELEASE: remove(req, d, true); break;
        default:
            BRIDGE_TRACE(3, "BRIDGE: request kind %d of model %d not served", req.m_kind, req.m_requester);
            record("unknown", req, 0, BRIDGE_ERR_BAD_REQUEST);
            // An unknown kind has no response type of its own, so type and bridge id are both 0
            // and the result carries the reason.
            answer(d, req.m_requester, 0, 0, BRIDGE_ERR_BAD_REQUEST);
            break;
        }
    }
    // The call ends: the bridges still on it go with it.
    int handle_preprocess(uceModelID_t, eUceEventID, UceDistributor* d) override
    {
        const int n = bridgeUtility::dropCallBridges(UceCurrCtxname);
        if (n > 0) {
            sUceBridgeReq none;
            // The result column holds the number of bridges dropped here, not an error code: a
            // call ending with two bridges logs 2.
            record("release-call", none, 0, n);
        }
        // Both events are deregistered on the first acknowledgement, whichever side it comes from.
        if (d != nullptr)
            for (int event : kCallEndEvents) d->deregister_for_preprocessing(kAssociator, event, this, true);
        return 0;
    }
    const char* get_service_name() override { return "BRIDGE"; }
};
} // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    host->register_service(new cBridgeService(), false);
}
