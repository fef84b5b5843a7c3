// The call-engine request timer of a call context and its end.
#include "CtigateUceTimeout.h"

#include "CstaAgentStates.h"
#include "CstaCallContext.h"
#include "CstaServicesPermitted.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUceRequest.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateForcedOut.h"
#include "OpRtt.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int32_t CCFLAG_SEND_ACK = 0x4;
constexpr int32_t CCFLAG2_DUMMY_CONTEXT = 0x200000;
constexpr int CAUSE_CALL_CANCELLED = 3;

// The forced end of a context: the answer to a ClearConnection that has
// none yet, ConnectionCleared to the monitors of its device, and the audit
// of the call when asked. A ClearConnection the engine accepted already is
// not answered a second time: the application may have given its invoke id
// to a new request since, which the late answer would end.
void forcedRemoval(const cCstaCallContext& x, const char* ctxId, int requestType, bool sendAudit, bool answered)
{
    if (requestType == EvCstaClearConnectionRequest && !answered)
    {
        cCtigateApplResponse p(x.m_callingDeviceDN, x.m_invokeID, x.m_connHdl);
        p.setCstaEvResponsePtr(CtigateNewEventElement("ClearConnectionResponse"));
        CSTA_INF("Sending postive response for ClearConnection TIMEOUT");
        p.sendResponse();
    }
    auto cleared = CtigateNewEventElement("ConnectionClearedEvent");
    if (cleared != nullptr)
    {
        char callId[33];
        cCstaCallContext::reportedCallIdBinToString(x.m_reportedCallId, callId);
        const std::string device = CtigateNumberText(x.m_deviceDN);
        CtigateSetConnection(*cleared, "droppedConnection", callId, device);
        cleared->SetData("releasingDevice/deviceIdentifier", device);
        CtigateSetStateAndCause(*cleared, CSTA_NULL, CAUSE_CALL_CANCELLED);
        cCtigateApplEvent e(x.m_deviceDN, ctxId, -1);
        e.setCstaEvResponsePtr(std::move(cleared));
        CSTA_INF("UCERequestTimeoutCallback: Sending cleared event forced removed context %s", ctxId);
        e.send(nullptr, 0);
    }
    // The engine may still hold the call and report its end later.
    forcedout::note(x.m_deviceDN, x.m_uceCallContextId, forcedout::nowMs());
    if (sendAudit && cCtigateUceRequest::sendAreUThere(x, false, true))
        CSTA_INF("AreUThere request sent without timer for %s csta context %s", x.m_deviceDN, ctxId);
}

// A context forced out ends the call of an agent (and of the agent behind
// its one-number device) that no ConnectionCleared of the engine will end.
void releaseAgent(const cCstaCallContext& x)
{
    std::string ons;
    if (x.m_onsDevice[0] != '\0' && (x.m_flags & CCFLAG_EXT_OND) == 0)
    {
        VString v{std::string_view(x.m_onsDevice)};
        ons = CstaGetServiceID(v);
    }
    CSTA_INF("UCERequestTimeoutCallback: Calling setAgentFree() with dn=%s ons=%s", x.m_deviceDN, ons.c_str());
    cCstaAgentStateEvent::setAgentFree(x.m_deviceDN, "", EV_CSTA_CONNECTION_CLEARED, CSTA_NULL,
                                       ons.empty() ? nullptr : ons.c_str());
}
} // namespace

bool CtigateStartUceRequestTimer(const char* cstaCtxId)
{
    return CtigateStartUceRequestTimer(cstaCtxId, CTIGATE_UCE_REQUEST_TIMEOUT_MS);
}

bool CtigateStartUceRequestTimer(const char* cstaCtxId, int32_t durationMs)
{
    VytTmTimerId timer{};
    if (!CstaCreateKeyedTimer(CSTA_TIMER_UCE_REQUEST, cstaCtxId, durationMs, timer))
        return false;
    // The timer of the context's earlier request ends here: left running, it
    // would end the new request at the earlier one's time.
    VytTmTimerId earlier{};
    if (cCstaCallContext::getTimerId(cstaCtxId, earlier) == 0)
        CstaCancelKeyedTimerOf(CSTA_TIMER_UCE_REQUEST, cstaCtxId, earlier);
    cCstaCallContext::putTimerId(cstaCtxId, &timer);
    return true;
}

void UCERequestTimeoutCallback(const char* ctxId, bool areUThere, bool sendAudit, bool answered)
{
    const cCstaFctTrace fct("UCERequestTimeoutCallback");
    const int savedMask = OpRttXtraMask;
    OpRttXtraMask = 0;
    cCstaCallContext x;
    if (ctxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, x) != 0)
    {
        OpRttXtraMask = savedMask;
        return;
    }
    UpdateCallTraceId(x.m_callingDeviceDN, x.m_calledDeviceDN, false);
    CSTA_INF("UCERequestTimeoutCallback: A request to UCE timed out,  CstaCtxId=%s, requestType=%d, timerValue=%d "
             "seconds. ",
             ctxId, x.m_cstaRequestType, x.m_cstaRequestType == EvCstaJoinCallRequest ? 30 : 8);
    const int t = areUThere ? EvCstaAreUThere : x.m_cstaRequestType;
    if (t == EvCstaAreUThere || t == EvCstaClearConnectionRequest)
        forcedRemoval(x, ctxId, t, sendAudit, answered);
    else
    {
        // Only an application still waiting for the answer gets one; the
        // request ends either way, or the context would refuse the next
        // request as still pending.
        if ((x.m_flags & (CCFLAG_SEND_ACK | CCFLAG_NOTRECEIVED_RESP)) != 0 && x.m_invokeID[0] != '\0')
            CstaVytMessage::CstaSendCSTAErrorToApplication("internalResourceBusy", x.m_invokeID, x.m_connHdl,
                                                           cstatag::SystemResourceAvailability, x.m_callingDeviceDN);
        cCtigateEvent::clearServiceRequest(ctxId, true);
    }
    if (t == EvCstaJoinCallRequest)
        cCtigateUceRequest::sendAreUThere(x, false, true);
    const bool remove = t == EvCstaMakeCallRequest || t == EvCstaClearConnectionRequest ||
                        t == EvCstaConsultRequest || t == EvCstaAreUThere || t == EvCstaJoinCallRequest ||
                        t == EvCstaCallBackNonCallRelatedRequest ||
                        (t == EvCstaChangeConnectionInformationRequest && (x.m_flags2 & CCFLAG2_DUMMY_CONTEXT) != 0);
    if (remove)
    {
        if (cCstaCallContext::delCstaCallContextFromSharedMemory(ctxId) != 0)
            CSTA_ERR("UCERequestTimeoutCallback: Failed to remove context entry for CstaCtxId=%s.", ctxId);
        else
        {
            CSTA_INF("UCERequestTimeoutCallback: Context entry removed successfully for CstaCtxId=%s.", ctxId);
            // The engine may still place the call: its late answer ends it.
            if (t == EvCstaMakeCallRequest)
                forcedout::noteGivenUp(ctxId, x.m_deviceDN, forcedout::nowMs());
        }
    }
    else
    {
        CSTA_INF("UCERequestTimeoutCallback: no context entry removed for CstaCtxId=%s, requestType=%d.", ctxId, t);
        cCstaCallContext::putTimerId(ctxId, nullptr);
    }
    if (t == EvCstaAreUThere)
    {
        std::vector<cCstaCallContext> related;
        cCstaCallContext::getCstaAllDNCallCtxsForRepCallID(x.m_deviceDN, x.m_reportedCallId, related, ctxId);
        if (x.m_keyId[0] != '\0')
            for (const cCstaCallContext& c : related)
                if (c.m_keyId[0] != '\0')
                {
                    CSTA_INF("UCERequestTimeoutCallback: Will attempt to delete context %s", c.m_cstaCtxId);
                    if (cCstaCallContext::delCstaCallContextFromSharedMemory(c.m_cstaCtxId) != 0)
                        CSTA_ERR("[%s] UCERequestTimeoutCallback: Failed to remove context entry.\n", c.m_cstaCtxId);
                    else
                        CSTA_INF("[%s] UCERequestTimeoutCallback: Context entry removed successfully.\n",
                                 c.m_cstaCtxId);
                }
        OpRttXtraMask = savedMask;
        cCtigateCpThread::completePausedMsg(x.m_deviceDN);
        OpRttXtraMask = 0;
    }
    if (t == EvCstaAreUThere || t == EvCstaClearConnectionRequest)
    {
        // The device's presence is read once the forced-out context is gone:
        // read before, it would still show the call that has ended.
        cCtigateCpThread::CallPresenceTrigger(x.m_deviceDN);
        releaseAgent(x);
    }
    OpRttXtraMask = savedMask;
}

void CtigateUceRequestRefused(const char* ctxId, const char* invokeId)
{
    cCstaCallContext x;
    if (ctxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(ctxId, x) != 0)
        return;
    // Answered already, or the context went on to another request.
    if ((x.m_flags & CCFLAG_NOTRECEIVED_RESP) == 0 || x.m_invokeID[0] == '\0' ||
        (invokeId != nullptr && invokeId[0] != '\0' && std::strcmp(x.m_invokeID, invokeId) != 0))
    {
        CSTA_INF("CtigateUceRequestRefused: request %s of CstaCtxId=%s is no longer pending",
                 invokeId != nullptr ? invokeId : "", ctxId);
        return;
    }
    const int t = x.m_cstaRequestType;
    CSTA_ERR("CtigateUceRequestRefused: request %s (type %d) of CstaCtxId=%s did not reach the engine: "
             "internalResourceBusy",
             x.m_invokeID, t, ctxId);
    CstaVytMessage::CstaSendCSTAErrorToApplication("internalResourceBusy", x.m_invokeID, x.m_connHdl,
                                                   cstatag::SystemResourceAvailability, x.m_callingDeviceDN);
    cCtigateEvent::clearServiceRequest(ctxId, true);
    // The engine never saw the request: a context made for the call it was
    // to start holds nothing.
    const bool remove = t == EvCstaMakeCallRequest || t == EvCstaGroupPickupCallRequest ||
                        t == EvCstaJoinCallRequest || t == EvCstaConsultRequest ||
                        t == EvCstaCallBackNonCallRelatedRequest ||
                        (t == EvCstaChangeConnectionInformationRequest && (x.m_flags2 & CCFLAG2_DUMMY_CONTEXT) != 0);
    if (remove && cCstaCallContext::delCstaCallContextFromSharedMemory(ctxId) != 0)
        CSTA_ERR("CtigateUceRequestRefused: Failed to remove context entry for CstaCtxId=%s.", ctxId);
}

void CtigateUceRequestTimeout(const char* cstaCtxId)
{
    // A ClearConnection whose call has not ended may leave the call alive
    // in the engine: the call is audited as after a refusal. The engine's
    // answer to it may have come (the engine, late under load, accepted the
    // clear and has not reported the call's end yet): the application has
    // its answer then.
    cCstaCallContext x;
    if (cstaCtxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(cstaCtxId, x) != 0)
        return;
    const bool clear = x.m_cstaRequestType == EvCstaClearConnectionRequest;
    const bool answered = clear && ((x.m_flags & CCFLAG_NOTRECEIVED_RESP) == 0 || x.m_invokeID[0] == '\0');
    UCERequestTimeoutCallback(cstaCtxId, false, clear, answered);
}

void CtigateCancelUceRequestTimer(const char* cstaCtxId)
{
    VytTmTimerId timer{};
    if (cCstaCallContext::getTimerId(cstaCtxId, timer) != 0)
    {
        CSTA_ERR("CancelUCERequestTimer: ctxId=%s returning because getTimerId failed",
                 cstaCtxId != nullptr ? cstaCtxId : "");
        return;
    }
    const VytTmTimerId none{};
    if (std::memcmp(&timer, &none, sizeof timer) == 0)
        return;
    CstaCancelKeyedTimer(timer);
    cCstaCallContext::putTimerId(cstaCtxId, nullptr);
}
