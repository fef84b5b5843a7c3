// The inbound one-number service (model 196), a stand-in: it holds the
// terminating SETUP of a call to a one-number-service number back, offers
// the call to the CSTA B side and, on the B side's request, sends the SETUP
// on (accept) or re-routes the call to the request's destination (deflect).
// What it sends is listed in README.md.
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "../../../services/csta/h/CstaOnsInfo.h"
#include "../../../services/csta/h/CstaServiceRequests.h"
#include "CstaEnums.h"
#include "SdalSvcData.h"
#include "SvcUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr uceModelID_t kOnsInbound = 196;
// After the CSTA sides (365): the B side takes the SETUP's parties first.
constexpr uceModelPrio_t kPriority = 300;
constexpr uceModelID_t kOts = 2;
constexpr uceModelID_t kAs = 3;
constexpr uceModelID_t kCstaB = 120;
constexpr int32_t kActionOffered = 1;
// The deflect that goes to the side's destination rather than to its
// one-number device.
constexpr int32_t kRequestToDestination = 44;
// The accept the B side makes for the application when the offer's time
// runs out.
constexpr int32_t kRequestAcceptOnTimeout = 24;
// The read of a request stays inside the event's data area.
static_assert(offsetof(sCstaInfoData, m_data) + sizeof(sCstaOnsRequestData) <= UCE_EVENT_DATA_SIZE);
static_assert(sizeof(sCstaInfoData) <= UCE_EVENT_DATA_SIZE);

#define ONS_TRACE(level, ...) UCE_TRACE(UCE_TRC_OTHER, level, __VA_ARGS__)

// The service's phase of a call, kept as its service state.
enum eOnsPhase : int16_t
{
    ONS_WAIT_SETUP = 1,  // started; the terminating SETUP has not come
    ONS_OFFERED = 2,     // the SETUP is held; the B side decides
    ONS_PASSING = 3,     // the SETUP went on or the call was re-routed
};

UceFSModel* s_host = nullptr;

// The first word of each held SETUP event, by call, to raise it again as it came.
std::map<std::string, int32_t>& heldSetups()
{
    static std::map<std::string, int32_t> held;
    return held;
}

std::string callKey() { return std::string(reinterpret_cast<const char*>(UceCurrCtxname.contextName), 16); }

bool isRequestDeflect(int32_t request)
{
    return request == CSTA_REQ_DEFLECT || request == CSTA_REQ_DEFLECT_NO_REOFFER ||
           request == CSTA_REQ_DEFLECT_AUTO_ANSWER || request == kRequestToDestination;
}

bool raise(UceDistributor* d, eUceEventID event, uceModelID_t owner, const void* data, size_t size)
{
    UceEventHandle<UceCallEvent> h;
    if (!h.get())
        return false;
    h->set_event_id(event);
    h->set_owner_model_id(owner);
    if (size > 0)
        std::memcpy(h->get_data(), data, size);
    return h.raise_event_on_distr(d) == 0;
}

class cOnsInbound : public UceSvcModel
{
public:
    cOnsInbound() : UceSvcModel(kOnsInbound, kPriority) {}

    int initiate(UceDistributor* d) override
    {
        if (s_host == nullptr || d == nullptr || s_host->set_service_state(kOnsInbound, ONS_WAIT_SETUP) != 0)
            return 1;
        d->register_for_preprocessing(kOts, EvUCESetupCommon, this, false);
        return 0;
    }
    int terminate(UceDistributor* d) override
    {
        heldSetups().erase(callKey());
        if (d != nullptr)
            d->deregister_for_preprocessing(kOts, EvUCESetupCommon, this, false);
        return 0;
    }
    const char* get_service_name() override { return "ONSB"; }
    // Not started from a subscriber's service list: the CSTA master starts
    // it with every CSTA B side, the only side that answers its offer.
    int get_svc_start_side() override { return 0; }

    // 1 holds the terminating SETUP of a one-number-service number back.
    int handle_preprocess(uceModelID_t, eUceEventID event, UceDistributor* d) override
    {
        if (event != EvUCESetupCommon || d == nullptr || s_host == nullptr ||
            s_host->get_service_state(kOnsInbound) != ONS_WAIT_SETUP)
            return 0;
        auto* ev = dynamic_cast<UceCallEvent*>(d->get_current_event());
        cUceSetup* setup = nullptr;
        if (ev == nullptr || UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 ||
            setup == nullptr)
            return 0;
        char called[64] = {};
        if (s_host->get_service_state(kCstaB) <= 0 ||
            !svcUtility::get10DigitCalledPartyNumber(setup, called, sizeof called) ||
            !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(called, kOnsInbound, 0))
        {
            // Not a one-number-service number: the call goes on untouched.
            s_host->set_service_state(kOnsInbound, ONS_PASSING);
            return 0;
        }
        int32_t word = 0;
        std::memcpy(&word, ev->get_data(), sizeof word);
        if (!offer(d, called))
        {
            ONS_TRACE(2, "ONS: the offer of %s could not be raised; the SETUP goes on", called);
            s_host->set_service_state(kOnsInbound, ONS_PASSING);
            return 0;
        }
        heldSetups()[callKey()] = word;
        s_host->set_service_state(kOnsInbound, ONS_OFFERED);
        ONS_TRACE(4, "ONS: call to %s offered, SETUP held", called);
        return 1;
    }

    // The B side's requests (CSTA information kind 5).
    void process(UceEvent* event, UceDistributor* d) override
    {
        auto* ev = dynamic_cast<UceCallEvent*>(event);
        if (ev == nullptr || d == nullptr || ev->get_event_id() != EvUCECstaInfo)
        {
            ONS_TRACE(4, "ONS: event %d ignored", event != nullptr ? event->get_event_id() : -1);
            return;
        }
        int32_t kind = 0;
        std::memcpy(&kind, ev->get_data() + offsetof(sCstaInfoData, m_CstaInfoType), sizeof kind);
        if (kind != CSTAINFO_TYPE_ONS_REQUEST)
        {
            ONS_TRACE(4, "ONS: CSTA information kind %d ignored", kind);
            return;
        }
        sCstaOnsRequestData request;
        std::memcpy(static_cast<void*>(&request), ev->get_data() + offsetof(sCstaInfoData, m_data), sizeof request);
        if (s_host->get_service_state(kOnsInbound) != ONS_OFFERED)
        {
            ONS_TRACE(3, "ONS: request %d without a held call, ignored", request.m_request);
            return;
        }
        if (request.m_request == CSTA_REQ_ACCEPTCALL || request.m_request == CSTA_REQ_ACCEPTCALL_NO_REOFFER ||
            request.m_request == kRequestAcceptOnTimeout)
            accept(d);
        else if (isRequestDeflect(request.m_request))
            deflect(d, request);
        else
            ONS_TRACE(3, "ONS: request %d not served, the call stays offered", request.m_request);
    }

private:
    // CSTA information kind 2, action "offered", reported by the called number.
    static bool offer(UceDistributor* d, const char* called)
    {
        sCstaInfoData info;
        std::memset(static_cast<void*>(&info), 0, sizeof info);
        info.m_CstaInfoType = CSTAINFO_TYPE_ONS;
        info.m_side = 1;
        sCstaOnsInfoData ons;
        std::memset(static_cast<void*>(&ons), 0, sizeof ons);
        ons.m_onsAction = kActionOffered;
        ons.m_reportingDevice.setDn(called);
        static_assert(sizeof ons <= sizeof info.m_data);
        std::memcpy(info.m_data, static_cast<const void*>(&ons), sizeof ons);
        return raise(d, EvUCECstaInfo, kCstaB, &info, sizeof info);
    }

    // The held SETUP goes on to the called number as it came.
    static void accept(UceDistributor* d)
    {
        const auto held = heldSetups().find(callKey());
        const int32_t word = held != heldSetups().end() ? held->second : 0;
        heldSetups().erase(callKey());
        s_host->set_service_state(kOnsInbound, ONS_PASSING);
        if (!raise(d, EvUCESetupCommon, kOts, &word, sizeof word))
            ONS_TRACE(2, "ONS: the accepted SETUP could not be raised");
        else
            ONS_TRACE(4, "ONS: call accepted, SETUP sent on");
    }

    // The call goes to the request's destination: the SETUP's called party
    // is rewritten and the associator translates it again.
    static void deflect(UceDistributor* d, const sCstaOnsRequestData& request)
    {
        cUceSetup* setup = nullptr;
        if (request.m_destination.m_addressType == 0 || UceRWcontext == nullptr ||
            UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
        {
            ONS_TRACE(2, "ONS: deflect %d without a destination or SETUP; the call stays offered", request.m_request);
            return;
        }
        setup->m_calledParty = request.m_destination;
        heldSetups().erase(callKey());
        s_host->set_service_state(kOnsInbound, ONS_PASSING);
        if (!raise(d, EvUceTranslateDigits, kAs, nullptr, 0))
            ONS_TRACE(2, "ONS: the re-route could not be raised");
        else
            ONS_TRACE(4, "ONS: call deflected (request %d), called party translated again", request.m_request);
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cOnsInbound(), false);
}
