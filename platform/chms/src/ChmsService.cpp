// The hold service stand-in: keeps the call's hold indications and reports
// holds and retrieves to the CSTA sides, and a phone's own hold and retrieve
// to the call's services (see ChmsService.h).
#include <cstddef>
#include <cstring>

#include "ChmsService.h"
#include "SvcServiceActivity.h"
#include "UceDistributor.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceHoldServices.h"
#include "UceMediaInfo.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace {
constexpr uceModelPrio_t kPriority = 300;
constexpr int32_t kCstaModels[] = {119, 120};
// The call-management service: CSTA information raised for it is seen by
// every service of the call that watches it (the CSTA sides among them).
constexpr uceModelID_t kCmsModel = 231;
// A side's media information on its way to the other side: A's is the
// outgoing half call's (model 2) event 11, B's the incoming half call's
// (model 1) event 12.
constexpr struct
{
    uceModelID_t owner;
    eUceEventID event;
    int32_t side;
} kSidesMedia[] = {{2, EvUCEMediaInfoA, 0}, {1, EvUCEMediaInfoB, 1}};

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
    // A running service of a call has a state other than 0; it watches both
    // sides' media information for a phone's own hold.
    int initiate(UceDistributor* d) override
    {
        if (s_host == nullptr || s_host->set_service_state(UCE_CHMS_MODEL_ID, 1) != 0) return 1;
        if (d != nullptr)
            for (const auto& m : kSidesMedia) d->register_for_preprocessing(m.owner, m.event, this, false);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        if (d != nullptr)
            for (const auto& m : kSidesMedia) d->deregister_for_preprocessing(m.owner, m.event, this, false);
        return 0;
    }
    // A side's phone's offer: a hold offer holds its partner, a plain offer
    // while it holds its partner (not for an application) retrieves it.
    // Answers and refusals are not offers. The event goes on untouched.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        if (d == nullptr) return 0;
        auto* ev = dynamic_cast<UceCallEvent*>(d->get_current_event());
        if (ev == nullptr) return 0;
        for (const auto& m : kSidesMedia)
            if (m.owner == owner && m.event == event) offered(m.side, *ev, d);
        return 0;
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

    template <class T>
    static T mediaField(const UceCallEvent& ev, size_t messageOffset)
    {
        T v{};
        std::memcpy(&v, ev.get_data() + messageOffset - sizeof(cUceBaseMsg), sizeof v);
        return v;
    }
    // The side's phone sent it: the message being processed is that side's
    // media information with the same purpose and action. An offer a service
    // of the call makes towards a phone (the conference shell moving the
    // phones into its circuit and back) is none.
    static bool fromSidesPhone(int32_t side, int32_t purpose, int32_t action)
    {
        const cUceBaseMsg* msg = UceCurrentMsg;
        if (msg == nullptr || msg->m_messageId != UCE_MSGTYPE_MEDIAINFO || msg->m_callSide != side ||
            UceCurrentMsglen < offsetof(cUceMediaInfo, m_action) + sizeof(int32_t))
            return false;
        const auto* info = reinterpret_cast<const cUceMediaInfo*>(msg);
        return info->m_purpose == purpose && info->m_action == action;
    }
    static void offered(int32_t side, const UceCallEvent& ev, UceDistributor* d)
    {
        cUceRWCallContext* ctx = UceRWcontext;
        if (ctx == nullptr || mediaField<int32_t>(ev, offsetof(cUceMediaInfo, m_action)) != eActionRequest) return;
        const int32_t purpose = mediaField<int32_t>(ev, offsetof(cUceMediaInfo, m_purpose));
        if (!fromSidesPhone(side, purpose, eActionRequest)) return;
        const int32_t partner = 1 - side;
        const bool partnerHeld = ctx->checkStatusIndication3(heldBit(partner));
        int32_t type = 0;
        if (purpose == ePurposeHold && !partnerHeld) {
            ctx->setStatusIndication3(heldBit(partner));
            type = UCE_CHMS_HOLD;
        } else if (purpose == ePurposeDefault && partnerHeld && !ctx->checkStatusIndication(appHoldBit(side))) {
            ctx->clearStatusIndication3(heldBit(partner));
            type = UCE_CHMS_RETRIEVE;
        } else {
            return;
        }
        CHMS_TRACE(5, "CHMS: side %d %s by its own offer", side, type == UCE_CHMS_HOLD ? "holds" : "retrieves");
        UceAbstractModel* cms = nullptr;
        if (s_host == nullptr || s_host->get_service_instance(kCmsModel, cms) != 0) {
            CHMS_TRACE(3, "CHMS: no call-management service loaded: the %s of side %d not reported",
                       type == UCE_CHMS_HOLD ? "hold" : "retrieve", side);
            return;
        }
        raiseReport(kCmsModel, info(type, side, ctx->checkStatusIndication3(heldBit(side))), d);
    }

    static sUceChmsInfo info(int32_t type, int32_t side, bool held)
    {
        // The event's data area starts cleared: the rest of the record is 0.
        sUceChmsInfo chms{};
        chms.m_CstaInfoType = CSTAINFO_TYPE_CHMS;
        chms.m_activeSide = side;
        chms.m_chmsType = type;
        chms.m_chmsHeld = held ? 1 : 0;
        return chms;
    }
    static bool raiseReport(int32_t model, const sUceChmsInfo& chms, UceDistributor* d)
    {
        UceEventHandle<UceCallEvent> h;
        if (!h.get()) return false;
        h->set_event_id(EvUCECstaInfo);
        h->set_owner_model_id(model);
        h->set_data(chms);
        if (h.raise_event_on_distr(d) != 0) CHMS_TRACE(2, "CHMS: report for model %d not raised", model);
        return true;
    }

    static void report(int32_t type, int32_t side, bool held, UceDistributor* d)
    {
        const sUceChmsInfo chms = info(type, side, held);
        for (int32_t model : kCstaModels) {
            if (!svcUtility::isServiceActive(d, model)) continue;
            if (!raiseReport(model, chms, d)) return;
        }
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cChmsService(), false);
}
