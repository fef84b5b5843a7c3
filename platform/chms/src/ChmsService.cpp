// The hold service stand-in: keeps the call's hold indications and reports
// holds and retrieves to the CSTA sides (see ChmsService.h).
#include <cstring>

#include "ChmsService.h"
#include "SvcServiceActivity.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace {
constexpr uceModelPrio_t kPriority = 300;
constexpr int32_t kCstaModels[] = {119, 120};

#define CHMS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

uint64_t heldBit(int32_t side) { return side == 0 ? UCE_IND3_A_SIDE_HELD : UCE_IND3_B_SIDE_HELD; }
uint64_t appHoldBit(int32_t side) { return side == 0 ? UCE_IND_A_SIDE_APP_HOLD : UCE_IND_B_SIDE_APP_HOLD; }

UceFSModel* s_host = nullptr;

class cChmsService : public UceSvcModel
{
public:
    cChmsService() : UceSvcModel(UCE_CHMS_MODEL_ID, kPriority) {}

    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = static_cast<UceCallEvent*>(event);
        if (ev->get_event_id() != EvUCETpccReq) {
            CHMS_TRACE(5, "CHMS: event %d ignored", ev->get_event_id());
            return;
        }
        sUceChmsRequest request{};
        std::memcpy(&request, ev->get_data(), sizeof request);
        carryOut(request, d);
    }
    // A running service of a call has a state other than 0.
    int initiate(UceDistributor* /*distributor*/) override
    {
        return s_host != nullptr && s_host->set_service_state(UCE_CHMS_MODEL_ID, 1) == 0 ? 0 : 1;
    }
    const char* get_service_name() override { return CHMS_SERVICE_NAME; }

private:
    static void carryOut(const sUceChmsRequest& request, UceDistributor* d)
    {
        cUceRWCallContext* ctx = UceRWcontext;
        const int32_t side = request.m_activeSide;
        if (ctx == nullptr || (side != 0 && side != 1) ||
            (request.m_type != UCE_CHMS_HOLD && request.m_type != UCE_CHMS_RETRIEVE)) {
            CHMS_TRACE(3, "CHMS: request type %d of side %d not taken", request.m_type, side);
            return;
        }
        const int32_t partner = 1 - side;
        const bool partnerHeld = ctx->checkStatusIndication3(heldBit(partner));
        if (request.m_type == UCE_CHMS_HOLD) {
            if (partnerHeld) {
                CHMS_TRACE(3, "CHMS: side %d holds already", side);
                return;
            }
            ctx->setStatusIndication3(heldBit(partner));
            if (request.m_appHold != 0) ctx->setStatusIndication(appHoldBit(side));
        } else {
            if (!partnerHeld) {
                CHMS_TRACE(3, "CHMS: side %d holds nothing to retrieve", side);
                return;
            }
            ctx->clearStatusIndication3(heldBit(partner));
            ctx->clearStatusIndication(appHoldBit(side));
        }
        CHMS_TRACE(5, "CHMS: side %d %s", side, request.m_type == UCE_CHMS_HOLD ? "holds" : "retrieves");
        report(request.m_type, side, ctx->checkStatusIndication3(heldBit(side)), d);
    }

    static void report(int32_t type, int32_t side, bool held, UceDistributor* d)
    {
        // The event's data area starts cleared: the rest of the record is 0.
        sUceChmsInfo chms{};
        chms.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
        chms.m_activeSide = side;
        chms.m_chmsType = type;
        chms.m_chmsHeld = held ? 1 : 0;
        for (int32_t model : kCstaModels) {
            if (!svcUtility::isServiceActive(d, model)) continue;
            UceEventHandle<UceCallEvent> h;
            if (!h.get()) return;
            h->set_event_id(EvUCECstaInfo);
            h->set_owner_model_id(model);
            h->set_data(chms);
            if (h.raise_event_on_distr(d) != 0) CHMS_TRACE(2, "CHMS: report for model %d not raised", model);
        }
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cChmsService(), false);
}
