// The TPCC service stand-in: takes the holds and retrieves of CSTA sides and
// hands them to the hold service (see TpccService.h).
#include <cstring>

#include "SvcServiceActivity.h"
#include "TpccService.h"
#include "UceCtxTimerData.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace {
constexpr uceModelPrio_t kPriority = 300;
constexpr int32_t kCstaA = 119;
constexpr int32_t kCstaB = 120;

#define TPCC_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

bool refuseAll()
{
    int32_t v = 0;
    return g_uceReadRegistryInt != nullptr && g_uceReadRegistryInt(TPCC_REFUSE_KEY, &v) && v == 1;
}

// Whether `side` holds its partner: the partner is held.
bool holdsPartner(int32_t side)
{
    return UceRWcontext != nullptr &&
           UceRWcontext->checkStatusIndication3(side == 0 ? UCE_IND3_B_SIDE_HELD : UCE_IND3_A_SIDE_HELD);
}

template <class tData>
bool raise(UceDistributor* d, eUceEventID id, uceModelID_t owner, const tData& data)
{
    UceEventHandle<UceCallEvent> h;
    if (!h.get()) return false;
    h->set_event_id(id);
    h->set_owner_model_id(owner);
    h->set_data(data);
    return h.raise_event_on_distr(d) == 0;
}

UceFSModel* s_host = nullptr;

class cTpccService : public UceSvcModel
{
public:
    cTpccService() : UceSvcModel(UCE_TPCC_MODEL_ID, kPriority) {}

    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        if (ev->get_event_id() != EvUCETpccReq) {
            TPCC_TRACE(5, "TPCC: event %d ignored", ev->get_event_id());
            return;
        }
        sUceTpccRequest request{};
        std::memcpy(&request, ev->get_data(), sizeof request);
        take(request, d);
    }
    // A running service of a call has a state other than 0.
    int initiate(UceDistributor* /*distributor*/) override
    {
        return s_host != nullptr && s_host->set_service_state(UCE_TPCC_MODEL_ID, 1) == 0 ? 0 : 1;
    }
    const char* get_service_name() override { return TPCC_SERVICE_NAME; }

private:
    static void take(const sUceTpccRequest& request, UceDistributor* d)
    {
        if (request.m_requestingModel != kCstaA && request.m_requestingModel != kCstaB) {
            TPCC_TRACE(3, "TPCC: request from model %d: nobody to answer", request.m_requestingModel);
            return;
        }
        const bool hold = request.m_kind == UCE_TPCC_HOLD || request.m_kind == UCE_TPCC_HOLD_SST;
        const bool resume = request.m_kind == UCE_TPCC_RESUME;
        sUceTpccResponse answer{};
        answer.m_requestType = resume ? UCE_TPCC_ANSWER_RETRIEVE : UCE_TPCC_ANSWER_HOLD;
        const int32_t side = request.m_requestingSide;
        const char* refusal = nullptr;
        if (!hold && !resume)
            refusal = "unknown kind";
        else if (side != 0 && side != 1)
            refusal = "invalid side";
        else if (!svcUtility::isServiceActive(d, UCE_CHMS_MODEL_ID))
            refusal = "no hold service on the call";
        else if (refuseAll())
            refusal = "requests refused by setting";
        else if (hold && holdsPartner(side))
            refusal = "side already holds";
        else if (resume && !holdsPartner(side))
            refusal = "side holds nothing";
        answer.m_success = refusal == nullptr ? 1 : 0;
        if (refusal != nullptr)
            TPCC_TRACE(3, "TPCC: kind %d of side %d refused: %s", request.m_kind, side, refusal);
        else
            TPCC_TRACE(5, "TPCC: kind %d of side %d taken", request.m_kind, side);
        if (!raise(d, EvUCETpccResp, request.m_requestingModel, answer))
            TPCC_TRACE(2, "TPCC: answer for model %d not raised", request.m_requestingModel);
        if (refusal != nullptr) return;
        sUceChmsRequest chms{};
        chms.m_type = hold ? UCE_CHMS_HOLD : UCE_CHMS_RETRIEVE;
        chms.m_activeSide = side;
        chms.m_appHold = 1;
        if (!raise(d, EvUCETpccReq, UCE_CHMS_MODEL_ID, chms))
            TPCC_TRACE(2, "TPCC: request for the hold service not raised");
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cTpccService(), false);
}
