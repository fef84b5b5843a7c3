// WaitTransferResp (26): a side waits while the call engine carries out a
// transfer that involves it. The releases of its legs, the consulted party's
// answer, the CSTA information of a blind transfer or call park and the
// multi-way call information of a denied or timed-out transfer are handled
// here.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallId.h"
#include "CstaCallInfo.h"
#include "CstaCallMedia.h"
#include "CstaClearConnection.h"
#include "CstaConferenceRequests.h"
#include "CstaContext.h"
#include "CstaConvert.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaHold.h"
#include "CstaMessageAccess.h"
#include "CstaModels.h"
#include "CstaParkPathReplacement.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "CstaTransferStates.h"
#include "SvcCmsUtility.h"
#include "SvcContextIds.h"
#include "UceCsta.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMultiWayCallInfo.h"
#include "UceRelease.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmWaitTransferResp";

// Model ids as getPIC reports them. currentModel returns 0 when there is no distributor, so a
// comparison with either constant then fails and the handler takes its default path.
constexpr uceModelID_t kWtrOwnerIts = 1;
constexpr uceModelID_t kWtrOwnerOts = 2;
// Parameter word 2 of a RELEASE: the call-admission (bandwidth) failure.
constexpr uint64_t kWtrCacFailure = 0x20000000;
// Status indication 3: the call is handed over by a CSTA request.
constexpr uint64_t kWtrInd3Handover = 0x2000000000000ull;
constexpr int32_t kWtrContextTypeCsta = 55;
// recallCause turns a current cause of 15 into 83 and any other value into 82.
constexpr int32_t kWtrCauseBusy = 15;
constexpr int32_t kWtrCauseRecall = 82;
constexpr int32_t kWtrCauseRecallBusy = 83;
constexpr int32_t kWtrCauseNwOutOfOrder = 69;
constexpr int32_t kWtrResponseBusy = 503;

// Call-transfer information (kind 11), offsets in the record.
constexpr size_t kCtActionAt = 8;
// The offsets count bytes from the start of sCstaInfoData itself, because wtrField adds them to
// the record's address. They must stay in step with the layout used by whoever fills the record;
// the compiler cannot check this.
constexpr size_t kCtCauseAt = 12;
constexpr size_t kCtReasonAt = 16;
constexpr size_t kCtContextAt = 20;  // sCommonContextId of the transferred-to party
constexpr size_t kCtCauseFlagAt = 40;
constexpr size_t kCtContinuityAt = 48;
// Media renegotiation (kind 20), offsets in the record.
constexpr size_t kWtrMediaTypeAt = 28;
constexpr size_t kWtrMediaModeAt = 32;
constexpr size_t kWtrMediaFlagAt = 33;

// Reads a value of type T out of the raw record. The memcpy avoids alignment and aliasing trouble,
// so T must be trivially copyable. Nothing checks the range: at + sizeof(T) must lie within the
// record. The type chosen by the caller decides how many bytes are read, so int32_t at 12 covers
// bytes 12 to 15 and uint8_t at 48 covers byte 48 alone.
template <typename T>
T wtrField(const sCstaInfoData& info, size_t at)
{
    T v{};
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&info) + at, sizeof v);
    return v;
}

// Sets bits first and clears bits second, so a bit named in both masks ends up clear. With flags
// 0101, set 0010 and clear 0001 the result is 0110. To clear without setting, pass 0 as the first
// mask.
void wtrSetFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

// The same operation on the second flag word. Both words take plain 64-bit masks, so the compiler
// does not notice a CSTA_ mask passed here or a CSTA2_ mask passed to wtrSetFlags.
void wtrSetFlags2(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags2 = (side.m_flags2 | set) & ~clear;
    CstaPrintContextFlags();
}

// Asks the distributor for the model of the current event. The event id is fetched as well because
// getPIC returns both, but it is dropped.
uceModelID_t currentModel(void* distributor)
{
    uceModelID_t model = 0;
    eUceEventID id = EvUCENull;
    if (auto* d = static_cast<UceDistributor*>(distributor))
        d->getPIC(model, id);
    return model;
}

// The RELEASE of a release event: the buffered one first, then the current
// message. Without a handler name the misses are traced with the common
// prefix alone.
const cUceRelease* waitRelease(const char* handler)
{
    cUceRelease* buffered = nullptr;
    // A return code of 0 is not enough on its own: the pointer must have been filled in too. The
    // release is borrowed from the call context, and callers neither change nor free it.
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0 && buffered)
        return buffered;
    if (handler)
        CSTA_FAIL(CSTA_LVL_WARN, "%s: No buffered release, try current message.", handler);
    else
        CSTA_TRACE(CSTA_LVL_WARN, "No buffered release, try current message.");
    // The message type is checked before the message is read as a RELEASE, so another kind of
    // message ends in the error trace and a null result.
    if (UceCurrentMsg && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
        if (const cUceRelease* current = CstaGetCurrMsgRelease())
            return current;
    if (handler)
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: No release message.", handler);
    else
        CSTA_TRACE(CSTA_LVL_ERROR, "No release message.");
    return nullptr;
}

// Converts the engine's cause and reason to a CSTA cause. The admission-failure bit is masked out
// of its parameter word, so a word of 0x20000001 passes true and 0x00000001 passes false.
int32_t releaseCause(const cUceRelease& release)
{
    return CstaGetCause(release.uceCauseCode, release.releaseReason,
                        (release.m_existingMsgParametersExt2 & kWtrCacFailure) != 0);
}

// True when the RELEASE came from the leg's signalling manager (not made by
// the call engine).
bool fromLeg(int leg, const cUceRelease& release)
{
    // Without a call context, or when the leg has no context id, the answer is false, and the
    // callers then treat the release as made by the call engine.
    sCommonContextId legId{};
    return UceRWcontext && UceRWcontext->getLegContextID(leg, legId) == 0 &&
           svcUtility::isSameContext(legId, release.m_sourceContext);
}

// Reports the end of D1's blind-transfer connection. CSTA_SEND_EVT_FROM_BLOCKING_CTX is raised
// before the event is built and stays raised afterwards. The release handlers test it to avoid
// sending the event twice, and since it stays set even when sending fails, they do not try again.
void sendBtCleared(sCstaaPcSpecificData& side, const char* handler)
{
    wtrSetFlags(side, CSTA_SEND_EVT_FROM_BLOCKING_CTX);
    cCstaEvtBTConnectionCleared cleared(side.m_localSide);
    if (!cleared.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: blind-transfer CONNECTIONCLEARED not sent.", handler);
}

// Yields HOLD when the local side is the one holding. A side that is itself held counts as
// CONNECTED here, which is why blindTransferFailed maps CONNECTED to CSTA_HELD.
int32_t holdingState(const sCstaaPcSpecificData& side)
{
    return CstaIsThisSideHolding(side.m_localSide) ? CSTA_STATE_HOLD : CSTA_STATE_CONNECTED;
}

// Builds an event from the given arguments and sends it with the given connection state. A failure
// is traced and not returned, so a sequence of events goes on after one of them fails. The device
// information and the cause must be set before the call.
template <typename Builder, typename... Args>
void wtrSend(int32_t state, const char* what, Args... args)
{
    Builder b(args...);
    if (!b.sendCstaEventMsg(state))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferCstaInfo: %s not sent.", what);
}

// Tests just for the absence of the two special kinds of transfer. It does not check that a blind
// transfer is in progress.
bool plainBlindTransfer(const sCstaaPcSpecificData& side)
{
    return !(side.m_flags & (CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM));
}

// The handover marks sit in different flag words, one in each, and either is enough. The marks
// themselves stay set; what is cleared is the indication in the call context.
void clearHandoverIndication(const sCstaaPcSpecificData& side)
{
    if (((side.m_flags & CSTA_HANDOVER_TO_ONS) || (side.m_flags2 & CSTA2_HANDOVER_TO_OND)) && UceRWcontext)
        UceRWcontext->clearStatusIndication3(kWtrInd3Handover);
}

// Rewrites the cause in place, so it must run once per recall: 15 becomes 83, but a second call
// would turn that 83 into 82.
void recallCause(sCstaaPcSpecificData& side)
{
    side.m_currentCstaCause = side.m_currentCstaCause == kWtrCauseBusy ? kWtrCauseRecallBusy : kWtrCauseRecall;
}

// The HELD events of a recall: own party first, then the partner's.
void sendRecallHelds(sCstaaPcSpecificData& side, int32_t state, const char* who)
{
    // The two checks are independent, so the recall may send two HELD events, one or none. The
    // active device is switched before each event because the holding party differs.
    if (CstaIsThisSideHolding(side.m_localSide))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        wtrSend<cCstaEvtHeld>(state, "HELD", side.m_localSide, side.m_localSide);
        // D1 is the transferring side. When the local side is transferring, its own hold reads as
        // D1 holding D2, and the partner's hold below reads the other way round.
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: %s sends Held evt for %s", who,
                   side.m_transferringSide == side.m_localSide ? "D1 holding D2" : "D2 holding D1");
    }
    if (CstaIsThisSideHolding(side.m_remoteSide))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        wtrSend<cCstaEvtHeld>(state, "HELD", side.m_remoteSide, side.m_localSide);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: %s sends Held evt for %s", who,
                   side.m_transferringSide == side.m_localSide ? "D2 holding D1" : "D1 holding D2");
    }
}

// Takes over the identity of the transferred-to party, then reports the transfer from this side's
// point of view. The state stays unchanged on each path, since the outcome arrives in a later
// event.
int blindTransferSetUp(sCstaaPcSpecificData& side, const sCstaInfoData& info)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: CT_ACTION_BLIND_TRANSFER_SETUP");
    // The continuity mark goes into the common context before the second-call check, so it is
    // recorded whichever call receives the information.
    if (wtrField<uint8_t>(info, kCtContinuityAt) && g_pCstaSvcCommonCtx)
    {
        g_pCstaSvcCommonCtx->m_continuityCheckFailure = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: setting m_continuityCheckFailure in CstaSvcCommonCtx");
    }
    if (side.m_flags & CSTA_SECOND_CALL)
        return CSTA_NO_STATE_CHANGE;
    sCstaDeviceInfo& to = side.m_device[CSTA_TRANSFERRED_TO];
    // An empty number means that the transferred-to party is not known here. No id is stored then,
    // but the events below are still sent.
    if (to.deviceID.m_dn[0] != '\0')
    {
        // The id is copied out of the record, so it stays valid when the record is freed. It is
        // adopted only with context type 55; otherwise the party keeps the key it already has.
        const auto uid = wtrField<sCommonContextId>(info, kCtContextAt);
        if (uid.contextType == kWtrContextTypeCsta)
        {
            to.uKeyOrUID.cstaUID = uid;
            to.m_isCstaUID = 1;
            const std::string toText(to.getDnUri(false).substr(0, 128));
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: cstaUID = %s stored for partner %s",
                       CstaCtxToStr(&uid), toText.c_str());
            // When the originally called party has the same number as the transferred-to party, it
            // receives the same id, so both entries refer to one call. Both texts are cut to 128
            // characters before the comparison, so a difference beyond that point is not seen.
            sCstaDeviceInfo& called = side.m_device[CSTA_ORIG_CALLED];
            if (toText == called.getDnUri(false).substr(0, 128))
            {
                called.uKeyOrUID.cstaUID = uid;
                called.m_isCstaUID = 1;
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: cstaUID = %s stored for origcalled %s",
                           CstaCtxToStr(&uid), toText.c_str());
            }
        }
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: cstaUID NOT found in uceNumberInfo");
    }
    // The intercom mark is swapped for its clearing mark in one step, and just when side 1 is the
    // transferring side.
    if ((side.m_flags2 & CSTA2_INTERCOMCALL) && side.m_transferringSide == 1)
    {
        wtrSetFlags2(side, CSTA2_INTERCOMCALL_CLEAR, CSTA2_INTERCOMCALL);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Clearing 2-way INTERCOMCALL");
    }
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    // The party that stays in the call reports its present state, hold or connected. The
    // transferring side reports NULL because its own connection ends with the transfer, and then
    // follows with the blind-transfer FAILED event.
    if (side.m_localSide != side.m_transferringSide)
        wtrSend<cCstaEvtTransferred>(holdingState(side), "TRANSFERRED", side.m_transferringSide);
    else
    {
        wtrSend<cCstaEvtTransferred>(CSTA_STATE_NULL, "TRANSFERRED", side.m_transferringSide);
        // D1's blind-transfer events report a call id of their own: the
        // call's id with its first byte marking the transfer's side.
        if (g_pCstaSvcCommonCtx)
        {
            // Works on a copy, so the current context name stays as it is. Just the first byte
            // changes: if the conversion gave 1, it would become 5. The id is stored before the
            // FAILED event below, the first blind-transfer event of D1 sent here.
            sCommonContextId blocking = UceCurrCtxname;
            blocking.contextName[0] = static_cast<char>(
                cmsSvcUtility::getCmsCallIdConversion(side.m_transferringSide) + 4);
            g_pCstaSvcCommonCtx->m_d1BlockingCallId = blocking;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: D1 Blocking Callid is %s ",
                       CstaCtxToStr(&blocking));
        }
        wtrSend<cCstaEvtBTFailed>(CSTA_STATE_FAILED, "blind-transfer FAILED", side.m_transferringSide);
    }
    // On this kind of handover the transferred-to and originally called entries take over the
    // transferring party's display. This comes after the events above, which therefore go out with
    // the earlier display values.
    if (side.m_flags2 & CSTA2_HANDOVER_TO_OND)
    {
        const sCstaDeviceInfo& transferring = side.m_device[CSTA_TRANSFERRING_DEVICE];
        side.m_device[CSTA_TRANSFERRED_TO].m_display = transferring.m_display;
        side.m_device[CSTA_ORIG_CALLED].m_display = transferring.m_display;
    }
    // From here on a denial can no longer simply return to the previous state: transferDenied
    // tests this flag and passes the case to the shared processing. It is set even if an event
    // above could not be sent.
    wtrSetFlags(side, CSTA_TRANSFERRED_EVENT_SENT);
    return CSTA_NO_STATE_CHANGE;
}

// Turns a failed blind transfer into a recall. D2 reports the failure and the diversion back to
// the transferring party, while D1 takes the call back. On both sides noRetrieve decides between
// ending in a holding or held state at once and moving on to CSTA_RECALLING.
int blindTransferFailed(sCstaaPcSpecificData& side, const sCstaInfoData& info, UceDistributor* d)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: transfer failed.");
    // The cause must be in place before FAILED is sent. recallCause then derives the recall cause
    // from it, so this order keeps the real reason in the FAILED event.
    side.m_currentCstaCause = CstaGetCause(wtrField<int32_t>(info, kCtCauseAt), wtrField<int32_t>(info, kCtReasonAt),
                                           wtrField<uint8_t>(info, kCtCauseFlagAt) != 0);
    // CstaWaitTransferRespReleaseAckMySide reads this flag and, for D2, then reports the far
    // party's connection as cleared too.
    wtrSetFlags(side, CSTA_RELEASEB);
    wtrSetFlags(side, CSTA_CT_FAIL);
    // True for a plain blind transfer, whatever the retrieve flag says. A single-step transfer or
    // a transfer to VM gives true just when CSTA_NO_AUTO_RETRIEVE is set, and otherwise leads to
    // CSTA_RECALLING.
    const bool noRetrieve = plainBlindTransfer(side) || (side.m_flags & CSTA_NO_AUTO_RETRIEVE);
    const int32_t deviceId = CstaGetDeviceId();
    if (deviceId == CSTA_DEVICE_D2)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Handling DEVICE_D2");
        // Taken once before any event goes out, so that all events of this sequence and the
        // returned state agree.
        const int32_t state = holdingState(side);
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
        wtrSend<cCstaEvtFailed>(state, "FAILED", side.m_transferringSide);
        // Remembered for the release acknowledgement, which then clears the far connection with
        // state FAILED instead of CONNECTED.
        wtrSetFlags(side, CSTA_FAILED_EVENT_SENT);
        // Must stay between FAILED and DIVERTED. FAILED carries the original cause; DIVERTED and
        // ESTABLISHED carry the recall cause, for example 83 after a busy party.
        recallCause(side);
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_TRANSFERRING_DEVICE);
        wtrSend<cCstaEvtDiverted>(state, "DIVERTED", side.m_transferringSide, side.m_localSide);
        if (noRetrieve)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Handling DEVICE_D2 for BT or SST from holding/held "
                                        "Imm Recall no auto-retrieve");
            CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
            wtrSend<cCstaEvtEstablished>(state, "ESTABLISHED", side.m_transferringSide, side.m_localSide);
            // The HELD events use the plain recall cause 82, even where ESTABLISHED went out with
            // 83.
            side.m_currentCstaCause = kWtrCauseRecall;
            sendRecallHelds(side, state, "D2");
            CstaResetFlagsUponAnswer();
            // A side that is not holding in this recall is the held one, so CONNECTED leads to
            // CSTA_HELD.
            return state == CSTA_STATE_HOLD ? CSTA_HOLDING : CSTA_HELD;
        }
        clearHandoverIndication(side);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Handling DEVICE_D2 for SST or TransfertoVM Imm Recall "
                                    "from estab -> going to CstaRecalling");
        return CSTA_RECALLING;
    }
    // A second call sends no recall events. It has still recorded the cause and raised
    // CSTA_RELEASEB and CSTA_CT_FAIL above.
    if (side.m_flags & CSTA_SECOND_CALL)
        return CSTA_NO_STATE_CHANGE;
    // First call: the side is D1, the call comes back to it.
    const int32_t state = holdingState(side);
    // The order of these two lines matters: the remote party is kept as last redirecting device
    // before its own entry is refilled from the calling party.
    CstaSetDeviceInfo(CSTA_LAST_REDIRECTING, side.m_remoteParty);
    CstaSetDeviceInfo(side.m_remoteParty, CSTA_CALLING);
    if (noRetrieve)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaWaitTransferCstaInfo: BT or SST in holding/held Immediate Recall to D1 no auto-retrieve.");
        if (g_pCstaSvcCommonCtx)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: D1 blocking callId is %s.",
                       CstaCtxToStr(&g_pCstaSvcCommonCtx->m_d1BlockingCallId));
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        // The blind-transfer connection is closed before the recalled call is reported as
        // established, and with the failure cause, since recallCause runs after it. It is sent
        // directly and not through sendBtCleared, so the flag that guards against a second sending
        // is left as it was.
        wtrSend<cCstaEvtBTConnectionCleared>(CSTA_STATE_NULL, "blind-transfer CONNECTIONCLEARED", side.m_localSide);
        recallCause(side);
        // With CSTA_NO_AUTO_RETRIEVE the side reports its real state, which may be HOLD. A plain
        // blind transfer without that flag reports CONNECTED first, and the HELD events that
        // follow describe the hold. The flag is read before CstaResetFlagsUponAnswer runs.
        wtrSend<cCstaEvtEstablished>((side.m_flags & CSTA_NO_AUTO_RETRIEVE) ? state : CSTA_STATE_CONNECTED,
                                       "ESTABLISHED", side.m_localSide, side.m_localSide);
        side.m_currentCstaCause = kWtrCauseRecall;
        sendRecallHelds(side, state, "D1");
        CstaResetFlagsUponAnswer();
        return state == CSTA_STATE_HOLD ? CSTA_HOLDING : CSTA_HELD;
    }
    // Here the call has to be fetched back, so a retrieve request goes to the call engine and the
    // side waits for the result in CSTA_RECALLING.
    CstaSend3PCCRequest(d, CSTA_REQ_RETRIEVECALL, true);
    wtrSetFlags(side, 0, CSTA_SEND_EVT_FROM_BLOCKING_CTX);
    clearHandoverIndication(side);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Handling DEVICE_D1 for SST or TransfertoVM Imm Recall from "
                                "estab -> going to CstaRecalling");
    return CSTA_RECALLING;
}

// The refusal of a transfer request: 503 is a busy resource, any other code
// a privilege violation.
void refuseTransfer(sCstaaPcSpecificData& side, int32_t request, int32_t responseCode)
{
    // The current event is the denial and not the application's request, so the request being
    // refused is recorded before the negative response goes out.
    side.m_request = request;
    if (responseCode == kWtrResponseBusy)
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
    else
        CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationSpecifiedDevice");
}

// Marks the current event's multi-way call information as the answer to a
// CSTA request (a single-step transfer) or not, for the shared processing.
bool markCstaRequest(const sCstaaPcSpecificData& side, void* event)
{
    // The void pointer must have been made from a UceEvent pointer, as the static cast relies on
    // it. A null event or one of another class gives false and nothing is changed.
    auto* callEvent = dynamic_cast<UceCallEvent*>(static_cast<UceEvent*>(event));
    if (!callEvent)
        return false;
    // Writes straight into the event's own data, so code that reads the event later sees the mark.
    // The offset holds because the data is taken to begin with an sUceMWCInfo.
    uint8_t* flags = callEvent->get_data() + offsetof(sUceMWCInfo, m_mwciFlags);
    // The bit is cleared as well as set, so a mark already in the event does not survive for a
    // transfer of another kind.
    if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
        *flags |= UCE_MWCI_FLAGS_CSTA_REQUEST;
    else
        *flags &= static_cast<uint8_t>(~UCE_MWCI_FLAGS_CSTA_REQUEST);
    return true;
}

// Hands the outcome on to the shared transfer-response processing, which
// sends the TRANSFERRED and clearing events and chooses the next state; the
// event's information is marked as the answer to a CSTA request first when
// a single-step transfer is in progress.
int handOn(const sCstaaPcSpecificData& side, void* event, void* distributor, const char* handler, int32_t type)
{
    // Failing to mark the event is just traced; the shared processing runs either way.
    if (!markCstaRequest(side, event))
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Failed processing MWCI_BLIND_TRANSFER_REQ.", handler);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Set MWC cstaRequest=%s.", handler,
                   (side.m_flags & CSTA_SINGLESTEPTRANSFER) ? "true" : "false");
    return CstaProcessTransferResponse(type, distributor);
}

// Three outcomes are possible. A plain transfer not yet reported goes back to the previous state.
// A single-step transfer not yet reported is refused, and on the transferring side the call is
// also retrieved. A second call, or a transfer already reported as TRANSFERRED, goes to the shared
// processing. The parameter own affects the trace texts and nothing else.
int transferDenied(sCstaaPcSpecificData& side, const sUceMWCInfo& info, void* event, void* distributor,
                   const char* handler, bool own)
{
    const bool firstCallNothingSent = !(side.m_flags & (CSTA_SECOND_CALL | CSTA_TRANSFERRED_EVENT_SENT));
    const int32_t code = info.m_mwciSpeData.m_transferResult.m_responseCode;
    if (firstCallNothingSent && !(side.m_flags & CSTA_SINGLESTEPTRANSFER))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: CT DENIED before Transferred sent. Return to previous state.", handler);
        // The negative response is tied to the transferring side, so the two sides of the call do
        // not both answer one request.
        if (side.m_transferringSide == side.m_localSide)
            refuseTransfer(side, CSTA_REQ_TRANSFERCALL, code);
        return side.m_previousState;
    }
    if (firstCallNothingSent)
    {
        clearHandoverIndication(side);
        if (own)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: SST DENIED before Transferred sent. Sending NACK to CTIGATE", handler);
        // The other side has nothing to answer or retrieve and simply resumes its earlier state.
        if (side.m_transferringSide != side.m_localSide)
            return side.m_previousState;
        // Each half call's handler words the retrieval its own way.
        if (own)
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: SST DENIED before Transferred sent. Send NACK and retrieve the call",
                       handler);
        else
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s:SST DENIED before Transferred sent.Sending NACK and retrieve the call",
                       handler);
        // Control goes on to handOn after the refusal, because the call still has to be retrieved.
        // Returning here would leave that undone.
        refuseTransfer(side, CSTA_REQ_SINGLESTEPTRANSFERCALL, code);
    }
    return handOn(side, event, distributor, handler, UCE_MWCI_CALL_TRANSFER_DENIED);
}

void registerForReleaseAck(const sCstaaPcSpecificData& side, void* distributor)
{
    // Side 1 asks to see the acknowledgement of model 1's A-side release as well; side 0 returns
    // without registering. A failed registration is traced and does not stop the move to the
    // timeout state.
    if (side.m_localSide != 1)
        return;
    if (auto* d = static_cast<UceDistributor*>(distributor))
        if (d->register_for_preprocessing(kWtrOwnerIts, EvUCEReleaseAckA, pCstaBSvc, false) != 0)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferResp: release acknowledgement not registered.");
}

// Shared body of the two multi-way call handlers. The parameter own tells which half call the
// information came from and decides who records the ring transfer and who reports a timeout. If
// the information cannot be read, the state stays as it is.
int waitMwcInfo(void* event, void* distributor, bool own)
{
    const char* handler = own ? "CstaWaitTransferRespMWCInfoMySide" : "CstaWaitTransferRespMWCInfoOtherSide";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    auto info = std::make_unique<sUceMWCInfo>();
    const int rc = CstaGetMWCInfoData(*info, static_cast<UceDistributor*>(distributor));
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error=%d retrieving MWCInfoData.", handler, rc);
        return CSTA_NO_STATE_CHANGE;
    }
    const int32_t type = info->m_multiWayCallInfoType;
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        // An allowed transfer whose target has not answered is a ring transfer. This is recorded
        // before the shared processing runs. On a first call without a blind transfer the ring
        // mark replaces the normal one, so the two do not stand together.
        if (!own && !info->m_mwciSpeData.m_transferResult.m_transferToAnswered)
        {
            if (g_pCstaSvcCommonCtx)
                g_pCstaSvcCommonCtx->m_transfer_to_answer = 0;
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Set transfer_to_answer=false.", handler);
            if (!(side.m_flags & (CSTA_SECOND_CALL | CSTA_BLIND_TRANSFER_IN_PROGRESS)))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: First call, no BT flag, Ring-Transfer case.", handler);
                wtrSetFlags(side, CSTA_RING_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
            }
        }
        return CstaProcessTransferResponse(type, distributor);
    case UCE_MWCI_CT_COMPLETE_PRIMARY:
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        return CstaProcessTransferResponse(type, distributor);
    case UCE_MWCI_CALL_TRANSFER_FAIL:
        return handOn(side, event, distributor, handler, type);
    case UCE_MWCI_CALL_TRANSFER_DENIED:
        return transferDenied(side, *info, event, distributor, handler, own);
    case UCE_MWCI_CT_TIME_OUT:
        // Just the other side's handler sends FAILED; the side's own handler merely raises
        // CSTA_CT_FAIL. Both then register for the acknowledgement and move to the timeout state.
        // The event is marked here without calling the shared processing, unlike in handOn.
        if (!own)
        {
            if (markCstaRequest(side, event))
                CSTA_TRACE(CSTA_LVL_DETAIL, "%s: callEvent->edata.multiWayCallInfo.m_cstaRequest set to %s", handler,
                           (side.m_flags & CSTA_SINGLESTEPTRANSFER) ? "true" : "false");
            else
                CSTA_FAIL(CSTA_LVL_ERROR, "Error Processing UCE_MWCI_CT_TIME_OUT - unable to update callEvent");
            wtrSetFlags(side, CSTA_RELEASEB);
            wtrSetFlags(side, CSTA_CT_FAIL);
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
            // Set before the event is built, so that FAILED reports 69 and not a cause left from
            // an earlier step.
            side.m_currentCstaCause = kWtrCauseNwOutOfOrder;
            cCstaEvtFailed failed(side.m_transferringSide);
            if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
                CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", handler);
        }
        else
            wtrSetFlags(side, CSTA_CT_FAIL);
        registerForReleaseAck(side, distributor);
        return CSTA_TRANSFER_TIMEOUT;
    default:
        return CSTA_NO_STATE_CHANGE;
    }
}
}  // namespace

// Acts on the release of the A leg during a blind transfer made by side 0. If the leg itself
// released, D1 has gone: its blind-transfer connection is cleared and the side terminates. If the
// call engine made the release, nothing is sent and the side keeps waiting.
int CstaAWaitTransferRespReleaseA(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAWaitTransferRespReleaseA";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    // Stopped before the release is looked up, so the timer ends even when no release is found.
    CstaStopTimer();
    const cUceRelease* release = waitRelease(kH);
    if (!release)
        return CSTA_NO_STATE_CHANGE;
    // Stored ahead of the checks below, so the cause is kept for later events even when this
    // handler sends nothing.
    side.m_currentCstaCause = releaseCause(*release);
    if (!(side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) || (side.m_flags & CSTA_SECOND_CALL))
        return CSTA_NO_STATE_CHANGE;
    if (side.m_transferringSide != 0 || currentModel(distributor) != kWtrOwnerIts)
        return CSTA_NO_STATE_CHANGE;
    if (fromLeg(0, *release))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release from SIP, D1 released.", kH);
        sendBtCleared(side, kH);
        return CSTA_TERMINATING;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release from UCE for A-side transfe, transfer failed.", kH);
    return CSTA_NO_STATE_CHANGE;
}

// Acts on the release of the B leg. For D1 of a blind transfer it clears the blind-transfer
// connection; for a consultation transfer it just notes that the B side is the one releasing.
int CstaBWaitTransferRespReleaseB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaBWaitTransferRespReleaseB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const uceModelID_t model = currentModel(distributor);
    const cUceRelease* release = waitRelease(kH);
    if (!release)
        return CSTA_NO_STATE_CHANGE;
    // All four conditions must hold: a blind transfer, the first call, this side being D1, and the
    // clearing event not yet sent. The last one fails once sendBtCleared has run, so a second
    // release does not repeat the event.
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_SECOND_CALL) &&
        CstaGetDeviceId() == CSTA_DEVICE_D1 && !(side.m_flags & CSTA_SEND_EVT_FROM_BLOCKING_CTX))
    {
        side.m_currentCstaCause = releaseCause(*release);
        sendBtCleared(side, kH);
        // The event goes out for any model, but the state changes for model 2 alone.
        if (model != kWtrOwnerOts)
            return CSTA_NO_STATE_CHANGE;
        // A release by the leg itself still passes through CSTA_TERMINATING, whereas one made by
        // the call engine goes directly to CSTA_IDLE.
        if (fromLeg(1, *release))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release from SIP.", kH);
            return CSTA_TERMINATING;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Release from UCE, call is clearing.", kH);
        return CSTA_IDLE;
    }
    if (model == kWtrOwnerOts && (side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "%s:While processing consultation transfer,D3 releases the call.Set CSTA_RELEASEB", kH);
        // Read at the release acknowledgement, where it selects side 1 instead of side 0 as the
        // releasing side.
        wtrSetFlags(side, CSTA_RELEASEB);
    }
    return CSTA_NO_STATE_CHANGE;
}

// Covers the case where the acknowledgement arrives before any other handler has cleared D1's
// blind-transfer connection. No release is read here, so the event uses the cause already stored.
int CstaBWaitTransferRespReleaseAckA(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_SECOND_CALL) &&
        CstaGetDeviceId() == CSTA_DEVICE_D1 && !(side.m_flags & CSTA_SEND_EVT_FROM_BLOCKING_CTX))
    {
        sendBtCleared(side, "CstaBWaitTransferRespReleaseAckA");
        return CSTA_TERMINATING;
    }
    return CSTA_NO_STATE_CHANGE;
}

// Reports the consulted party's answer. It applies to the second call of a transfer that is not
// blind; a side that was waiting for media after an answer is left alone.
int CstaWaitTransferRespAnswer(void* /*event*/, void* /*distributor*/)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if (!(side.m_flags & CSTA_SECOND_CALL) || (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) ||
        side.m_previousState == CSTA_ANSWERED_WAIT_FOR_MEDIA)
        return CSTA_NO_STATE_CHANGE;
    // Zeroed so that a cause from an earlier step does not appear in ESTABLISHED.
    side.m_currentCstaCause = 0;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    cCstaEvtEstablished established(1, side.m_localSide);
    if (!established.sendCstaEventMsg(CSTA_STATE_CONNECTED))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferRespAnswer: ESTABLISHED not sent.");
    // A ring transfer whose consulted party answered goes on as a
    // consultation transfer; a refused or failed transfer then returns to
    // Established.
    wtrSetFlags(side, 0, CSTA_RING_TRANSFER_IN_PROGRESS);
    wtrSetFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
    side.m_previousState = CSTA_ESTABLISHED;
    return CSTA_NO_STATE_CHANGE;
}

// Sorts the CSTA information by type, and call-transfer information further by action. If the
// record cannot be read, or its type or action is not handled here, the side keeps waiting.
int CstaWaitTransferCstaInfo(void* /*event*/, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo for %s", side.m_localSide == 0 ? "ASIDE" : "BSIDE");
    auto* d = static_cast<UceDistributor*>(distributor);
    auto info = std::make_unique<sCstaInfoData>();
    const int rc = CstaGetCSTAInfoData(*info, d);
    if (rc != CSTA_GET_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferCstaInfo: Error=%d retrieving CSTAInfoData.", rc);
        return CSTA_NO_STATE_CHANGE;
    }
    switch (info->m_CstaInfoType)
    {
    case CSTAINFO_TYPE_CALL_TRANSFER:
    {
        const int32_t action = wtrField<int32_t>(*info, kCtActionAt);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: CtActionType=%s", ctActionTypeToStr(action));
        switch (action)
        {
        case CT_ACTION_BLIND_TRANSFER_SETUP:
            return blindTransferSetUp(side, *info);
        case CT_ACTION_BLIND_TRANSFER_FAIL:
            return blindTransferFailed(side, *info, d);
        // A blocked request sends the second call back to its previous state. The first call
        // ignores it.
        case CT_ACTION_REQUEST_BLOCKED:
            if (!(side.m_flags & CSTA_SECOND_CALL))
                return CSTA_NO_STATE_CHANGE;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: CT blocked in 2nd ctxt. Return to previous state");
            return side.m_previousState;
        default:
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Ignoring CT Info data (%d)", action);
            return CSTA_NO_STATE_CHANGE;
        }
    }
    case CSTAINFO_TYPE_PARK_OK:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Call Park is successful");
        // The park mark is set and the transfer mark removed before the shared park processing is
        // called, so that it finds the flags already in their new state.
        wtrSetFlags2(side, CSTA2_PARK_TO_SERVER);
        wtrSetFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        // The record is lent, not handed over: it is freed when this function returns, so the
        // pointer must not be kept.
        return CstaProcessCSTAInfoCPKSuccess(info.get(), d);
    case CSTAINFO_TYPE_PARK_FAILED:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Call Park fails. go back to previous state");
        // Removes both marks, so the restored state carries no trace of the park or of the
        // transfer.
        wtrSetFlags2(side, 0, CSTA2_PARK_TO_SERVER);
        wtrSetFlags(side, 0, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        return side.m_previousState;
    // Offset 8, the action word of a call-transfer record, must hold 1 here. Any other value
    // leaves the media as they are.
    case CSTAINFO_TYPE_MEDIA_RENEGOTIATION:
        // The side's media are brought up to date; the events of the
        // transfer's outcome carry them.
        if (wtrField<int32_t>(*info, kCtActionAt) == 1)
            CstaCheckUpdateCallMedia(wtrField<uint32_t>(*info, kWtrMediaTypeAt), wtrField<uint8_t>(*info, kWtrMediaModeAt),
                                     wtrField<uint8_t>(*info, kWtrMediaFlagAt) != 0);
        return CSTA_NO_STATE_CHANGE;
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaWaitTransferCstaInfo: Ignoring CSTA Info type (%d)", info->m_CstaInfoType);
        return CSTA_NO_STATE_CHANGE;
    }
}

int CstaWaitTransferRespMWCInfoMySide(void* event, void* distributor)
{
    return waitMwcInfo(event, distributor, true);
}

int CstaWaitTransferRespMWCInfoOtherSide(void* event, void* distributor)
{
    return waitMwcInfo(event, distributor, false);
}

// Two requests are accepted while the transfer is pending, clear connection and reconnect, and
// both lead to CSTA_RELEASING when the release is raised. They differ in when the application gets
// its answer.
int CstaWaitTransferRespRequest(void* event, void* distributor)
{
    constexpr int32_t kReleaseCause = 16;  // call-engine cause of an application's clearing
    constexpr int32_t kCauseCleared = 3;
    constexpr int32_t kCauseNormal = 2;
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const int32_t request = CstaGetCurrentRequest();
    CSTA_TRACE(CSTA_LVL_DETAIL, "Request=%s.", CstaRequestIdToStr(request));
    switch (request)
    {
    case CSTA_REQ_CLEARCONNECTION:
        // A release that cannot be raised is not reported as done.
        if (!CstaProcessClearConnection(event, distributor, kReleaseCause))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferRespRequest: release not raised.");
            CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
            return CSTA_NO_STATE_CHANGE;
        }
        CstaSendPosAckResponseMsg(kCauseCleared);
        return CSTA_RELEASING;
    case CSTA_REQ_RECONNECTCALL:
        // The mark is raised and the positive response sent before the release, so the release
        // already runs as part of a reconnect. Since the answer cannot be taken back, a release
        // that fails afterwards is not followed by a negative response.
        wtrSetFlags(side, CSTA_RECONNECT_IN_PROGRESS);
        CSTA_TRACE(CSTA_LVL_DETAIL, "Release and reconnect started.");
        CstaSendPosAckResponseMsg(kCauseNormal);
        if (!CstaProcessClearConnection(event, distributor, kReleaseCause))
        {
            // Answered already: the side stays, the mark goes.
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaWaitTransferRespRequest: release of the reconnect not raised.");
            wtrSetFlags(side, 0, CSTA_RECONNECT_IN_PROGRESS);
            return CSTA_NO_STATE_CHANGE;
        }
        return CSTA_RELEASING;
    // Any other request is refused as busy, and the pending transfer goes on undisturbed.
    default:
        CSTA_TRACE(CSTA_LVL_DETAIL, "Reject other requests with RESOURCEBUSY");
        CstaSendNegAckResponseMsg(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy");
        return CSTA_NO_STATE_CHANGE;
    }
}

// Sends the closing events once this side's own release is acknowledged. D2 of a blind transfer
// and a consultation transfer in model 3 report the connections and go to CSTA_IDLE. D1 on its
// first call otherwise ends in CSTA_TERMINATING, and the remaining cases keep waiting.
int CstaWaitTransferRespReleaseAckMySide(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaWaitTransferRespReleaseAckMySide";
    constexpr int32_t kCauseCancelled = 6;
    constexpr int32_t kCauseCleared = 3;
    constexpr uceModelID_t kAssociator = 3;
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    // Taken before the events below change any device information, and used again in the final
    // return.
    const bool d1 = CstaGetDeviceId() == CSTA_DEVICE_D1;
    // The first argument names the connection that ended, and the local side is always the one
    // reporting it. The active device must be set before each call.
    auto clearedFor = [&](int32_t connectionSide, int32_t state) {
        cCstaEvtConnectionCleared cleared(connectionSide, side.m_localSide);
        if (!cleared.sendCstaEventMsg(state))
            CSTA_FAIL(CSTA_LVL_ERROR, "%s: CONNECTIONCLEARED not sent.", kH);
    };
    if ((side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side.m_flags & CSTA_SECOND_CALL))
    {
        if (!d1)
        {
            // For such a call the B party is reported as FAILED first, and the clearing events
            // follow with the same cause, 6.
            if (side.m_flags & CSTA_MLHG_CALL)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "Released before transfer finished. Send Failed event.");
                CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
                side.m_currentCstaCause = kCauseCancelled;
                cCstaEvtFailed failed(1);
                if (!failed.sendCstaEventMsg(CSTA_STATE_FAILED))
                    CSTA_FAIL(CSTA_LVL_ERROR, "%s: FAILED not sent.", kH);
            }
            // The far connection is cleared before the side's own. Its state must match what was
            // last reported: FAILED if that event was sent, otherwise CONNECTED.
            if (side.m_flags & CSTA_RELEASEB)
            {
                CstaSetDeviceInfo(CSTA_ACTIVE, side.m_remoteParty);
                clearedFor(side.m_remoteSide,
                           (side.m_flags & CSTA_FAILED_EVENT_SENT) ? CSTA_STATE_FAILED : CSTA_STATE_CONNECTED);
            }
            CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
            clearedFor(side.m_localSide, CSTA_STATE_NULL);
            return CSTA_IDLE;
        }
        // CstaBWaitTransferRespReleaseB or CstaBWaitTransferRespReleaseAckA may have sent this
        // already. D1 then leaves through the last return with CSTA_TERMINATING.
        if (!(side.m_flags & CSTA_SEND_EVT_FROM_BLOCKING_CTX))
            sendBtCleared(side, kH);
    }
    else if ((side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS) && currentModel(distributor) == kAssociator)
    {
        // CSTA_RELEASEB decides who hung up. With the flag set and local side 0, side 1 is cleared
        // with state CONNECTED and then side 0 with NULL. With the flag set and local side 1, the
        // releasing side is the local one, so just the NULL event is sent.
        const int32_t releasing = (side.m_flags & CSTA_RELEASEB) ? 1 : 0;
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s side releasing", releasing ? "B" : "A");
        side.m_currentCstaCause = kCauseCleared;
        if (releasing != side.m_localSide)
        {
            CstaSetDeviceInfo(CSTA_ACTIVE, releasing ? CSTA_B_PARTY : CSTA_A_PARTY);
            clearedFor(releasing, CSTA_STATE_CONNECTED);
        }
        CstaSetDeviceInfo(CSTA_ACTIVE, side.m_localParty);
        clearedFor(side.m_localSide, CSTA_STATE_NULL);
        return CSTA_IDLE;
    }
    return d1 && !(side.m_flags & CSTA_SECOND_CALL) ? CSTA_TERMINATING : CSTA_NO_STATE_CHANGE;
}

// Counterpart of the B-side handler for model 1. It sends no event and stores no cause; during a
// consultation transfer it marks the B side as releasing for the later acknowledgement.
int CstaAWaitTransferRespReleaseB(void* /*event*/, void* distributor)
{
    constexpr const char* kH = "CstaAWaitTransferRespReleaseB";
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    const uceModelID_t model = currentModel(distributor);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s.", kH);
    // The release only has to exist; its contents are not read. The null handler name selects the
    // trace texts without a function name.
    if (!waitRelease(nullptr))
        return CSTA_NO_STATE_CHANGE;
    if (model == kWtrOwnerIts && (side.m_flags & CSTA_NORMAL_TRANSFER_IN_PROGRESS))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "While processing consultation transfer,D3 or D2 releases the call.Set CSTA_RELEASEB");
        wtrSetFlags(side, CSTA_RELEASEB);
    }
    return CSTA_NO_STATE_CHANGE;
}
