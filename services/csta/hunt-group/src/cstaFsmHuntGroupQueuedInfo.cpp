// HuntGroupQueued (25), B side: the hunt group's decisions about the queued
// call (dequeue, dequeue outside the group, overflow, manual night service,
// dequeue to parallel-ringing agents).
#include <cstring>
#include <memory>
#include <string>

#include "cstaHuntGroupRoutingCommon.h"
#include "CstaCallData.h"
#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHuntGroupQueuedInfo.h"
#include "CstaInfo.h"
#include "CstaMessageAccess.h"
#include "CstaMlhg.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaServiceRequests.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcUtility.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceSetup.h"
#include "SsalOneNumberSvc.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmHuntGroupQueuedInfo";
constexpr const char* kQiH = "CstaBHuntGroupQueuedCstaInfo";
constexpr int32_t kQiCauseRedirected = 28;
constexpr int32_t kQiCauseHuntGroupDiverted = 17;
// Serves both as the cause of the DIVERTED event and as m_forwardType in qiOverflow, just as 17
// does for the holding state.
constexpr int32_t kQiCauseOverflow = 31;
constexpr int32_t kQiDeviceTypeStation = 3;
constexpr int32_t kQiRedirectReason = 15;
constexpr int32_t kQiReqOnsNoReOffer = 34;
constexpr int32_t kQiHuntGroupService = 111;
constexpr uceModelID_t kQiOutgoingHalfCall = 2;
constexpr uceModelID_t kQiAssociator = 3;
constexpr uint64_t kQiInd3CfProgressNeeded = 0x100;
constexpr uint32_t kQiSuppressDeflect = 0x8000000;  // the event offers no deflect
// The no-reoffer mark in the common context decides between these two requests: 33 when it is set,
// 25 when it is clear or there is no common context.
constexpr int32_t kQiReqDeflectNonMlhg = 25;
constexpr int32_t kQiReqDeflectNonMlhgNoReOffer = 33;
constexpr uint64_t kQiInd2RenegotiateSdpOnAnswer = 0x80000000ull;

std::string qiDn(const sCstaaPcSpecificData& side, int32_t role) { return huntrouting::dnOf(side, role); }

// The buffer starts zeroed, so a role without a device address reads as an empty string if nothing
// is written into it.
std::string qiOnd(const sCstaaPcSpecificData& side, int32_t role)
{
    char text[130] = {};
    side.m_device[role].OND.getDnUri(text, sizeof text);
    return text;
}

// An empty number is never a pilot, and the lookup is not asked about it. Callers can therefore
// pass the text of an unset device directly.
bool qiIsPilot(const std::string& text) { return !text.empty() && svcUtility::CheckForMLHGPilot(text.c_str()); }

void qiSetFlags(sCstaaPcSpecificData& side, uint64_t set)
{
    side.m_flags |= set;
    CstaPrintContextFlags();
}

// Stores the cause and makes the B party the active device before the event is built, so a caller
// that means to change the B party must do so after this call. An eventInfo of 0 adds nothing to
// the event, and a failed send is only traced.
void qiDiverted(sCstaaPcSpecificData& side, int32_t cause, int32_t state, uint32_t eventInfo = 0)
{
    side.m_currentCstaCause = cause;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtDiverted event(1, side.m_localSide);
    if (eventInfo != 0)
        event.setEventInfo(eventInfo);
    if (!event.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: DIVERTED not sent.", kQiH);
}

// The called one-number-device address of the buffered SETUP, when there is
// one, and an associated device of side B that is a one-number device.
void qiClearOndOfBSide(cUceSetup* setup)
{
    if (setup)
        clearCalledOndAddress(setup);
    // A nonzero result from getAssociatedDevice means that a device was found, the reverse of
    // getBufferedOutgoingSetupMsg in the handlers below, where nonzero means no SETUP. An
    // associated device of another kind is left in place.
    sAssociatedDevice device;
    device.init();
    if (UceRWcontext->getAssociatedDevice(device, 1) != 0 && device.isOnd())
        CstaClearUCEAssociatedDevice(1);
}

// The remote address's OND as a deflect destination, with the home-DN mark.
sUceGenericAddressElement qiOndAddress(const sCstaCldDn& remote, bool& homeDn)
{
    sUceGenericAddressElement address;
    address.init();
    const std::string ondText(remote.getOndDn());
    address.set(ondText);
    homeDn = CstaIsOndHomeDn(std::string(remote.getDest()).c_str(), ondText.c_str());
    if (homeDn && address.m_addressType == UCE_ADDRESS_TYPE_E164)
        address.m_e164.m_addressType = 1;
    return address;
}

// The translated OND leads back to the ONS itself (and is not the B
// party's own OND): the remote address becomes the OND alone.
void qiDeflectBackToOns(sCstaaPcSpecificData& side, sUceDisplayInfo& display)
{
    sCstaCldDn& remote = side.m_remoteAddr;
    const std::string number(display.m_number.m_numInfo.m_number.getDn());
    // Suppose the remote destination is 1000 and the device translates to 1000. Unless the B
    // party's own device is also 1000, the call would return to the user's number, so the rewrite
    // below applies. A translated number different from the destination ends the function here.
    if (!huntrouting::same(number, std::string(remote.getDest()), huntrouting::kCompared) ||
        huntrouting::same(number, qiOnd(side, CSTA_B_PARTY), huntrouting::kCompared))
        return;
    remote.moveOndToDest();
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: remoteAddr.moveOndToDest: isOnsOnd = %d getDest=%s ond.getDnUri=%s", kQiH,
               remote.isOnsOnd, std::string(remote.getDest()).c_str(), std::string(remote.getOnd(false)).c_str());
    // The translated number is emptied after the move, so later users of the display no longer see
    // the user's number. The B side's associated device goes with it, since it belonged to that
    // translation.
    display.m_number.m_numInfo.m_number.setDn("");
    CstaClearUCEAssociatedDevice(1);
}

// What a deflect to the remote address's one-number device may change before
// it is refused, kept so that a refused deflect leaves the queued call as it
// was: the per-call CSTA record, the buffered SETUP, the context's marks, the
// B side's associated device and a binding of the device that did not exist.
class cQiOndDeflectUndo
{
public:
    // Must be constructed before the first change, because everything is saved here. It needs
    // svc_data and the call context to be present, while a missing SETUP is allowed and simply not
    // saved. There is no automatic rollback: without a call to restore, the copies are just
    // discarded.
    explicit cQiOndDeflectUndo(cUceSetup* setup)
        : m_record(std::make_unique<sCstaPcSpecificData>(*svc_data)), m_setup(setup),
          m_setupCopy(setup ? std::make_unique<cUceSetup>(*setup) : nullptr),
          m_ind2(UceRWcontext->checkStatusIndication2(kQiInd2RenegotiateSdpOnAnswer)),
          m_cfProgress(UceRWcontext->checkStatusIndication3(kQiInd3CfProgressNeeded)),
          m_ondBSide(UceRWcontext->checkStatusIndication3(UCE_IND3_OND_B_SIDE))
    {
        m_device.init();
        // Both calls have to confirm the device. If either does not, restore clears the
        // association instead of writing m_device back.
        m_hadDevice = UceRWcontext->getAssociatedDevice(m_device, 1) != 0 && UceRWcontext->hasAssociatedDevice(1);
    }
    // The display's device as the binding key; remembered when still unbound.
    void watchBinding(const sUceDisplayInfo& display)
    {
        sOndGenericAddressElement ond{};
        CstaGetOndDeviceFromUceDisplay(&display, ond);
        char key[129] = {};
        ond.getFQNorURI(key, sizeof key);
        SSAL::sOneNumberSvc entry;
        std::memcpy(entry.m_ond, key, std::min(std::strlen(key), sizeof entry.m_ond - 1));
        if (key[0] != '\0' && SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
            m_unboundKey = key;
    }
    void restore(const char* handler)
    {
        // The table is read again because the deflect may have failed before it created the
        // binding. Only a key that was unbound earlier and is bound now gets removed, using the
        // number found in the entry.
        if (!m_unboundKey.empty())
        {
            SSAL::sOneNumberSvc entry;
            std::memcpy(entry.m_ond, m_unboundKey.data(), std::min(m_unboundKey.size(), sizeof entry.m_ond - 1));
            if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK)
            {
                cMsgPubDn ons;
                ons.setDn(entry.m_ons);
                CstaRemoveOndOnsEntryFromSSAL(m_unboundKey.c_str(), ons, m_unboundKey.c_str());
            }
        }
        // The saved bytes are copied back into the existing record, so pointers and references to
        // it remain usable. The whole record returns to its earlier contents, and a field that
        // should survive must be carried across by the caller.
        std::memcpy(static_cast<void*>(svc_data), m_record.get(), sizeof *svc_data);
        if (m_setup)
            std::memcpy(static_cast<void*>(m_setup), m_setupCopy.get(), sizeof *m_setup);
        mark2(kQiInd2RenegotiateSdpOnAnswer, m_ind2);
        mark3(kQiInd3CfProgressNeeded, m_cfProgress);
        mark3(UCE_IND3_OND_B_SIDE, m_ondBSide);
        // If there was no device at the start, one that the deflect attached in the meantime is
        // removed here.
        if (m_hadDevice)
            UceRWcontext->setAssociatedDevice(m_device, 1);
        else
            CstaClearUCEAssociatedDevice(1);
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: deflect refused, the queued call's data put back.", handler);
    }

private:
    // The second and third indicator words have separate set and clear calls, hence one helper for
    // each. Both put a bit into the saved state, whether the deflect had switched it on or off.
    static void mark2(uint64_t bit, bool on)
    {
        if (on)
            UceRWcontext->setStatusIndication2(bit);
        else
            UceRWcontext->clearStatusIndication2(bit);
    }
    static void mark3(uint64_t bit, bool on)
    {
        if (on)
            UceRWcontext->setStatusIndication3(bit);
        else
            UceRWcontext->clearStatusIndication3(bit);
    }
    std::unique_ptr<sCstaPcSpecificData> m_record;
    cUceSetup* m_setup;
    std::unique_ptr<cUceSetup> m_setupCopy;
    bool m_ind2;
    bool m_cfProgress;
    bool m_ondBSide;
    sAssociatedDevice m_device;
    bool m_hadDevice = false;
    std::string m_unboundKey;
};

// The hunt group sends the queued call to the one-number device the remote
// address holds: the user's number becomes the new destination, the device
// is translated (the deflect back to the user's number when it leads there)
// and the deflect is handed to the one-number service. The side's services
// other than the one-number service's and the plug-in's are stopped once the
// deflect is on its way. False when refused: traced, everything it changed
// put back and the services left running. `displayNumber` is the translated
// number as the deflect left it.
bool qiDeflectToRemoteOnd(sCstaaPcSpecificData& side, cUceSetup* setup, UceDistributor* d, const char* handler,
                          std::string& displayNumber)
{
    // Created ahead of the indicator change on the next line, so that the saved value of the mark
    // is the one from before the deflect.
    cQiOndDeflectUndo undo(setup);
    UceRWcontext->setStatusIndication3(kQiInd3CfProgressNeeded);
    sCstaCldDn& remote = side.m_remoteAddr;
    cMsgSubDn destination{};
    // The user's number is read before qiDeflectBackToOns runs, as that step may replace the
    // destination of the remote address with the device.
    destination.setDn(remote.getDest());
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, destination, nullptr, nullptr);
    bool homeDn = false;
    sUceGenericAddressElement address = qiOndAddress(remote, homeDn);
    sUceDisplayInfo display;
    display.init();
    XLA::XlaTransReplyMsg reply;
    bool unregistered = false;
    (void)CstaTranslateDeflectDest(address, display, unregistered, reply);
    qiDeflectBackToOns(side, display);
    // The key comes from the display as qiDeflectBackToOns left it, the same display that is
    // handed to the deflect.
    undo.watchBinding(display);
    const bool noReOffer = g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_no_ReOffer;
    if (!CstaProcessDeflectWithOnd(d, display, noReOffer ? kQiReqDeflectNonMlhgNoReOffer : kQiReqDeflectNonMlhg, reply,
                                   homeDn, true))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Deflect call with OND failed.", handler);
        // A request the refusal answered stays answered.
        const int32_t request = side.m_request;
        undo.restore(handler);
        side.m_request = request;
        return false;
    }
    static constexpr uceModelID_t kKept[] = {CSTA_ONS_INBOUND_MODEL_ID, CSTA_MASTER_MODEL_ID, CSTA_B_MODEL_ID};
    // Only reached once the deflect was accepted, so a refused one keeps all services of the B
    // side running. The list names the services that are to survive, and its length is derived
    // from the array.
    d->stop_initiated_services(1, static_cast<int>(std::size(kKept)), kKept);
    displayNumber = display.m_number.m_numInfo.m_number.getDn();
    return true;
}

// Prepares the devices for a call handed to an agent and always ends in the routing state. The
// first branch covers a destination without a one-number device whose last redirecting device is a
// pilot; in all other cases the device, if there is one, is translated first.
int qiDequeue(sCstaaPcSpecificData& side, cUceSetup* setup, UceDistributor* d)
{
    sCstaCldDn& remote = side.m_remoteAddr;
    const bool lastRedirectingPilot = qiIsPilot(qiOnd(side, CSTA_LAST_REDIRECTING));
    if (!remote.isOnsOnd && lastRedirectingPilot)
    {
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        qiClearOndOfBSide(setup);
        d->stop_initiated_services(1, CSTA_B_MODEL_ID);
    }
    else
    {
        if (remote.isOnsOnd)
        {
            bool homeDn = false;
            sUceGenericAddressElement address = qiOndAddress(remote, homeDn);
            sUceDisplayInfo display;
            display.init();
            XLA::XlaTransReplyMsg reply;
            bool unregistered = false;
            // The association is made only for a successful translation, and qiDeflectBackToOns
            // may clear it again further down when the device leads back to the user's number.
            if (CstaTranslateDeflectDest(address, display, unregistered, reply))
                CstaSetUCEAssociatedDevice(display, 1);
            if (g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_no_ReOffer)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Deflect with No-ReOffer to an agent, inform ONS No ReOffer.", kQiH);
                CstaSendReqToOnsInbound(d, kQiReqOnsNoReOffer);
            }
            if (lastRedirectingPilot)
                d->stop_service(kQiHuntGroupService);
            // The comparison is made here for the trace alone and has to precede
            // qiDeflectBackToOns, which repeats it and then changes both the remote address and
            // the number.
            const std::string number(display.m_number.m_numInfo.m_number.getDn());
            if (huntrouting::same(number, std::string(remote.getDest()), huntrouting::kCompared) &&
                !huntrouting::same(number, qiOnd(side, CSTA_B_PARTY), huntrouting::kCompared))
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Deflect back to ONS.", kQiH);
            qiDeflectBackToOns(side, display);
        }
        // The B party is filled from the routing device only when it has no device address yet, so
        // an address already known there is not overwritten.
        if (side.m_device[CSTA_B_PARTY].OND.isNull())
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
        if (!(side.m_flags & CSTA_DEFLECT))
        {
            cMsgSubDn destination{};
            destination.setDn(qiDn(side, CSTA_ROUTING_DEST));
            cMsgSubDn pilot{};
            pilot.setDn(qiDn(side, CSTA_ROUTING_DEVICE));
            sCisDisplayInfo formatted{};
            // Unless the call was deflected, the display is formatted for the destination with the
            // pilot as the other party. The new destination was copied from the routing
            // destination before this, so both entries are given the result.
            if (svcUtility::getFormattedDisplay(destination, false, pilot, formatted))
            {
                side.m_device[CSTA_ROUTING_DEST].m_display = formatted;
                side.m_device[CSTA_NEW_DESTINATION].m_display = formatted;
            }
        }
    }
    processCDRForMLHGDeflect(d);
    return CSTA_B_HUNT_GROUP_ROUTING;
}

// Shared by the queued and holding states, which differ in the flag passed as keepAlive. The
// outcome is one of three: a redirect for a pilot, ordinary routing, or a diverted event followed
// by idle when the destination is monitored and active with the one-number service.
int qiOverflow(sCstaaPcSpecificData& side, cUceSetup* setup, uint64_t keepAlive, const char* handler)
{
    // When the B party is itself the pilot, its entry is kept and the one-number device data of
    // the B side is removed. Otherwise the entry is replaced by the routing device.
    if (qiIsPilot(qiOnd(side, CSTA_B_PARTY)))
    {
        qiClearOndOfBSide(setup);
        if (UceRWcontext->checkStatusIndication3(UCE_IND3_OND_B_SIDE))
            UceRWcontext->clearStatusIndication3(UCE_IND3_OND_B_SIDE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    }
    else
    {
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEVICE);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    }
    if (qiIsPilot(qiDn(side, CSTA_NEW_DESTINATION)))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Overflow destination MLHG pilot.", handler);
        return CSTA_HUNT_GROUP_REDIRECT;
    }
    cMsgPubDn destination{};
    destination.setDn(side.m_device[CSTA_ROUTING_DEST].deviceID.getDn());
    // Both conditions are needed for the idle path; a destination that is not monitored is not
    // checked for the one-number service. No event is sent when the function returns here.
    if (!(IsCstaMonitored(destination) && IsONSIOActive(destination)))
        return CSTA_B_HUNT_GROUP_ROUTING;
    if (qiIsPilot(qiOnd(side, CSTA_LAST_REDIRECTING)))
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Do not update devices in context.", handler);
    else
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    side.m_deviceType = kQiDeviceTypeStation;
    // DIVERTED goes out before the flags and the forward type are stored, and before the display
    // data of the redirecting and originally called parties is updated.
    qiDiverted(side, kQiCauseOverflow, CSTA_STATE_NULL);
    side.m_flags2 |= CSTA2_CSTAB_DIVERTED_SENT;
    qiSetFlags(side, CSTA_FORWARD_IN_PROGRESS);
    side.m_forwardType = kQiCauseOverflow;
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    CstaUpdateLRDAndOrigCalledDispInfo(false);
    // The caller's bit is added just before the idle state is returned, and not on the two earlier
    // returns: CSTA2_DONT_TERMINATE_FOR_ONS from the queued state, CSTA2_DONT_TERMINATE from the
    // holding state.
    side.m_flags2 |= keepAlive;
    return CSTA_IDLE;
}

// The call is translated and routed again by the associator towards the
// routing destination, with the hunt group as redirecting party.
void qiReroute(sCstaaPcSpecificData& side, cUceSetup* setup, UceDistributor* d, int32_t reason, const char* handler)
{
    UceRWcontext->setStatusIndication3(kQiInd3CfProgressNeeded);
    // Route and reroute count go back to 0, so the new destination is not charged with attempts
    // made for the old one.
    UceRWcontext->setCurrentRoute(0);
    UceRWcontext->setRerouteCount(0);
    d->reset_populated_from_ctxt(kQiOutgoingHalfCall);
    d->stop_initiated_services(1, CSTA_B_MODEL_ID);
    UceEventHandle<UceCallEvent> translate;
    if (translate.get())
    {
        translate->set_event_id(EvUceTranslateDigits);
        translate->set_owner_model_id(kQiAssociator);
        // A failure to raise the translation is traced and nothing more; the devices and the
        // redirecting party below are still updated, and the caller is not told.
        if (translate.raise_event_on_distr(d) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: the translation could not be raised.", handler);
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG sent translateDigits to AS.", handler);
    }
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    if (setup)
        clearCalledOndAddress(setup);
    cMsgSubDn redirecting{};
    // The hunt group is taken from the B party if its device is a pilot, and from the routing
    // device otherwise. The reason is 15 from the queued state and 21 from the holding state.
    redirecting.setDn(qiIsPilot(qiOnd(side, CSTA_B_PARTY)) ? side.m_device[CSTA_B_PARTY].deviceID.getDn()
                                                       : side.m_device[CSTA_ROUTING_DEVICE].deviceID.getDn());
    svcUtility::setRedirInfoForSubs(redirecting, reason, false);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: RedirectingParty set to %s, with reason=%d", handler,
               std::string(redirecting.getDn()).c_str(), reason);
}

// Takes a call out of the group to another destination. With a one-number device the deflect
// service does the work; without one the call is translated and routed again by qiReroute.
int qiDequeueOutside(sCstaaPcSpecificData& side, cUceSetup* setup, UceDistributor* d)
{
    if (side.m_remoteAddr.isOnsOnd)
    {
        // A deflect that cannot be made is a failure: the call stays queued.
        std::string number;
        if (!qiDeflectToRemoteOnd(side, setup, d, kQiH, number))
            return CSTA_NO_STATE_CHANGE;
        // DIVERTED is sent here only if the translated number is a pilot. The number comes from
        // the display after qiDeflectBackToOns, so it is empty, and not a pilot, when the deflect
        // led back to the user's number.
        if (qiIsPilot(number))
            qiDiverted(side, kQiCauseHuntGroupDiverted, CSTA_STATE_NULL);
        qiSetFlags(side, CSTA_FORWARD_IN_PROGRESS);
        CstaSetInBothContexts(CSTA_DEFLECT);
        processCDRForMLHGDeflect(d);
        return CSTA_B_HUNT_GROUP_ROUTING;
    }
    qiReroute(side, setup, d, kQiRedirectReason, kQiH);
    if (side.m_flags & CSTA_DEFLECT_MLHG_TO_MLHG)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call sent to another queue, raise diverted for this MLHG.", kQiH);
        qiDiverted(side, kQiCauseRedirected, CSTA_STATE_NULL);
        CstaUpdateLRDAndOrigCalledDispInfo(false);
        // With this flag the side goes idle straight away, without the call record step and with
        // the B party unchanged.
        if (side.m_flags & CSTA_DEFLECT_MLHG_TO_RCF)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTA_DEFLECT_MLHG_TO_RCF is set.", kQiH);
            return CSTA_IDLE;
        }
        // The B party may change only now: qiDiverted has already copied the old one into the
        // active device for the event. The side then continues in the routing state with the other
        // queue as its B party.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
        processCDRForMLHGDeflect(d);
        return CSTA_B_HUNT_GROUP_ROUTING;
    }
    qiDiverted(side, kQiCauseRedirected, CSTA_STATE_NULL);
    processCDRForMLHGDeflect(d);
    return CSTA_IDLE;
}

// The DIVERTED event is sent in the alerting state and carries the information that no deflect is
// offered. The call is not rerouted here, and the B party stays as it was.
int qiParallelRing(sCstaaPcSpecificData& side)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s:ACTION=MLHG_ACTION_DEQUEUE_PARALLEL_RING is only raised to the main context", kQiH);
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_ROUTING_DEST);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Setting Event Info EVENT_INFO_SUPPRESS_DEFLECTCALL ", kQiH);
    qiDiverted(side, kQiCauseRedirected, CSTA_STATE_ALERTING, kQiSuppressDeflect);
    return CSTA_B_HUNT_GROUP_ROUTING;
}
}  // namespace

// Entry point for the hunt group's decision in the queued state. The context, the call context and
// the distributor must all be present, since the functions called below use them without checking
// again.
int CstaBHuntGroupQueuedCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!sidePtr || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kQiH);
    cUceSetup* setup = nullptr;
    // Without a buffered SETUP the handler goes on with a null pointer, which the helpers allow
    // for. This pointer is also the one that cQiOndDeflectUndo saves from and restores to.
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        setup = nullptr;
    sCstaMLHGData data{};
    if (!CstaTakeQueuedMlhgInfo(kQiH, event, distributor, data, "MLHGInfoData"))
        return CSTA_NO_STATE_CHANGE;
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_DEQUEUE: return qiDequeue(side, setup, d);
    case MLHG_ACTION_DEQUEUE_NONMLHG: return qiDequeueOutside(side, setup, d);
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL: return qiOverflow(side, setup, CSTA2_DONT_TERMINATE_FOR_ONS, kQiH);
    case MLHG_ACTION_DEQUEUE_PARALLEL_RING: return qiParallelRing(side);
    default: CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Info type ignored.", kQiH); return CSTA_NO_STATE_CHANGE;
    }
}

namespace
{
constexpr const char* kHq = "CstaBHoldingQueuedCstaInfo";
constexpr int32_t kHqRedirectReason = 21;
constexpr int32_t kHqAssocDevOnd = 1;

// The holding state's version of qiDequeueOutside. It ends in CSTA_IDLE instead of the routing
// state once the call has moved on, and some paths set CSTA2_DONT_TERMINATE for that.
int qiHoldingDequeueToOnd(sCstaaPcSpecificData& side, cUceSetup* setup, UceDistributor* d)
{
    if (side.m_remoteAddr.isOnsOnd)
    {
        // A deflect that cannot be made is a failure: the call stays queued.
        std::string number;
        if (!qiDeflectToRemoteOnd(side, setup, d, kHq, number))
            return CSTA_NO_STATE_CHANGE;
        // Sent whatever the translated number is, unlike in the queued state, where the event
        // depends on that number being a pilot. It follows the accepted deflect, so a refused one
        // reports nothing.
        qiDiverted(side, kQiCauseHuntGroupDiverted, CSTA_STATE_NULL);
        side.m_flags2 |= CSTA2_CSTAB_DIVERTED_SENT;
        qiSetFlags(side, CSTA_FORWARD_IN_PROGRESS);
        side.m_forwardType = kQiCauseHuntGroupDiverted;
        CstaSetInBothContexts(CSTA_DEFLECT);
        processCDRForMLHGDeflect(d);
        side.m_flags2 |= CSTA2_DONT_TERMINATE;
        return CSTA_IDLE;
    }
    qiReroute(side, setup, d, kHqRedirectReason, kHq);
    if (side.m_flags & CSTA_DEFLECT_MLHG_TO_MLHG)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Call sent to another queue, raise diverted for this MLHG.", kHq);
        qiDiverted(side, kQiCauseRedirected, CSTA_STATE_NULL);
        CstaUpdateLRDAndOrigCalledDispInfo(false);
        if (side.m_flags & CSTA_DEFLECT_MLHG_TO_RCF)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CSTA_DEFLECT_MLHG_TO_RCF is set.", kHq);
            return CSTA_IDLE;
        }
        // As in the queued state, the B party is replaced only after DIVERTED has been sent with
        // the old one.
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_ROUTING_DEST);
        processCDRForMLHGDeflect(d);
        side.m_flags2 |= CSTA2_DONT_TERMINATE;
        return CSTA_IDLE;
    }
    qiDiverted(side, kQiCauseHuntGroupDiverted, CSTA_STATE_NULL);
    side.m_flags2 |= CSTA2_CSTAB_DIVERTED_SENT;
    qiSetFlags(side, CSTA_FORWARD_IN_PROGRESS);
    side.m_forwardType = kQiCauseHuntGroupDiverted;
    const sCstaDeviceInfo& active = side.m_device[CSTA_ACTIVE];
    // The buffer is one byte longer than the field and zeroed, and strnlen stops at the field's
    // size. A name that fills the field without a terminator is therefore still copied as a proper
    // string.
    char fqn[sizeof active.OND.m_ondFQN + 1] = {};
    std::memcpy(fqn, active.OND.m_ondFQN, strnlen(active.OND.m_ondFQN, sizeof active.OND.m_ondFQN));
    // The active device is the B party that qiDiverted copied a moment ago. If it has a device
    // address with a name, that device is recorded as the redirecting party's associated device;
    // otherwise the context is left alone.
    if (!active.OND.isNull() && fqn[0] != '\0')
    {
        sAssociatedDevice device;
        device.init();
        device.m_type = kHqAssocDevOnd;
        device.m_number.m_numInfo.m_number.setDn(fqn);
        UceRWcontext->setRedirectingPartyAssocDev(device);
    }
    processCDRForMLHGDeflect(d);
    return CSTA_IDLE;
}
}  // namespace

// Same guards and steps as the queued handler, but with only three actions: a dequeue to a
// one-number device, overflow and manual night service. The other dequeue actions are traced and
// ignored here, and the state is kept.
int CstaBHoldingQueuedCstaInfo(void* event, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    auto* d = static_cast<UceDistributor*>(distributor);
    if (!sidePtr || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kHq);
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        setup = nullptr;
    sCstaMLHGData data{};
    if (!CstaTakeQueuedMlhgInfo(kHq, event, distributor, data, "MLHGInfoData"))
        return CSTA_NO_STATE_CHANGE;
    switch (data.m_MLHGAction)
    {
    case MLHG_ACTION_DEQUEUE_OND: return qiHoldingDequeueToOnd(side, setup, d);
    case MLHG_ACTION_QUEUE_OVERFLOW:
    case MLHG_ACTION_NIGHTSVC_MANUAL:
        // The same steps as in the queued state; their traces name that state.
        return qiOverflow(side, setup, CSTA2_DONT_TERMINATE, kQiH);
    default: CSTA_TRACE(CSTA_LVL_DETAIL, "%s: MLHG Info type ignored.", kHq); return CSTA_NO_STATE_CHANGE;
    }
}
