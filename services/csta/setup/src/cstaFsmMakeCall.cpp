// Handlers of the A side's MakeCall state: the leg to the calling device
// that the engine sets up for an application (or for a call-back's recall)
// until that device alerts or answers.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallInfo.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaInfo.h"
#include "CstaMakeCall.h"
#include "CstaMessageAccess.h"
#include "CstaOnsTable.h"
#include "CstaQuery.h"
#include "CstaPcData.h"
#include "CstaRelease.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaShared.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SsalOneNumberSvc.h"
#include "SvcCalledParty.h"
#include "SvcCstaUtility.h"
#include "SvcEndpointReroute.h"
#include "SvcOnsDevices.h"
#include "UceAnswer.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmMakeCall";

// The Ind3 masks go to checkStatusIndication3 and setStatusIndication3, the Ind4 mask to
// checkStatusIndication4. The words are separate, so a bit number has meaning only together with
// its word.
constexpr uint64_t kMcInd3OndASide = 1ull << 13;
constexpr uint64_t kMcInd3OndASideReroute = 1ull << 31;
constexpr uint64_t kMcInd3SubUnregisteredA = 1ull << 12;
constexpr uint64_t kMcInd4CpuGroupCsta = 1ull << 32;
constexpr uint64_t kMcMakeCallAcked = CSTA_MAKECALL_SETUPACK;  // first flag word bit 2
constexpr uint64_t kMcMakeCallSent = CSTA_INITIATED_SENT;      // first flag word bit 3
constexpr uint64_t kMcSingleStepConfInvoke = 1ull << 53;      // second flag word
constexpr int32_t kMc3pccCsta = 2;
// Values other than these two also occur as a monitoring type. They count as monitored, and
// reportMakeCall then sends no SERVICEINITIATED.
constexpr int32_t kMcMonitoringNone = 0;
constexpr int32_t kMcMonitoringBargeIn = 3;
// The kMcCause values are CSTA causes, kept in m_currentCstaCause or passed to the positive
// response. The kMcReleaseCause values below are a separate numbering for the release of the call,
// so the two sets must not be mixed.
constexpr int32_t kMcCauseMakeCall = 1;
constexpr int32_t kMcCauseBusy = 25;
constexpr int32_t kMcCauseCallBack = 41;
constexpr int32_t kMcCausePilot = 56;
constexpr int32_t kMcCauseBargeIn = 58;
constexpr int32_t kMcCauseJoinCall = 101;
constexpr int32_t kMcCauseRestricted = 102;
constexpr int32_t kMcReleaseCauseBusy = 17;
constexpr int32_t kMcReleaseCauseNormal = 16;
constexpr int32_t kMcReleaseCauseInvalidNumber = 28;
constexpr int32_t kMcReleaseReasonIncompatible = 6;
constexpr int32_t kMcTimeoutReason = 13;
constexpr int32_t kMcTimeoutCause = 47;
constexpr int32_t kMcInfoOns = 2;
constexpr int32_t kMcOnsActionMakeCall = 0;
// Byte offsets for the memcpy calls in CstaAMakecallCstaInfo. The action is a four-byte integer at
// 8, so the OND starts right behind it at 12.
constexpr size_t kMcOnsActionOffset = 8;  // in the CSTA information's record
constexpr size_t kMcOnsOndOffset = 12;

// Dereferences the service context without a check, and so does hasOnd. Callers test g_pCstaSvcCtx
// first; in a combined condition that test has to stand to the left of hasOnd().
sCstaDeviceInfo& aParty() { return g_pCstaSvcCtx->m_device[CSTA_A_PARTY]; }
bool hasOnd() { return !aParty().OND.isNull(); }

std::string ondDn()
{
    // Room for 128 characters and the terminator. The zeroed buffer gives an empty string if
    // nothing is written into it.
    char text[129] = {};
    aParty().OND.getDnUri(text, sizeof text);
    return text;
}
std::string ondFqnOrUri()
{
    char text[129] = {};
    aParty().OND.getFQNorURI(text, sizeof text);
    return text;
}

// The encrypted characteristic follows the buffered SETUP.
void encryptedFromSetup()
{
    cUceSetup* setup = nullptr;
    // Without a buffered SETUP the characteristic keeps its present value instead of being
    // cleared.
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup || setup->m_messageId != UCE_MSGTYPE_SETUP)
        return;
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
}

// Binds the calling side's OND to its ONS (the A party) in the
// one-number-service table: true when stored or already this ONS's.
bool bindOnd(const cMsgHostAddressPort* address)
{
    SSAL::sOneNumberSvc entry;
    const std::string key = ondFqnOrUri();
    const std::string ons(aParty().deviceID.getDn());
    // Both texts must be present and leave at least one byte free in their fields. Too long a text
    // is refused here, not cut, because a cut key could name a different OND.
    if (key.empty() || key.size() >= sizeof entry.m_ond || ons.empty() || ons.size() >= sizeof entry.m_ons)
        return false;
    std::memcpy(entry.m_ond, key.data(), key.size());
    // Only an entry that names a different ONS blocks the binding. With ONS A calling, an entry
    // for B returns false, while an entry for A, an entry with an empty ONS, or a failed read all
    // go on to the write below.
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK && entry.m_ons[0] != '\0' &&
        ons != entry.m_ons)
        return false;  // bound to another subscriber
    std::memset(entry.m_ons, 0, sizeof entry.m_ons);
    std::memcpy(entry.m_ons, ons.data(), ons.size());
    // The address is known only once the device answers. The alerting handler passes nullptr, and
    // then the address fields go back into the table as they were read.
    if (address && address->m_host.isValid())
    {
        const std::string_view host = address->m_host.getHostAddressText();
        std::memset(entry.m_ondHost, 0, sizeof entry.m_ondHost);
        // A host text longer than the field is cut to leave the last byte zero as terminator.
        std::memcpy(entry.m_ondHost, host.data(), std::min(host.size(), sizeof entry.m_ondHost - 1));
        entry.m_ondHostKind = address->m_host.m_kind;
        entry.m_ondPort = address->m_port;
        entry.m_ondAddressSet = 1;
    }
    return SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(entry) == SSAL::SSAL_OK;
}

// Releases the call after a failed binding of the calling OND.
int releaseForBinding(void* event, void* distributor, int32_t releaseCause)
{
    // Set before the clearing starts, so that the flag is already in the context while
    // CstaProcessClearConnection runs. The state is left unchanged here.
    g_pCstaSvcCtx->m_flags |= CSTA_CONSUME;
    CstaPrintContextFlags();
    CstaProcessClearConnection(event, distributor, releaseCause);
    return CSTA_NO_STATE_CHANGE;
}

// SERVICEINITIATED of the make-call leg for side 0 with the stored cause.
void serviceInitiated(int32_t cause)
{
    // Device role and cause go into the context before the event is built and sent. A failed send
    // is only logged: the callers change state as if it had gone out.
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
    g_pCstaSvcCtx->m_currentCstaCause = cause;
    cCstaEvtServiceInitiated initiated(0);
    if (!initiated.sendCstaEventMsg(CSTA_STATE_INITIATED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAMakecall: SERVICEINITIATED not sent.");
}

// The make-call leg alerted or answered: SERVICEINITIATED unless a monitor
// joins silently; false when a group pick-up suppresses the event.
void reportMakeCall(bool groupPickup)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    CstaSetKeyIdFromUceContext(CSTA_A_PARTY, 0);
    if (side.m_monitoringType == kMcMonitoringNone || side.m_monitoringType == kMcMonitoringBargeIn)
    {
        int32_t cause = kMcCauseMakeCall;
        if (side.m_monitoringType == kMcMonitoringBargeIn)
        {
            cause = kMcCauseBargeIn;
            // Marked before the event is sent, since serviceInitiated runs only further down.
            side.m_flags2 |= kMcSingleStepConfInvoke;
        }
        if (groupPickup)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "Csta Group pickup flow, don't send Service Initiated Event");
            // Leaves the same device role and cause behind as serviceInitiated does, so the later
            // handling finds the same context although no event was sent.
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
            side.m_currentCstaCause = cause;
        }
        else
            serviceInitiated(cause);
    }
    // Set on each path, even when a monitoring type or a group pick-up kept the event back.
    // CstaAMakecallAnswer tests this bit and does not report the leg a second time.
    side.m_flags |= kMcMakeCallSent;
    CstaPrintContextFlags();
}
}  // namespace

// Screens the OND before the leg goes on. An OND equal to the calling device is dropped, a hunt
// group pilot or an OND already in use clears the call, and an OND with no table entry passes. The
// call is cleared from within, so the return value is the same in each case.
int CstaAMakecallSetupCommon(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallSetupCommon: PIC=%d.", picModel);
    // A rerouted leg was screened with its first SETUP, so neither the encryption nor the OND is
    // looked at again.
    if (UceRWcontext->checkStatusIndication3(kMcInd3OndASideReroute))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallSetupCommon: Gateway reroute, skip setup processing.");
        return CSTA_NO_STATE_CHANGE;
    }
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAMakecallSetupCommon: pSetupMsg NULL");
        return CSTA_NO_STATE_CHANGE;
    }
    encryptedFromSetup();
    // The encryption above is refreshed for each SETUP that gets here, but the OND is screened
    // once. CSTA_IGNORE_SETUP_MESSAGES is set at the end of this function and blocks further
    // passes until CstaAMakecallSetupAck clears it.
    if (picModel != 1 || !hasOnd() || (side->m_flags & CSTA_IGNORE_SETUP_MESSAGES))
        return CSTA_NO_STATE_CHANGE;
    const std::string ond = ondDn();
    // ondDn returns at most 128 characters, so the device's own URI is cut to the same length.
    // Otherwise a longer URI could not match itself.
    if (ond.substr(0, 128) == std::string(aParty().getDnUri(false)).substr(0, 128))
    {
        // The OND is the calling device itself.
        CstaClearOndDeviceFromDeviceRole(CSTA_A_PARTY);
        CstaClearUCEAssociatedDevice(0);
    }
    else if (svcUtility::CheckForMLHGPilot(ond.c_str()))
    {
        // The cause is stored before the clearing because CstaAMakecallRelease reads it: 56 there
        // becomes "requestIncompatibleWithCallingDevice".
        side->m_currentCstaCause = kMcCausePilot;
        side->m_flags |= CSTA_CONSUME;
        CstaClearCallSide(0, distributor);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallSetupCommon: Translated ONDA=%s, FQN=%s.", ond.c_str(),
                   aParty().OND.m_ondFQN);
        SSAL::sOneNumberSvc entry;
        // Unlike bindOnd, this lookup cuts an overlong key to the field size instead of giving up.
        const std::string key = ondFqnOrUri().substr(0, sizeof entry.m_ond - 1);
        std::memcpy(entry.m_ond, key.data(), key.size());
        // A successful read means that the OND has a binding. If the read fails, the OND counts as
        // free and the call continues.
        if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) == SSAL::SSAL_OK)
        {
            const bool otherOns = std::string(entry.m_ons) != std::string(aParty().deviceID.getDn());
            // For a call-back recall any binding counts as busy, even one to this same ONS, so
            // this test comes before the comparison of subscribers.
            if (side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallSetupCommon: YRVO is bound with an ONS device which means YRVO "
                                            "is busy --Raise ReleaseReqS");
                side->m_flags |= CSTA_CONSUME;
                CstaProcessClearConnection(nullptr, distributor, kMcReleaseCauseBusy);
            }
            else if (otherOns || !(side->m_flags & CSTA_ONS_CONSULTATION))
            {
                if (otherOns)
                    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallSetupCommon: The OND is bound to another subscriber.");
                else
                    CSTA_TRACE(CSTA_LVL_DETAIL,
                               "CstaAMakeCallSetupCommon: The OND is bound to this ONS. Not a ConsultationCall.");
                // Cause 25 lets CstaAMakecallRelease answer a pending request with "resourceBusy".
                side->m_currentCstaCause = kMcCauseBusy;
                side->m_flags |= CSTA_CONSUME;
                CstaSetOnsDeviceText(0, aParty().OND.m_ondFQN);
                CstaClearCallSide(0, distributor);
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallSetupCommon: It is a Consultation Call. ");
        }
    }
    side->m_flags |= CSTA_IGNORE_SETUP_MESSAGES;
    CstaPrintContextFlags();
    return CSTA_NO_STATE_CHANGE;
}

// Records that the engine accepted the leg and gives the application its positive response. The
// alerting and answer handlers recognise a make-call leg by the flag set here, so a leg without it
// is left alone by them unless it is a call-back.
int CstaAMakecallSetupAck(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallSetupAck.");
    if (UceRWcontext->checkStatusIndication3(kMcInd3OndASideReroute))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallSetupAck: Gateway reroute, skip setupAck processing.");
        return CSTA_NO_STATE_CHANGE;
    }
    cUceSetup* setup = nullptr;
    if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup)
        return CSTA_NO_STATE_CHANGE;
    encryptedFromSetup();
    // With no current message the partner context stored earlier stays in place.
    if (UceCurrentMsg)
        side->m_partnerContext = UceCurrentMsg->m_sourceContext;
    // Set before the test of the call type, so it marks legs that were not started by CSTA too.
    // Only the responses below are limited to CSTA calls.
    side->m_flags |= kMcMakeCallAcked;
    CstaPrintContextFlags();
    if (UceRWcontext->get3pccCallType() != kMc3pccCsta)
        return CSTA_NO_STATE_CHANGE;
    if (hasOnd())
    {
        // Opens the screening in CstaAMakecallSetupCommon again for a later SETUP of this leg.
        side->m_flags &= ~CSTA_IGNORE_SETUP_MESSAGES;
        UceRWcontext->setStatusIndication3(kMcInd3OndASide);
        CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
    }
    // A monitored leg gets two responses, 101 and then 1; an unmonitored one gets only 1. Request
    // and id are written back between them, so that the second response and a later release find
    // JOINCALL under the id that the application knows.
    if (side->m_monitoringType != kMcMonitoringNone)
    {
        // A JOINCALL: the request the side held, then the join itself.
        const uint32_t requestId = side->m_requestId;
        CstaSendPosAckResponseMsg(kMcCauseJoinCall);
        side->m_request = CSTA_REQ_JOINCALL;
        side->m_requestId = requestId;
    }
    CstaSendPosAckResponseMsg(kMcCauseMakeCall);
    return CSTA_NO_STATE_CHANGE;
}

// Rejects the application's request when the engine did not acknowledge the SETUP in time. Other
// call types get no response, and the leg itself is not released here.
int CstaAMakecallSetupAckTimeout(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallSetupAckTimeout.");
    if (UceRWcontext && UceRWcontext->get3pccCallType() == kMc3pccCsta)
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    return CSTA_NO_STATE_CHANGE;
}

// Completes the OND's device data from its translation and then checks whether the subscriber may
// reach it. The OND must already have been stored by CstaAMakecallCstaInfo.
int CstaAMakecallRoutingResp(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx || !d || !hasOnd())
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallRoutingResp:OND dn %s", ondDn().c_str());
    // The cast gives null for an event of another type, whose data could not be read as a
    // translation reply.
    const auto* event = dynamic_cast<const UceCallEvent*>(d->get_current_event());
    if (!event)
        return CSTA_NO_STATE_CHANGE;
    // The event carries the routing response's translation reply.
    static XLA::XlaTransReplyMsg reply;
    // The copy below takes sizeof reply bytes from the event, so the build must fail if the reply
    // outgrows the event's data area. The reply is static and overwritten by each call; nothing
    // may keep a pointer into it.
    static_assert(sizeof reply <= UCE_EVENT_DATA_SIZE);
    std::memcpy(static_cast<void*>(&reply), event->get_data(), sizeof reply);
    sUceDisplayInfo display;
    display.init();
    if (svcUtility::getDisplayInfo(reply, display))
    {
        CstaSetUCEAssociatedDevice(display, 0);
        CstaSetOndDeviceInDeviceRole(CSTA_A_PARTY, &display);
    }
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAMakecallRoutingResp: Failed to get the information for the OND device");
    char dialled[129] = {};
    // The number as the application gave it, before translation, stored by CstaAMakecallCstaInfo.
    // The restriction check gets both this text and the translated reply, and it runs even if the
    // display information could not be read.
    g_pCstaSvcCommonCtx->m_ondA_orig_dialable.get(dialled, sizeof dialled);
    const std::string home(aParty().deviceID.getDn());
    if (CstaIsDestinationRestricted(home.c_str(), &reply, dialled))
    {
        side->m_currentCstaCause = kMcCauseRestricted;
        side->m_flags |= CSTA_CONSUME;
        CstaClearCallSide(0, distributor);
    }
    return CSTA_NO_STATE_CHANGE;
}

// Takes the OND that the application chose and stores it in three places: the A party, the remote
// address, and the original dialable number used by CstaAMakecallRoutingResp. Information of
// another type or with another action changes nothing.
int CstaAMakecallCstaInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallCstaInfo.");
    static sCstaInfoData info;
    if (!side || !g_pCstaSvcCommonCtx ||
        CstaGetCSTAInfoData(info, static_cast<UceDistributor*>(distributor)) != CSTA_GET_OK)
        return CSTA_NO_STATE_CHANGE;
    int32_t action = -1;
    // Copied by bytes, as the record has no typed member for it here; memcpy also avoids alignment
    // and aliasing trouble.
    std::memcpy(&action, reinterpret_cast<const uint8_t*>(&info) + kMcOnsActionOffset, sizeof action);
    if (info.m_CstaInfoType != kMcInfoOns || action != kMcOnsActionMakeCall)
        return CSTA_NO_STATE_CHANGE;
    // Keeps the copy below from reading past the end of the information record.
    static_assert(kMcOnsOndOffset + sizeof(sOndGenericAddressElement) <= sizeof(sCstaInfoData));
    std::memcpy(&aParty().OND, reinterpret_cast<const uint8_t*>(&info) + kMcOnsOndOffset, sizeof aParty().OND);
    // The OND comes from outside: its texts end inside their fields.
    aParty().OND.m_address[sizeof aParty().OND.m_address - 1] = '\0';
    aParty().OND.m_ondFQN[sizeof aParty().OND.m_ondFQN - 1] = '\0';
    aParty().OND.m_uriRest[sizeof aParty().OND.m_uriRest - 1] = '\0';
    const std::string ond = ondDn();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallCstaInfo: Non-translated OND-A in service context=%s.", ond.c_str());
    sCstaCldDn& remote = side->m_remoteAddr;
    // Copied out first, because setOnsOnd changes the object that the text comes from.
    const std::string ons(remote.getDest());
    // The last argument is true for an OND in URI form. A text of digits only has no '@' and gives
    // false.
    remote.setOnsOnd(ons, ond, ond.find('@') != std::string::npos);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallCstaInfo: remoteAddr.setOnd: isOnsOnd = %d getDest=%s ond.getDnUri=%s",
               remote.isOnsOnd, std::string(remote.getDest()).c_str(), std::string(remote.getOndDn()).c_str());
    g_pCstaSvcCommonCtx->m_ondA_orig_dialable.init();
    g_pCstaSvcCommonCtx->m_ondA_orig_dialable.set(ond);
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaAMakecallCstaInfo: Non-translated OND-A and ondA_orig_dialable in service context=%s.", ond.c_str());
    return CSTA_NO_STATE_CHANGE;
}

int CstaAMakecallTimeout(void* /*event*/, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallTimeout: Handling possible subscriber LAN failure.");
    cUceRelease release;
    release.m_smType = 0;
    release.m_internalReleaseReason = kMcTimeoutReason;
    release.m_causeValue = kMcTimeoutCause;
    // The existence bits declare which of the fields are filled. A reader that tests them with
    // hasParam would take a field without its bit as absent.
    release.m_existingMsgParameters |= UCE_MSGPARAM_SM_TYPE | UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaAMakecallTimeout: Raising EvUCEReleaseReqS on Distributor.");
    CstaRaiseReleaseOnAssociator(release, distributor, "CstaAMakecallTimeout");
    return CSTA_NO_STATE_CHANGE;
}

// Handles the alerting of two kinds of leg: a call-back recall, reported with cause 41, and an
// acknowledged make-call leg. CSTA_CALLBACK is tested first, so a leg with both flags is treated
// as a call-back. For any other leg only the encryption and the timer are touched.
int CstaAMakecallAddrCompl(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    encryptedFromSetup();
    CstaStopTimer();
    if (side->m_flags & CSTA_CALLBACK)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallAddrCompl: MakeCall state due to callback.");
        cUceSetup* setup = nullptr;
        if (UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup &&
            hasParam(*setup, UCE_MSGPARAM_DISPLAY_INFO_PARAMETER))
        {
            side->m_device[CSTA_ORIG_CALLED].m_display = setup->m_displayInfo;
            side->m_device[CSTA_B_PARTY].m_display = setup->m_displayInfo;
            // Fills the device data first; the translated number then replaces only the device id.
            CstaSetDeviceInfo(CSTA_CALLBACK_TARGETDEVICE, CSTA_B_PARTY);
            char number[129] = {};
            setup->m_callingParty.m_address.get(number, sizeof number);
            XLA::XlaTransReplyMsg reply{};
            sUceDisplayInfo display;
            display.init();
            // Both results must be zero: the return value tells whether the translation ran, the
            // reply's code how it ended. On failure the call continues without the translated id.
            if (CstaTranslateDNForFQN(number, reply, display, false, CSTA_LAST_DEVICE) == 0 && reply.m_returnCode == 0)
            {
                const std::string target(display.m_number.m_numInfo.m_number.getDn());
                CSTA_TRACE(CSTA_LVL_DETAIL, "callback target dn after translation is %s", target.c_str());
                side->m_device[CSTA_CALLBACK_TARGETDEVICE].deviceID.setDn(target);
            }
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "Attempt to find callback target failed,translation failed for dn %s, leave "
                                            "service id blank",
                           number);
        }
        if ((side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO) && hasOnd())
        {
            // The binding is made at alerting already, so that another call to the same OND finds
            // the table entry and is turned away in CstaAMakecallSetupCommon. If it fails, the
            // recall is released with cause 17.
            if (!bindOnd(nullptr))
            {
                CSTA_FAIL(CSTA_LVL_WARN, "CstaAMakecallAddrCompl:Callback recall -- YRVO dn=%s cannot be bound to ONS=%s. "
                                         "Release current call",
                          aParty().OND.m_ondFQN, std::string(aParty().deviceID.getDn()).c_str());
                return releaseForBinding(event, distributor, kMcReleaseCauseBusy);
            }
            sSvcDn mobile;
            // At most 15 characters are handed to the timer; a text of 20 characters passes on its
            // first 15. A timer that does not start is only logged, and the recall goes on.
            const std::string mobileDn = ondFqnOrUri().substr(0, 15);
            std::memcpy(mobile.m_dn, mobileDn.data(), mobileDn.size());
            if (CstaYrvoStartWiFiTimer(&mobile))
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallAddrCompl: Callback recall -- Yrvo dn is alerting. Started Twifi "
                                            "timer");
            else
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallAddrCompl: Callback recall -- Yrvo dn is alerting but could not "
                                            "start Twifi");
        }
        CstaSetKeyIdFromUceContext(CSTA_A_PARTY, 0);
        serviceInitiated(kMcCauseCallBack);
        return CSTA_A_SVC_INITIATED;
    }
    if (side->m_flags & kMcMakeCallAcked)
    {
        if (hasOnd() && !bindOnd(nullptr))
        {
            // The release itself carries the normal cause 16, so the busy reason has to be kept
            // here for CstaAMakecallRelease, which turns it into "resourceBusy".
            side->m_currentCstaCause = kMcCauseBusy;
            return releaseForBinding(event, distributor, kMcReleaseCauseNormal);
        }
        // Group pick-up is looked at only when the leg answers, so alerting passes false.
        reportMakeCall(false);
        return CSTA_A_SVC_INITIATED;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallAddrCompl: Not CSTA MakeCall.");
    return CSTA_NO_STATE_CHANGE;
}

// Handles a device that answers, with or without alerting before. It stores what only the answer
// tells (address, EPID, encryption), binds the OND with that address, and reports the leg unless
// this was done already.
int CstaAMakecallAnswer(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallAnswer.");
    cMsgHostAddressPort address{};
    CstaStopTimer();
    const auto* answer = static_cast<const cUceAnswer*>(CstaGetMsgFromEvent());
    if (!answer)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAMakecallAnswer: Null Answer Msg pointer");
        return CSTA_NO_STATE_CHANGE;
    }
    if (hasParam(*answer, UCE_MSGPARAM_CONNECTED_PARTY_SUBADDRESS))
    {
        // Without this parameter the address stays zeroed. bindOnd stores an address only if its
        // host is valid.
        address = answer->m_connectedPartySubaddress;
        UceRWcontext->setPartySubaddress(address, 0);
    }
    if (const char* epid = answer->getEpidFromContactHdr())
    {
        // strncpy does not terminate a text that fills the field, so the last byte is set by hand.
        // If the answer has no EPID, the one stored earlier is kept.
        std::strncpy(side->m_epidFromContactHdr, epid, sizeof side->m_epidFromContactHdr - 1);
        side->m_epidFromContactHdr[sizeof side->m_epidFromContactHdr - 1] = '\0';
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallAnswer: UCE m_epidFromContactHeader is %s", side->m_epidFromContactHdr);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallAnswer: UCE m_epidFromContactHeader is NULL");
    // From here on the answer decides about encryption, replacing what encryptedFromSetup took
    // from the SETUP.
    if (hasParam(*answer, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    // If SERVICEINITIATED was dealt with before, both branches below are skipped and the state
    // does not change.
    const bool sent = (side->m_flags & kMcMakeCallSent) != 0;
    if ((side->m_flags & CSTA_CALLBACK) && !sent)
    {
        if (side->m_flags2 & CSTA2_CALLBACK_RECALL_START_YRVO)
        {
            CstaStopTimer();
            if (hasOnd())
            {
                if (!bindOnd(&address))
                {
                    CSTA_FAIL(CSTA_LVL_WARN, "CstaAMakeCallAnswer:Callback recall -- YRVO dn=%s cannot be bound to "
                                             "ONS=%s. Release current call",
                              aParty().OND.m_ondFQN, std::string(aParty().deviceID.getDn()).c_str());
                    return releaseForBinding(event, distributor, kMcReleaseCauseBusy);
                }
                // Follows the binding, so that an OND whose binding was refused is not assigned.
                CstaAssignONDCItoOND(ondDn().c_str());
            }
            // Cleared only after a successful binding; the failure path above returns with the
            // flag still set. While it is set, CstaAMakecallSetupCommon takes any binding of the
            // OND as busy.
            side->m_flags2 &= ~CSTA2_CALLBACK_RECALL_START_YRVO;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallAnswer: Callback recall answered by the originator --Clear "
                                        "CSTA2_CALLBACK_RECALL_START_YRVO");
        }
        serviceInitiated(kMcCauseCallBack);
        // serviceInitiated does not set this bit itself, unlike reportMakeCall.
        side->m_flags |= kMcMakeCallSent;
        CstaPrintContextFlags();
        return CSTA_A_SVC_INITIATED;
    }
    if ((side->m_flags & kMcMakeCallAcked) && !sent)
    {
        if (hasOnd())
        {
            if (!bindOnd(&address))
            {
                side->m_currentCstaCause = kMcCauseBusy;
                return releaseForBinding(event, distributor, kMcReleaseCauseNormal);
            }
            CstaAssignONDCItoOND(ondDn().c_str());
        }
        reportMakeCall(UceRWcontext->checkStatusIndication4(kMcInd4CpuGroupCsta));
        return CSTA_A_SVC_INITIATED;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakeCallAnswer: Not CSTA MakeCall, or INITIATED already sent.");
    return CSTA_NO_STATE_CHANGE;
}

// Answers a request that is still open with the most fitting error and then hands the release to
// the side's general handler.
int CstaAMakecallRelease(void* event, void* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallRelease");
    const cUceRelease* release = nullptr;
    // The current message has priority. The buffered release is the fallback when this handler
    // runs for a different message.
    if (UceCurrentMsg && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        release = CstaGetCurrMsgRelease();
    if (!release)
    {
        cUceRelease* buffered = nullptr;
        if (UceRWcontext->getBufferedReleaseMsg(buffered) == 0)
            release = buffered;
    }
    if (!release)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAMakecallRelease: buffered Release msg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallRelease: uceCauseCode=%d, releaseReason=%d", release->m_causeValue,
               release->m_internalReleaseReason);
    // Must come before the response below: during a reroute the call lives on, and its request
    // must not be rejected.
    if (hasOnd() && svcUtility::isEndpointReroute(*release))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallRelease: Gateway reroute in progress - Ignoring release message");
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t request = side->m_request;
    // Tells whether the application still waits for a result. A barge-in JOINCALL is excluded once
    // acknowledged, because CstaAMakecallSetupAck has already responded: JOINCALL with monitoring
    // type 3 and the acknowledged flag gives false, without the flag it gives true.
    const bool pending =
        UceRWcontext->get3pccCallType() == kMc3pccCsta &&
        (request == CSTA_REQ_MAKECALL || request == CSTA_REQ_CONSULTCALL || request == CSTA_REQ_JOINCALL) &&
        !(request == CSTA_REQ_JOINCALL && side->m_monitoringType == kMcMonitoringBargeIn && (side->m_flags & kMcMakeCallAcked));
    if (pending)
    {
        int32_t category = CSTA_RESULT_OPERATION_ERRORS;
        const char* text = "generic";
        // The first match wins, so the order is a ranking: an unregistered calling device hides
        // each later reason, and "resourceBusy" is given only if nothing else fits. With no match
        // the text stays "generic".
        if (UceRWcontext->checkStatusIndication3(kMcInd3SubUnregisteredA))
        {
            category = CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS;
            text = "callingDeviceOutOfService";
        }
        else if (hasOnd() && aParty().OND.m_address[0] != '\0' && !aParty().OND.m_isUri &&
                 release->m_causeValue == kMcReleaseCauseInvalidNumber)
            text = "invalidDeviceID";
        else if (release->m_internalReleaseReason == kMcReleaseReasonIncompatible ||
                 side->m_currentCstaCause == kMcCausePilot)
            text = "requestIncompatibleWithCallingDevice";
        else if (hasOnd() && side->m_currentCstaCause == kMcCauseBusy)
        {
            category = CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS;
            text = "resourceBusy";
        }
        if (side->m_monitoringType != kMcMonitoringNone)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAMakecallRelease: Joincall in progress.");
        // Sent before the OND is cleared, since the choice of the text above reads the OND.
        CstaSendNegAckResponseMsg(category, text);
        CstaClearOndDeviceFromDeviceRole(CSTA_A_PARTY);
        CstaClearUCEAssociatedDevice(0);
    }
    // The side's own release handling reports the clearing and chooses the
    // next state.
    return CstaAHandleRelease(event, distributor);
}
