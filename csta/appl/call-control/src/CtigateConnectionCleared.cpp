// The engine's connection-cleared events: a device left the call. The
// monitors of the reporting device get a ConnectionClearedEvent; the
// connection ends (the context goes) or, held, stays held; and what it
// leaves behind is cleaned up: its timers, a request of an application
// that can no longer complete (answered negatively), an isolated leg, the
// second stage of a reconnection, an orphaned leg of a transfer and the
// line appearances of a keyset left without a call.
#include "CtigateFsm.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaPostDialDigits.h"
#include "CstaSystemManagerT.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateBridgeLineCleared.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateIdleKeysetLines.h"
#include "CtigateOutgoing.h"
#include "CtigateUagateHandler.h"
#include "CtigateUceTimeout.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Context flags, first word: an accepted request still completing, a
// reconnection waiting for its second stage, a one-number-device
// consultation; second word: this connection is being handed over.
constexpr int32_t CC_FLAG_REQUEST_COMPLETING = 0x4 | 0x100;
constexpr int32_t CC_FLAG_RECONNECT_PENDING = 0x80;
constexpr int32_t CC_FLAG_OND_CONSULTATION = 0x1000;
static_assert((CC_FLAG_OND_CONSULTATION & ~cCstaCallContext::kIndexedFlags) == 0,
              "the store keeps the contexts with the consultation flag per device");
constexpr int32_t CC_FLAG2_HANDOVER_TRANSFERRING = 0x2000;
// Event information: the line information is present (0x1000) and says
// secondary line (0x80).
constexpr int32_t CC_INFO_LINE_PRESENT = 0x1000;
constexpr int32_t CC_INFO_SECONDARY_LINE = 0x80;
// Clear: the clearing applies to every appearance of the line.
constexpr uint32_t CC_INFO_ONE_APPEARANCE = 0x40000000u;
// Second event-information word: the line key is not shown with the devices.
constexpr int32_t CC_INFO2_SUPPRESS_LINE_KEY = 0x20;
// Causes: the switching function ended the connection (reported as normal
// clearing), a transfer through call completion left an orphaned leg.
constexpr int CC_CAUSE_SWITCHING_FUNCTION_TERMINATED = 22;
constexpr int CC_CAUSE_NORMAL_CLEARING = 3;
constexpr int CC_CAUSE_TRANSFER_ORPHAN = 95;
// The dump tool's alias, and the engine context of an appearance without a call.
constexpr const char* CC_DUMP_TOOL_ALIAS = "ctigatedump";
const char* const CC_NO_ENGINE_CONTEXT = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
constexpr int CC_TAG_STATE_INCOMPATIBILITY = 1971;
constexpr int32_t CC_CONTEXT_TYPE_CSTA = 90;

bool ccHeld(int32_t state)
{
    return state == CSTA_HOLD || state == CSTA_HOLDONHELD;
}

// The handler's result: a held connection stays held while the call goes
// on; otherwise the state the engine reported.
int ccResult(int32_t previous, int32_t reported)
{
    if (ccHeld(previous) && reported != CSTA_NULL)
        return CSTA_HOLD;
    if (previous == CSTA_HELDCONNECTED && reported != CSTA_NULL)
        return CSTA_HELDCONNECTED;
    return State(reported);
}

void ccPrivateData(cElementBase& element, const cCtigateEvent& e)
{
    const std::string abandoned = CtigateEngineText(e, CSTA_EV_EL_ABANDONED_CALL_DATE_TIME);
    if (!abandoned.empty())
        CtigateSetPrivateItem(element, "abandonedCallTime", abandoned.c_str());
    const std::string released = CtigateEngineText(e, CSTA_EV_EL_TRNK_RELEASE_DATE_TIME);
    if (!released.empty())
        CtigateSetPrivateItem(element, "trunkReleaseTime", released.c_str());
    int32_t extended = 1;
    if (CtigateFromEngine(e) &&
        e.m_pUceMessage->getLongField(CSTA_EV_EL_EXTENDED_CAUSE, CSTA_FIELD_EXTENDED_CAUSE, extended) &&
        extended != 1)
    {
        CSTA_INF("CstaHandleConnectionCleared(): Add extended cause code in the private data");
        CtigateSetPrivateItem(element, "extendedCauseCode", std::to_string(extended).c_str());
    }
}

// The connection is gone: the isolated leg of the device rejoins, a
// reconnection's second stage goes out, the call-route contexts of a call
// the switching function ended are released.
void ccEndedConnection(cCtigateEvent& e)
{
    CSTA_INF("ConnectionCleared lcs=NULL");
    const std::string isolated = getCtxIdWithCCFlagOnDevice(CCFLAG_ISOLATED_CALL_LEG, e.m_cstaCtxId);
    CheckForReconnectSecondStage(&e);
    if (!isolated.empty())
    {
        int32_t bits = CCFLAG_ISOLATED_CALL_LEG;
        cCstaCallContext::removeCstaFlag(isolated.c_str(), bits);
        CSTA_INF("CtigateFsm: context %s to be isolated bit ha been removed", isolated.c_str());
    }
    if (e.m_eventId == EV_CSTAB_CONNECTION_CLEARED && e.m_cause == CC_CAUSE_SWITCHING_FUNCTION_TERMINATED)
    {
        char uce[33] = {};
        ucectxToStr(e.m_uceCallContextId.contextName, uce);
        cSystemManagerT::cleanupCallRouteContextsForUceCtx(uce);
    }
}

void ccDropOndConsultation(const cCtigateEvent& e, const cCstaCallContext& stored)
{
    // Only the device's other contexts that carry the flag, as the store
    // keeps them per device.
    std::vector<std::string> flagged;
    cCstaCallContext::getOtherCallRecordsFlagged(&stored, CC_FLAG_OND_CONSULTATION, cCstaCallContext::OTHERS_ALL, flagged);
    for (const std::string& id : flagged)
    {
        CSTA_INF("[%s:%d] Removing ExternalONDConsult flag from context %s because of ConnectionCleared(NULL).",
                 e.m_cstaCtxId, e.m_seqId, id.c_str());
        int32_t bits = CC_FLAG_OND_CONSULTATION;
        cCstaCallContext::removeCstaFlag(id.c_str(), bits);
    }
}

// A connection cleared in Null: the orphaned leg a transfer through call
// completion left at the releasing device goes too.
void ccDeleteOrphan(const cCtigateEvent& e, const sCstaDeviceInfo& releasing)
{
    char uce[33] = {};
    ucectxToStr(e.m_uceCallContextId.contextName, uce);
    char orphan[17] = {};
    if (cCstaCallContext::getCstaCallContextID(uce, releasing.deviceID.m_dn, orphan) == 0 && orphan[0] != '\0')
    {
        CSTA_INF("Deleting orphaned call for D3=%s UceCtx=%s after transfer via CC for D1=%s", releasing.deviceID.m_dn,
                 uce, e.m_reportingDevice.deviceID.m_dn);
        cCstaCallContext::delCstaCallContextFromSharedMemory(orphan);
    }
    else
        CSTA_INF("Could not find orphaned call for D3=%s UceCtx=%s after transfer via CC for D1=%s. D3 may be non-CSTA "
                 "or external.",
                 releasing.deviceID.m_dn, uce, e.m_reportingDevice.deviceID.m_dn);
}

// A keyset whose unanswered call ended: its first line appearance without a
// call in the engine is cleared as well.
void ccIdleKeysetAppearance(const cCstaCallContext& stored)
{
    cCstaCallContext idle(cCstaCallContext::NO_ID);
    if (cCstaCallContext::getOtherCallRecordInCall(&stored, CC_NO_ENGINE_CONTEXT, idle))
        SendConnectionClearedEvent(idle.m_keyId, idle.m_deviceDN, false, true, true, false);
}

// The application's request that the cleared connection can no longer
// complete is refused instead of being left to its timer.
void ccRefuseOpenRequest(const cCtigateEvent& e, const cCstaCallContext& stored, const std::string& invokeId)
{
    const char* dn = e.m_reportingDevice.deviceID.m_dn;
    cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest(dn, invokeId.c_str());
    if ((stored.m_flags & CC_FLAG_REQUEST_COMPLETING) == 0 && pending == nullptr)
        return;
    CSTA_INF("sending NAK for invokeID %s because connection cleared before request finished", invokeId.c_str());
    int32_t handle = stored.m_connHdl;
    char partner[17] = {};
    if (cCstaCallContext::getCstaContextIdForDevice(dn, invokeId.c_str(), partner) && partner[0] != '\0')
    {
        CSTA_INF("Found partner context %s with invokeID %s", partner, invokeId.c_str());
        VytTmTimerId timer{};
        cCstaCallContext::getTimerId(e.m_cstaCtxId, timer);
        const VytTmTimerId none{};
        int32_t partnerHandle = 0;
        if (std::memcmp(timer.m_bytes, none.m_bytes, sizeof timer.m_bytes) == 0 &&
            cCstaCallContext::getConnHdl(partner, partnerHandle) == 0)
            handle = partnerHandle;
    }
    cCtigateEvent::clearServiceRequest(e.m_cstaCtxId, true);
    CstaVytMessage::CstaSendCSTAErrorToApplication("invalidConnectionState", invokeId.c_str(), handle,
                                                   CC_TAG_STATE_INCOMPATIBILITY, dn);
    CtigateCancelUceRequestTimer(e.m_cstaCtxId);
    if (pending != nullptr)
    {
        CSTA_INF("Cancel timer for dn (%s).", dn);
        cUagateMessageHandler::endPendingRequest(dn);
        cCtigateCpThread::removePausedMsg(dn);
    }
}
} // namespace

void CheckForReconnectSecondStage(cCtigateEvent* event)
{
    int32_t word = 0;
    cCstaCallContext::getCstaFlag(event->m_cstaCtxId, word);
    if ((word & CC_FLAG_RECONNECT_PENDING) == 0)
        return;
    std::string ons;
    cCstaCallContext::getOnsDevice(event->m_cstaCtxId, ons);
    std::vector<cCstaCallContext> contexts;
    cCstaCallContext::getCstaCallContextsForDevice(contexts, event->m_reportingDevice.deviceID.m_dn, nullptr);
    for (const cCstaCallContext& c : contexts)
    {
        CSTA_INF("CheckForReconnectSecondStage checking cstaCtxId %s uceCtx %s Target_onsDevice %s, Current_onsDevice "
                 "%s cc_flags=0x%x",
                 c.m_cstaCtxId, c.m_uceCallContextId, ons.c_str(), c.m_onsDevice, static_cast<unsigned>(c.m_flags));
        if (!ccHeld(c.m_connectionState) || (c.m_keyId[0] != '\0' && (c.m_flags2 & CCFLAG2_HOLDING_CTX) == 0) ||
            !cCstaCallContext::CompareONDStrings(c.m_onsDevice, ons.c_str()) ||
            (c.m_flags & CCFLAG_ISOLATED_CALL_LEG) != 0)
            continue;
        // The held call of the same one-number device is taken back.
        cCtigateEvent retrieve;
        CstaCopyText(retrieve.m_cstaCtxId, sizeof retrieve.m_cstaCtxId, c.m_cstaCtxId);
        std::memcpy(retrieve.m_cstaCallContextId.contextName, cCtigateEvent::strToCtx(c.m_cstaCtxId),
                    sizeof retrieve.m_cstaCallContextId.contextName);
        retrieve.m_cstaCallContextId.contextType = CC_CONTEXT_TYPE_CSTA;
        strToUceCtx(c.m_uceCallContextId, retrieve.m_uceCallContextId.contextName);
        retrieve.m_callSide = c.m_callSide;
        CstaCopyText(retrieve.m_sourceAlias, sizeof retrieve.m_sourceAlias, c.m_uceAlias);
        retrieve.m_callingDevice.deviceID.setDn(c.m_callingDeviceDN);
        retrieve.m_calledDevice.deviceID.setDn(c.m_calledDeviceDN);
        cCtigateUceRequest request(retrieve, 0, CSTA_REQ_RECONNECTRETRIEVE);
        request.send(nullptr, 0);
        break;
    }
    int32_t bits = CC_FLAG_RECONNECT_PENDING;
    cCstaCallContext::removeCstaFlag(event->m_cstaCtxId, bits);
}

int CstaHandleConnectionCleared(cCtigateEvent* event, cCstaCallContext* context)
{
    cCtigateEvent& e = *event;
    cUagateMessageHandler::HandleEventForUaCstaRequest(event);
    int32_t previous = CSTA_NULL;
    cCstaCallContext::getConnectionState(e.m_cstaCtxId, previous);
    if (e.m_eventId != EV_CSTA_CONNECTION_CLEARED && e.m_eventId != EV_CSTAB_CONNECTION_CLEARED)
    {
        CstaHandleUnexpected(event, context);
        CstaHandleBridgeLineConnectionCleared(event);
        CstaHandleLineAppearancesOfIdleDevice(event);
        return ccResult(previous, e.m_localConnectionState);
    }
    sCstaDeviceInfo releasing{};
    e.getEventDevice(CSTA_EV_EL_RELEASING_DEVICE, releasing);
    const sCstaDeviceInfo& dropped = e.m_connectionDevice.dnUriIsNull() ? e.m_reportingDevice : e.m_connectionDevice;
    auto out = std::make_unique<cCtigateApplEvent>(e.m_reportingDevice.deviceID.m_dn, e.m_cstaCtxId, -1);
    std::unique_ptr<cElementBase> element = CtigateNewEventElement("ConnectionClearedEvent");
    if (element != nullptr)
    {
        CtigateSetShownDevice(*element, "releasingDevice", e, releasing);
        CtigateSetConnection(*element, "droppedConnection", e.m_cstaReportedCallId, CtigateDeviceText(e, dropped));
        sCtigateDeviceMarks marks;
        marks.withUid = true;
        if ((static_cast<uint32_t>(e.m_eventInfo) & CC_INFO_ONE_APPEARANCE) == 0)
        {
            CSTA_INF("CstaHandleConnectionCleared(): Event apply to all appearances");
            marks.allAppearances = true;
        }
        marks.lineKeySuppressed = (e.m_eventInfo2 & CC_INFO2_SUPPRESS_LINE_KEY) != 0;
        CtigateMarkDevice(*element, "releasingDevice/deviceIdentifier", e, releasing, marks);
        CtigateMarkDevice(*element, "droppedConnection/deviceID", e, dropped, marks);
    }
    cCstaCallContext stored(cCstaCallContext::NO_ID);
    const bool haveStored = cCstaCallContext::getCstaCallContextFromSharedMemory(e.m_cstaCtxId, stored) == 0;
    const std::string invokeId = haveStored ? std::string(stored.m_invokeID, ::strnlen(stored.m_invokeID, 4)) : "";
    if (element != nullptr)
    {
        const bool staysHeld = ccHeld(previous) && e.m_localConnectionState != CSTA_NULL;
        element->SetData("localConnectionInfo",
                       staysHeld ? "hold" : getConnectionStateStr(e.m_localConnectionState));
        const int cause = e.m_cause == CC_CAUSE_SWITCHING_FUNCTION_TERMINATED ? CC_CAUSE_NORMAL_CLEARING : e.m_cause;
        const char* name = cCtigateEvent::getCauseStr(cause);
        element->SetData("cause", name[0] != '\0' ? name : "normalClearing");
        ccPrivateData(*element, e);
    }
    // The engine tells whether the device's own connection was on a
    // secondary line of its keyset.
    if (std::strcmp(releasing.deviceID.m_dn, e.m_reportingDevice.deviceID.m_dn) == 0 &&
        (e.m_eventInfo & CC_INFO_LINE_PRESENT) != 0)
    {
        int32_t bits = CCFLAG_KEYSET_SECONDARYLINE;
        if ((e.m_eventInfo & CC_INFO_SECONDARY_LINE) != 0)
        {
            CSTA_INF("CstaHandleConnectionCleared: CCFLAG_KEYSET_SECONDARYLINE bit set");
            cCstaCallContext::setCstaFlag(e.m_cstaCtxId, bits);
        }
        else
        {
            CSTA_INF("CstaHandleConnectionCleared: CCFLAG_KEYSET_SECONDARYLINE bit is UNSET");
            cCstaCallContext::removeCstaFlag(e.m_cstaCtxId, bits);
        }
    }
    if (e.m_localConnectionState == CSTA_NULL)
        ccEndedConnection(e);
    if (haveStored && (stored.m_flags & CC_FLAG_OND_CONSULTATION) != 0)
        ccDropOndConsultation(e, stored);

    bool send = true;
    const bool handover = haveStored && (stored.m_flags2 & CC_FLAG2_HANDOVER_TRANSFERRING) != 0;
    if (previous == CSTA_CONNECTED && handover && std::strcmp(e.m_sourceAlias, CC_DUMP_TOOL_ALIAS) == 0)
    {
        int32_t bits = CC_FLAG2_HANDOVER_TRANSFERRING;
        cCstaCallContext::removeCstaFlagAsync(e.m_cstaCtxId, bits, true);
        CSTA_ERR("received ClearConnectionEvent in connected from ctigatedump with SEAMLESS HANDOVER XFER bit set.  "
                 "Clear context and send event");
    }
    else if (previous == CSTA_NULL)
    {
        send = false;
        if (handover)
        {
            int32_t bits = CC_FLAG2_HANDOVER_TRANSFERRING;
            cCstaCallContext::removeCstaFlagAsync(e.m_cstaCtxId, bits, true);
            CSTA_ERR("received ClearConnectionEvent in NULL with SEAMLESS HANDOVER XFER bit set.  Only clear context.");
        }
        else
        {
            e.m_localConnectionState = CSTA_NULL;
            if (e.m_cause == CC_CAUSE_TRANSFER_ORPHAN)
                ccDeleteOrphan(e, releasing);
        }
        CSTA_INF("not sending ClearConnectionEvent because current and new state are NULL");
    }
    if (send)
    {
        if (element != nullptr)
            out->setCstaEvResponsePtr(std::move(element));
        e.attach(std::move(out), CTIGATE_OUT_APPL_EVENT);
    }

    if (haveStored && e.m_localConnectionState == CSTA_NULL && isKeyset(dropped.deviceID.m_dn) &&
        e.m_eventId == EV_CSTA_CONNECTION_CLEARED && (stored.m_flags & CCFLAG_ESTABLISHED) == 0)
        ccIdleKeysetAppearance(stored);

    // Digits still waiting for the call are not sent any more, and no
    // engine answer is awaited.
    if (!CancelPostDialDigitsTimer(e.m_cstaCtxId))
        CtigateCancelUceRequestTimer(e.m_cstaCtxId);
    if (haveStored && e.m_localConnectionState == CSTA_NULL && !invokeId.empty())
        ccRefuseOpenRequest(e, stored, invokeId);

    // A keyset appearance leaving a large conference stays bridged to it;
    // a keyset that left the call shows the lines still in it again.
    CstaHandleBridgeLineConnectionCleared(event);
    CstaHandleLineAppearancesOfIdleDevice(event);
    return ccResult(previous, e.m_localConnectionState);
}
