// The inbound one-number service (model 196), a stand-in: it holds the
// terminating SETUP of a call to a one-number-service number back, offers
// the call to the CSTA B side and, on the B side's request, sends the SETUP
// on (accept) or re-routes the call to the request's destination (deflect).
// What it sends is listed in README.md.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "../../../services/csta/info/h/CstaOnsInfo.h"
#include "../../../services/csta/core/h/CstaServiceRequests.h"
#include "CstaEnums.h"
#include "OnsEvents.h"
#include "OnsOutbound.h"
#include "SdalSvcData.h"
#include "SvcOnsDevices.h"
#include "SvcUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceLegMsg.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "UceSvcModel.h"
#include "UceTrace.h"
#include "UceCtxTimerData.h"
#include "VytTm.h"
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
constexpr int32_t kActionReoffered = 2;
// The causes of a device leg's release that bring the call back to the desk,
// and the CSTA cause each is reported with.
constexpr int32_t kReleaseBusy = 17;
constexpr int32_t kReleaseNoUserResponding = 18;
constexpr int32_t kReleaseNoAnswer = 19;
constexpr int32_t kCstaCauseBusy = 15;
constexpr int32_t kCstaCauseNoAnswer = 25;
// The mark of a release that the one-number service turns into a re-offer
// (the release's feature word): the CSTA B side reports the device's failure
// and drops the device's binding before the call is offered again.
constexpr uint64_t kReleaseFeatureReoffer = 0x100000000ull;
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
    ONS_DEFLECTED = 4,   // re-routed to a device: its busy or unanswered leg brings the call back to the desk
};

// What the service keeps of a call it offered.
struct sOnsCall
{
    bool m_held = false;  // the terminating SETUP is held back
    int32_t m_heldWord = 0;  // the first word of the held SETUP event, to raise it again as it came
    std::string m_desk;  // the number the call was offered under (the desk)
    bool m_ringing = false;  // the device's ring timer runs
    VytTmTimerId m_ringTimer{};
    bool m_ackOwed = false;  // the released device leg's acknowledgement ends here, not at the associator
    bool m_releaseOwed = false;  // the re-offer's release request ends here, after the CSTA sides saw it
    bool m_deviceAcknowledged = false;  // the device acknowledged the SETUP of the deflect
};

UceFSModel* s_host = nullptr;

// The offered calls, by call.
std::map<std::string, sOnsCall>& onsCalls()
{
    static std::map<std::string, sOnsCall> calls;
    return calls;
}

std::string callKey() { return std::string(reinterpret_cast<const char*>(UceCurrCtxname.contextName), 16); }

sOnsCall* currentCall()
{
    const auto it = onsCalls().find(callKey());
    return it != onsCalls().end() ? &it->second : nullptr;
}

// The ring time of the device a call was deflected to: the subscriber's
// mobile-client ring time when the device is its mobile client; 0 (no timer)
// for any other device, whose own no-answer release brings the call back.
int ringTime(const std::string& desk, const sUceGenericAddressElement& device)
{
    sSvcDn mobile;
    int ms = 0;
    if (device.m_addressType != UCE_ADDRESS_TYPE_E164 || !svcUtility::getOnsMobileWiFiDevice(desk.c_str(), mobile) ||
        std::strncmp(mobile.m_dn, device.m_e164.m_digits, sizeof mobile.m_dn) != 0)
        return 0;
    // The ring times are the subscriber's, kept under its desk number.
    sSvcDn ons;
    std::snprintf(ons.m_dn, sizeof ons.m_dn, "%.*s", static_cast<int>(sizeof ons.m_dn - 1), desk.c_str());
    if (!svcUtility::getOnsWiFiTimer(ons, ms))
        return 0;
    return ms > 0 ? ms : 0;
}

void startRingTimer(sOnsCall& call, int ms)
{
    sUceTimerUserData data{};
    data.modelId = static_cast<int16_t>(kOnsInbound);
    data.eventId = EvUCEOnsRingTimer;
    std::memcpy(data.contextName, UceCurrCtxname.contextName, sizeof data.contextName);
    VytTmTimerId* id = nullptr;
    if (VytTmCreateTimer(&id, My_alias_with_backup, 0, ms, 0, &data) != 0 || id == nullptr)
    {
        ONS_TRACE(2, "ONS: the device's ring timer could not be started");
        std::free(id);
        return;
    }
    call.m_ringTimer = *id;
    call.m_ringing = true;
    std::free(id);
}

void stopRingTimer(sOnsCall& call)
{
    if (!call.m_ringing)
        return;
    call.m_ringing = false;
    if (VytTmCancelTimer(&call.m_ringTimer) != 0)
        ONS_TRACE(3, "ONS: the device's ring timer could not be stopped");
}

// The cause of the device leg's release (the RELEASE being handled, else the
// one the outgoing half call stored); 0 when none is known.
int32_t deviceReleaseCause()
{
    const cUceRelease* rel = nullptr;
    if (UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE &&
        UceCurrentMsglen >= offsetof(cUceRelease, m_causeValue) + sizeof(int32_t))
        rel = reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
    cUceRelease* buffered = nullptr;
    if (rel == nullptr && UceRWcontext != nullptr && UceRWcontext->getBufferedReleaseMsg(buffered) == 0)
        rel = buffered;
    if (rel == nullptr || (rel->m_existingMsgParameters & UCE_MSGPARAM_CAUSE_VALUE) == 0)
        return 0;
    return rel->m_causeValue;
}

bool isRequestDeflect(int32_t request)
{
    return request == CSTA_REQ_DEFLECT || request == CSTA_REQ_DEFLECT_NO_REOFFER ||
           request == CSTA_REQ_DEFLECT_AUTO_ANSWER || request == kRequestToDestination;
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
        if (sOnsCall* call = currentCall())
        {
            stopRingTimer(*call);
            onsCalls().erase(callKey());
        }
        if (d != nullptr)
        {
            d->deregister_for_preprocessing(kOts, EvUCESetupCommon, this, false);
            watchDevice(d, false);
        }
        return 0;
    }
    const char* get_service_name() override { return "ONSB"; }
    // Not started from a subscriber's service list: the CSTA master starts
    // it with every CSTA B side, the only side that answers its offer.
    int get_svc_start_side() override { return 0; }

    // 1 holds the terminating SETUP of a one-number-service number back.
    int handle_preprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        if (owner == kAs && (event == EvUCEReleaseReqB || event == EvUCEReleaseAckB || event == EvUCEReleaseReqS))
            return deviceLegEvent(event, d);
        if (owner == kOts && event == EvUCESetupAck)
        {
            // Seen only: the half call takes the device's SETUPACK as ever.
            if (sOnsCall* call = currentCall())
                call->m_deviceAcknowledged = true;
            return 0;
        }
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
        sOnsCall& call = onsCalls()[callKey()];
        call.m_held = true;
        call.m_heldWord = word;
        call.m_desk = called;
        s_host->set_service_state(kOnsInbound, ONS_OFFERED);
        ONS_TRACE(4, "ONS: call to %s offered, SETUP held", called);
        return 1;
    }

    // The B side's requests (CSTA information kind 5).
    void process(UceEvent* event, UceDistributor* d) override
    {
        if (event != nullptr && d != nullptr && event->get_event_id() == EvUCEOnsRingTimer)
        {
            ringTimeOver(d);
            return;
        }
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

    void handle_postprocess(uceModelID_t owner, eUceEventID event, UceDistributor* d) override
    {
        // The device answered: the call stays there.
        if (owner != kAs || event != EvUCEAnswer || s_host == nullptr ||
            s_host->get_service_state(kOnsInbound) != ONS_DEFLECTED)
            return;
        if (sOnsCall* call = currentCall())
            stopRingTimer(*call);
        s_host->set_service_state(kOnsInbound, ONS_PASSING);
        ONS_TRACE(4, "ONS: the device answered");
        if (d != nullptr)
            watchDevice(d, false);
    }

private:
    // While a call rings at a device: its leg's release and acknowledgement
    // (to the associator) and its answer.
    void watchDevice(UceDistributor* d, bool add)
    {
        if (add)
        {
            d->register_for_preprocessing(kAs, EvUCEReleaseReqB, this, false);
            d->register_for_preprocessing(kAs, EvUCEReleaseAckB, this, false);
            d->register_for_preprocessing(kAs, EvUCEReleaseReqS, this, false);
            d->register_for_preprocessing(kOts, EvUCESetupAck, this, false);
            d->register_for_postprocessing(kAs, EvUCEAnswer, this, false);
        }
        else
        {
            d->deregister_for_preprocessing(kAs, EvUCEReleaseReqB, this, false);
            d->deregister_for_preprocessing(kAs, EvUCEReleaseAckB, this, false);
            d->deregister_for_preprocessing(kAs, EvUCEReleaseReqS, this, false);
            d->deregister_for_preprocessing(kOts, EvUCESetupAck, this, false);
            d->deregister_for_postprocessing(kAs, EvUCEAnswer, this, false);
        }
    }

    // The device leg's release reaches the associator. A busy or unanswered
    // device brings the call back to the desk before the associator would
    // end it: the leg is acknowledged (through the outgoing half call, or by
    // the service when the half call went idle before the device ever
    // acknowledged its SETUP) and the call is offered again. Any other
    // release ends the call as it says.
    int deviceLegEvent(eUceEventID event, UceDistributor* d)
    {
        sOnsCall* call = currentCall();
        if (call == nullptr || d == nullptr || s_host == nullptr)
            return 0;
        if (event == EvUCEReleaseAckB)
        {
            if (!call->m_ackOwed)
                return 0;
            call->m_ackOwed = false;
            ONS_TRACE(4, "ONS: the device leg is released");
            return 1;
        }
        if (event == EvUCEReleaseReqS)
        {
            if (!call->m_releaseOwed)
                return 0;
            call->m_releaseOwed = false;
            if (!call->m_ackOwed)
                watchDevice(d, false);
            return 1;
        }
        if (s_host->get_service_state(kOnsInbound) != ONS_DEFLECTED)
            return 0;
        const int32_t cause = deviceReleaseCause();
        if (cause != kReleaseBusy && cause != kReleaseNoUserResponding && cause != kReleaseNoAnswer)
        {
            ONS_TRACE(4, "ONS: the device released the call (cause %d); the call ends", cause);
            stopRingTimer(*call);
            s_host->set_service_state(kOnsInbound, ONS_PASSING);
            return 0;
        }
        stopRingTimer(*call);
        if (UceRWcontext != nullptr && UceRWcontext->getOTSstate() != 0)
        {
            // The outgoing half call waits for the associator's word to
            // acknowledge the device's RELEASE; that acknowledgement ends here.
            call->m_ackOwed = true;
            if (!Ons::raiseEvent(d, EvUCEReleaseB, kOts, nullptr, 0))
            {
                call->m_ackOwed = false;
                ONS_TRACE(2, "ONS: the device's release could not be acknowledged; the call ends");
                s_host->set_service_state(kOnsInbound, ONS_PASSING);
                return 0;
            }
        }
        else if (!call->m_deviceAcknowledged && !acknowledgeUnansweredDeviceLeg())
        {
            ONS_TRACE(2, "ONS: the device's release could not be acknowledged; the call ends");
            s_host->set_service_state(kOnsInbound, ONS_PASSING);
            return 0;
        }
        reoffer(d, *call, cause, cause == kReleaseBusy ? kCstaCauseBusy : kCstaCauseNoAnswer);
        return 1;
    }

    // A device that refuses before it acknowledged its SETUP (a RELEASE with
    // the busy release reason) leaves the outgoing half call idle at once,
    // without a RELEASEACK: the device's leg would wait for one for ever.
    // The service sends it to the leg the RELEASE came from (the half call
    // took the leg's context and manager from it), as the half call would
    // have. False when the send failed.
    static bool acknowledgeUnansweredDeviceLeg()
    {
        if (UceRWcontext == nullptr)
            return false;
        cUceReleaseAck ack;
        uceFillLegHeader(ack, UCE_MSGTYPE_RELEASEACK, 1, UceRWcontext->getBSideCallInfo());
        ack.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
        ack.m_smType = UceRWcontext->getLegSignalingManagerType(1);
        ack.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE | UCE_MSGPARAM_RELEASE_REASON;
        ack.m_pduLength = 0;
        ack.m_processedBy = 0;
        if (uceSendToLeg(1, &ack, cUceReleaseAck::kFixedLength, "UceReleaseAck", "ons", 3) != 0)
            return false;
        ONS_TRACE(4, "ONS: the release of the device that never acknowledged its SETUP is acknowledged");
        return true;
    }

    // The device did not answer within its ring time: its leg is released
    // (the outgoing half call sends the RELEASE; the acknowledgement ends
    // here) and the call is offered again at the desk.
    void ringTimeOver(UceDistributor* d)
    {
        sOnsCall* call = currentCall();
        if (call == nullptr || !call->m_ringing || s_host == nullptr ||
            s_host->get_service_state(kOnsInbound) != ONS_DEFLECTED)
            return;
        call->m_ringing = false;
        ONS_TRACE(4, "ONS: the device did not answer within its ring time");
        call->m_ackOwed = true;
        if (!Ons::raiseEvent(d, EvUCEReleaseA, kOts, nullptr, 0))
        {
            call->m_ackOwed = false;
            ONS_TRACE(2, "ONS: the device's leg could not be released; the call stays there");
            return;
        }
        reoffer(d, *call, kReleaseNoAnswer, kCstaCauseNoAnswer);
    }

    // First a release request marked as a re-offer (with the device's
    // release cause) for the CSTA sides, which report the device's failure
    // and drop its binding; it ends here, before the associator. Then CSTA
    // information kind 2, action "re-offered", reported by the desk: the B
    // side offers the call again and decides as for the first offer. The
    // SETUP's called party is the desk again.
    void reoffer(UceDistributor* d, sOnsCall& call, int32_t releaseCause, int32_t cstaCause)
    {
        static cUceRelease rel;
        rel = cUceRelease();
        rel.m_existingMsgParameters |= UCE_MSGPARAM_CAUSE_VALUE | UCE_MSGPARAM_RELEASE_REASON;
        rel.m_causeValue = releaseCause;
        rel.m_internalReleaseReason = UCE_RELEASE_REASON_NONE;
        rel.m_existingMsgParametersExt3 |= kReleaseFeatureReoffer;
        call.m_releaseOwed = UceRWcontext != nullptr &&
                             UceRWcontext->setBufferedReleaseMsg(reinterpret_cast<const cUceBaseMsg*>(&rel)) == 0 &&
                             Ons::raiseEvent(d, EvUCEReleaseReqS, kAs, nullptr, 0);
        if (!call.m_releaseOwed)
        {
            ONS_TRACE(2, "ONS: the device's failure could not be reported to the CSTA sides");
            if (!call.m_ackOwed)
                watchDevice(d, false);
        }
        cUceSetup* setup = nullptr;
        if (UceRWcontext != nullptr && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr)
            setup->m_calledParty.setE164Address(call.m_desk.c_str());
        call.m_held = false;
        s_host->set_service_state(kOnsInbound, ONS_OFFERED);
        if (!report(d, kActionReoffered, call.m_desk.c_str(), cstaCause))
            ONS_TRACE(2, "ONS: the re-offer at %s could not be raised", call.m_desk.c_str());
        else
            ONS_TRACE(4, "ONS: call re-offered at %s (cause %d)", call.m_desk.c_str(), cstaCause);
    }

    // CSTA information kind 2, action "offered", reported by the called number.
    static bool offer(UceDistributor* d, const char* called) { return report(d, kActionOffered, called, 0); }

    // CSTA information kind 2 of `action` for the B side, reported by `device`.
    static bool report(UceDistributor* d, int32_t action, const char* device, int32_t cause)
    {
        sCstaInfoData info;
        std::memset(static_cast<void*>(&info), 0, sizeof info);
        info.m_CstaInfoType = CSTAINFO_TYPE_ONS;
        info.m_side = 1;
        sCstaOnsInfoData ons;
        std::memset(static_cast<void*>(&ons), 0, sizeof ons);
        ons.m_onsAction = action;
        ons.m_onsCause = cause;
        ons.m_reportingDevice.setDn(device);
        static_assert(sizeof ons <= sizeof info.m_data);
        std::memcpy(info.m_data, static_cast<const void*>(&ons), sizeof ons);
        return Ons::raiseEvent(d, EvUCECstaInfo, kCstaB, &info, sizeof info);
    }

    // The held SETUP goes on to the called number as it came.
    static void accept(UceDistributor* d)
    {
        sOnsCall* call = currentCall();
        s_host->set_service_state(kOnsInbound, ONS_PASSING);
        if (call != nullptr && !call->m_held)
        {
            // A re-offered call: the SETUP went out once already; the
            // associator sends a new one to the desk.
            if (!Ons::raiseEvent(d, EvUceTranslateDigits, kAs, nullptr, 0))
                ONS_TRACE(2, "ONS: the re-offered call could not be sent to the desk");
            else
                ONS_TRACE(4, "ONS: re-offered call accepted, sent to the desk");
            return;
        }
        const int32_t word = call != nullptr ? call->m_heldWord : 0;
        if (call != nullptr)
            call->m_held = false;
        if (!Ons::raiseEvent(d, EvUCESetupCommon, kOts, &word, sizeof word))
            ONS_TRACE(2, "ONS: the accepted SETUP could not be raised");
        else
            ONS_TRACE(4, "ONS: call accepted, SETUP sent on");
    }

    // The call goes to the request's destination: the SETUP's called party
    // is rewritten and the associator translates it again.
    void deflect(UceDistributor* d, const sCstaOnsRequestData& request)
    {
        cUceSetup* setup = nullptr;
        if (request.m_destination.m_addressType == 0 || UceRWcontext == nullptr ||
            UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
        {
            ONS_TRACE(2, "ONS: deflect %d without a destination or SETUP; the call stays offered", request.m_request);
            return;
        }
        setup->m_calledParty = request.m_destination;
        sOnsCall* call = currentCall();
        if (call != nullptr)
            call->m_held = false;
        s_host->set_service_state(kOnsInbound, ONS_PASSING);
        if (!Ons::raiseEvent(d, EvUceTranslateDigits, kAs, nullptr, 0))
        {
            ONS_TRACE(2, "ONS: the re-route could not be raised");
            return;
        }
        ONS_TRACE(4, "ONS: call deflected (request %d), called party translated again", request.m_request);
        // A deflect that may not come back to the desk (the "no re-offer"
        // kinds and the side's plain destination) is left to the device.
        if (call == nullptr || request.m_request == CSTA_REQ_DEFLECT_NO_REOFFER ||
            request.m_request == kRequestToDestination)
            return;
        s_host->set_service_state(kOnsInbound, ONS_DEFLECTED);
        call->m_deviceAcknowledged = false;
        watchDevice(d, true);
        if (const int ms = ringTime(call->m_desk, request.m_destination); ms > 0)
            startRingTimer(*call, ms);
    }
};
}  // namespace

extern "C" void InitUCEService(UceFSModel* host)
{
    s_host = host;
    host->register_service(new cOnsInbound(), false);
    Ons::registerOutbound(host);
}
