// Non-network events of a call application: call-engine events, the
// application's own requests and responses, timer expiries, transport
// errors and administrative events, each to its handler and hooks.
#include "sipBaseCallpAppl.h"

#include "sipApplRecords.h"
#include "sipContextInfo.h"
#include "sipEvent.h"
#include "sipMethodHndlrUtils.h"
#include "sipSessionTimer.h"
#include "sipTempUriData.h"
#include "sipTrace.h"
#include "sipUph.h"
#include "sipUtils.h"
#include "sipCmnVytComSepList.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
using tHook = int (cSipBaseCallpAppl::*)(cSipEvent&);

// The SETUP that started an outgoing call stays with the context (process
// heap, freed with the context's other process-local data) so that the
// INVITE can be built again for a retry; the first copy is kept.
void keepSetupCopy(cSipContext* ctx, const VytComMsg_t* setup)
{
    // A message without data, or with a length of zero or less, stores nothing and leaves the slot
    // open for a later SETUP.
    if (ctx->m_VytComMsgPtr != nullptr || setup == nullptr || setup->data == nullptr || setup->length <= 0)
        return;
    void* data = std::malloc(static_cast<std::size_t>(setup->length));
    // A failed allocation leaves the context without a copy and is not reported, so code that
    // wants to retry must allow for a null m_VytComMsgPtr.
    if (data == nullptr)
        return;
    // The payload is duplicated rather than shared, so the copy does not depend on how long the
    // engine's message lives.
    std::memcpy(data, setup->data, static_cast<std::size_t>(setup->length));
    // The payload comes from malloc and the header from new, so whoever releases the copy has to
    // use free for the data and delete for the struct.
    ctx->m_VytComMsgPtr = new VytComMsg_t{setup->type, setup->version, setup->length, data};
}

// The request URI of the INVITE built from the engine's SETUP becomes the
// call's: what a redirection of the call, its session count and its
// bandwidth request read as the called user and host.
void takeRequestUri(cSipContext& ctx, const sTempUriData& record)
{
    constexpr int32_t kReqUriSip = 0;
    constexpr int32_t kReqUriTel = 1;
    const sTempUriData::sUrl& url = record.m_reqUri.m_url;
    // Room for 64 characters and a terminating zero; sizeof hands that limit to the copying
    // helper.
    char user[65];
    setCharArrayWithEscCode(user, static_cast<int>(sizeof user), url.m_user.c_str(), static_cast<int>(url.m_user.size()));
    SIP_TRACE(SIP_TRC_DETAIL, "Request Url User set to: %s", user);
    // Cuts the host to its first 128 characters. Starting at position 0 is valid for an empty host
    // too and gives an empty string.
    const std::string host = url.m_host.substr(0, 128);
    SIP_TRACE(SIP_TRC_DETAIL, "Request Url Host set to: %s", host.c_str());
    const int32_t type = record.m_reqUri.m_uriType;
    SIP_TRACE(SIP_TRC_ERROR, "Request Url Type=%d", type);
    if (type == sTempUriData::URI_TYPE_TEL)
    {
        ctx.m_reqUriKind = kReqUriTel;
        // The tel form carries the user alone; the host plays no part in it.
        std::snprintf(ctx.m_reqUri, sizeof ctx.m_reqUri, "tel:%s", user);
    }
    else
    {
        ctx.m_reqUriKind = kReqUriSip;
        std::snprintf(ctx.m_reqUri, sizeof ctx.m_reqUri, "sip:%s%s%s", user, user[0] != '\0' ? "@" : "", host.c_str());
    }
}

// The shared pattern of the call-engine handlers: pre-processing, then
// post-processing; the first non-zero result is traced and returned.
int runHooks(cSipBaseCallpAppl& appl, cSipEvent& event, tHook pre, tHook post, const char* name)
{
    // A non-zero result here skips post-processing altogether, so a pre-processing hook can stop
    // an event by returning one.
    if (const int rc = (appl.*pre)(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed pre-processing UCE %s message", name);
        return rc;
    }
    if (const int rc = (appl.*post)(event); rc != 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed postProcessing UCE %s message", name);
        return rc;
    }
    return 0;
}

// Both bounds belong to the range, so callers pass the first and the last id they mean.
bool inIds(int32_t id, int32_t low, int32_t high)
{
    return id >= low && id <= high;
}
} // namespace

// Sorts an event by id and hands it to one handler, and the order of the tests matters.
// Call-engine events are dispatched first and bypass the service check, while everything after
// them is offered to process_event_in_service. An event the service took gives 0, which the caller
// cannot tell from normal success.
int cSipBaseCallpAppl::sipProcessVytEvent(cSipEvent& event)
{
    // Done ahead of any dispatch, so no handler in this method runs before it.
    clearDataAfterRestart();
    const int32_t id = event.m_eventId;
    if (inIds(id, cSipEvent::eUceEventMin, cSipEvent::eUceSetupAck))
    {
        SIP_TRACE(SIP_TRC_INFO, "Received UCE Event");
        return sipProcessUCEEvent(event);
    }
    if (process_event_in_service(event) != PROCEED_NORMALLY)
    {
        SIP_TRACE(SIP_TRC_INFO, "VYT event consumed or queued by service - return");
        return 0;
    }
    if (inIds(id, cSipEvent::eTimerExpired, cSipEvent::eDialogTimeout))
    {
        SIP_TRACE(SIP_TRC_INFO, "Received Timer Expiry Event[%d]", id);
        return sipProcessTimerEvent(event);
    }
    if (inIds(id, cSipEvent::eSendRequest, cSipEvent::eSend6XX) || id == cSipEvent::eSendCleanSdpOnlyReInvite ||
        id == EVENT_REPLACE_DIALOG || id == EVENT_CANCEL_INVITE_RETRANSMISSION || id == EVENT_CANCEL_ALL_INVITES)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received User Event");
        return sipProcessUserEvent(event);
    }
    if (id == cSipEvent::eTransportError)
    {
        SIP_TRACE(SIP_TRC_INFO, "Received Transport Error Event[%d]", id);
        return sipProcessTransportError(event);
    }
    SIP_TRACE(SIP_TRC_INFO, "Received event that is not common");
    // Ids that matched none of the tests above end here, and the handler sorts out the
    // administrative delete and the resource failure.
    return sipProcessApplicationSpecificEvent(event);
}

int cSipBaseCallpAppl::process_event_in_service(cSipEvent& event)
{
    // Both levels can be null: there may be no cell, or a cell with nothing in it. Either way no
    // service is involved and normal handling goes on.
    cSipUPH** cell = getUphCell();
    if (cell == nullptr || *cell == nullptr)
        return PROCEED_NORMALLY;
    cSipUPH& uph = **cell;
    // A UPH that is not idle gets every event that reaches this point. An idle one is first asked
    // whether it needs the event, and because of the || that question is put only in the idle
    // state.
    if (uph.getState() != cSipUPH::IDLE || uph.idleProcessingNeeded(event))
        return uphInService(uph, event);
    return PROCEED_NORMALLY;
}

int cSipBaseCallpAppl::sipProcessUCEEvent(cSipEvent& event)
{
    // One check here covers all the engine handlers below. An event without data is dropped with 0
    // and so does not look like a failure to the caller.
    if (event.m_data == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "UCE event contains invalid data (event=%d)", event.m_eventId);
        return 0;
    }
    switch (event.m_eventId)
    {
    case 200: return sipHandleUCENotify(event);
    case 201: return sipHandleUCESetupRequest(event);
    case 202: return sipHandleUCEAddrComplete(event);
    case 203: return sipHandleUCEAnswer(event);
    case 204: return sipHandleUCERelease_Bye(event);
    case 205: return sipHandleUCERelease_Error(event);
    case 206: return sipHandleUCEReleaseAck(event);
    case 207: return sipHandleUCEMediaInfo(event);
    case 208: return sipHandleUCEMWCI(event);
    case 209: return sipHandleUCEProgress(event);
    case 211: return sipHandleUCEMediaInfoAck(event);
    case 212: return sipHandleUCEMediaInfoCnfr(event);
    case 213: return sipHandleUCEFacility(event);
    case 216: return sipHandleUCERelease_Cancel(event);
    case 222: return sipHandleUCESetupAck(event);
    default:
        // An id without a case, such as 210, is dropped with 0 as well.
        SIP_TRACE(SIP_TRC_ERROR, "received unsupported UCE message. Ignore msg..");
        return 0;
    }
}

// Like most of the engine handlers that follow, this one differs from the others only in its pair
// of hooks and the name used in traces. The result is that of the first hook that fails, or 0.
int cSipBaseCallpAppl::sipHandleUCESetupAck(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCESetupAck, &cSipBaseCallpAppl::postProcessUCESetupAck,
                    "SetupAck");
}

int cSipBaseCallpAppl::sipHandleUCEAddrComplete(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEAddrComplete,
                    &cSipBaseCallpAppl::postProcessUCEAddrComplete, "AddrComplete");
}

int cSipBaseCallpAppl::sipHandleUCEAnswer(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEAnswer, &cSipBaseCallpAppl::postProcessUCEAnswer,
                    "Answer");
}

int cSipBaseCallpAppl::sipHandleUCEMediaInfo(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEMediaInfo,
                    &cSipBaseCallpAppl::postProcessUCEMediaInfo, "MediaInfo");
}

int cSipBaseCallpAppl::sipHandleUCEMediaInfoAck(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEMediaInfoAck,
                    &cSipBaseCallpAppl::postProcessUCEMediaInfoAck, "MediaInfoAck");
}

int cSipBaseCallpAppl::sipHandleUCEReleaseAck(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEReleaseAck,
                    &cSipBaseCallpAppl::postProcessUCEReleaseAck, "ReleaseAck");
}

int cSipBaseCallpAppl::sipHandleUCENotify(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCENotify, &cSipBaseCallpAppl::postProcessUCENotify,
                    "Notify");
}

int cSipBaseCallpAppl::sipHandleUCEFacility(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEFacility,
                    &cSipBaseCallpAppl::postProcessUCEFacility, "Facility");
}

int cSipBaseCallpAppl::sipHandleUCEMediaInfoCnfr(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEMediaInfoCnfr,
                    &cSipBaseCallpAppl::postProcessUCEMediaInfoCnfr, "MediaInfoCnfr");
}

int cSipBaseCallpAppl::sipHandleUCEMWCI(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEMWCI, &cSipBaseCallpAppl::postProcessUCEMWCI,
                    "MWCI");
}

int cSipBaseCallpAppl::sipHandleUCEProgress(cSipEvent& event)
{
    return runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCEProgress,
                    &cSipBaseCallpAppl::postProcessUCEProgress, "Progress");
}

// Does more than the plain engine handlers: after the hooks it keeps the SETUP, takes over the
// request URI and frees the temporary URI record. If a hook fails, none of these steps is carried
// out here.
int cSipBaseCallpAppl::sipHandleUCESetupRequest(cSipEvent& event)
{
    if (const int rc = runHooks(*this, event, &cSipBaseCallpAppl::preProcessUCESetupRequest,
                                &cSipBaseCallpAppl::postProcessUCESetupRequest, "SetupRequest");
        rc != 0)
        return rc;
    // The dialog layer now holds what the temporary URI record was made for.
    SIP_TRACE(SIP_TRC_DETAIL, "Deleting temporary URI data from heap. Data is now in Dialog layer");
    const auto* request = static_cast<const cSipCtxApplRequest*>(event.m_data);
    cSipContext* ctx = request != nullptr ? request->m_ctx : nullptr;
    // The hooks have already succeeded, so a missing context or record is traced but does not turn
    // the setup into a failure.
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to find Context");
        return 0;
    }
    // Comes before the record is looked up, so the SETUP is kept even when there is no temporary
    // URI record.
    keepSetupCopy(ctx, static_cast<const VytComMsg_t*>(request->m_uceMsg));
    sTempUriData* record = ctx->getTempUriData();
    if (record == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "Failed to delete temporary URI data from heap");
        return 0;
    }
    // Has to read the URI out before the record is deleted; afterwards the context has its own
    // text in m_reqUri.
    takeRequestUri(*ctx, *record);
    // Detached before the delete, so the context is not left pointing to a freed record.
    ctx->setTempUriData(nullptr);
    delete record;
    return 0;
}

// Second split for the application's own events: the three request ids share one handler and the
// responses from eSend1XX to eSend6XX share another. An id that matches nothing is traced and
// dropped with 0.
int cSipBaseCallpAppl::sipProcessUserEvent(cSipEvent& event)
{
    const int32_t id = event.m_eventId;
    if (id == cSipEvent::eSendRequest || id == cSipEvent::eSendRequestAck || id == cSipEvent::eSendCleanSdpOnlyReInvite)
        return sipHandleUserRequest(event);
    if (inIds(id, cSipEvent::eSend1XX, cSipEvent::eSend6XX))
        return sipHandleUserResponse(event);
    if (id == EVENT_REPLACE_DIALOG)
        return sipHandleReplaceDialog(event);
    if (id == EVENT_CANCEL_INVITE_RETRANSMISSION)
        return sipHandleCancelInviteRetransmission(event);
    SIP_TRACE(SIP_TRC_ERROR, "received unsupported User message. Ignore...");
    return 0;
}

// Requests go straight to a post-processing hook, with no pre-processing step as the engine events
// have. The three handlers after this one work the same way.
int cSipBaseCallpAppl::sipHandleUserRequest(cSipEvent& event)
{
    return postProcessUserRequest(event);
}

int cSipBaseCallpAppl::sipHandleUserResponse(cSipEvent& event)
{
    return postProcessUserResponse(event);
}

int cSipBaseCallpAppl::sipHandleReplaceDialog(cSipEvent& event)
{
    return postProcessReplaceDialog(event);
}

int cSipBaseCallpAppl::sipHandleCancelInviteRetransmission(cSipEvent& event)
{
    return postProcessCancelInviteRetrans(event);
}

void cSipBaseCallpAppl::cancelMobileInviteTimer()
{
    // The flag makes repeated calls harmless: once the timer has been cancelled it is 0, and the
    // timer id is not used again until the flag is back at 1.
    if (m_mobileInviteTimerRunning != 1)
        return;
    sipVytTmCancelFastTimer(SIP_TIMER_MOBILE_INVITE, m_mobileInviteTimerId);
    m_mobileInviteTimerRunning = 0;
}

int cSipBaseCallpAppl::sipProcessTimerEvent(cSipEvent& event)
{
    if (event.m_eventId == cSipEvent::eRemoteCtrlNotifyTimeout)
    {
        // The phone never answered the remote-control NOTIFY: the engine,
        // which asked for it, hears that the talk was not carried out.
        cSipContext* ctx = getCallContext();
        // Without a context nothing can be sent to the engine, and the expiry ends here with 0.
        // With or without one, this timeout is not passed on to sipProcessApplicationTimerEvent.
        if (ctx == nullptr)
            return 0;
        const int rc = ctx->sipFormSendUceMWCInfo_RemCtrlNotify(1u, false);
        if (rc != 0)
            SIP_CALL_TRACE(SIP_TRC_ERROR, ctx->isCallTraced(), ctx->getTraceId(),
                           "Error while sending MWCI response for NOTIFY_REQUEST");
        return rc;
    }
    if (event.m_eventId == cSipEvent::eTxTimeout)
    {
        // A session refresh that went unanswered is the session timer's.
        cSipContext* ctx = getCallContext();
        // Without a context there is no session timer to look up, and the timeout goes on to the
        // application.
        cSipSessionTimer* timer = ctx != nullptr ? findSessionTimerByContext(ctx) : nullptr;
        // The session timer is asked only if it exists and the call is not yet terminated. Its
        // false ends the handling here with 0; its true lets the timeout go on to the application.
        if (timer != nullptr && ctx->getCallState() != static_cast<int32_t>(eTerminated) &&
            !timer->processSessionRefreshTXTimeout())
            return 0;
        // Reached only when the session timer has not claimed the timeout, and done before the
        // application's handler runs.
        cancelMobileInviteTimer();
    }
    return sipProcessApplicationTimerEvent(event);
}

// Follows the pattern of the transaction timeout but has no test for a terminated call, so an
// existing session timer is consulted in whatever state the call is.
int cSipBaseCallpAppl::sipProcessTransportError(cSipEvent& event)
{
    if (event.m_eventId == cSipEvent::eTransportError)
    {
        cSipContext* ctx = getCallContext();
        // A non-null timer also proves that ctx is non-null, which is why the branch below uses
        // ctx without testing it again.
        cSipSessionTimer* timer = ctx != nullptr ? findSessionTimerByContext(ctx) : nullptr;
        if (timer != nullptr)
        {
            // A session refresh that could not be sent is the session timer's.
            if (!timer->processSessionRefreshTransportError())
                return 0;
            // A media change the call engine asked for failed: it is told,
            // and the call leaves the media change, owing the engine nothing.
            if (ctx->getCallState() == static_cast<int32_t>(eMediaModify) && ctx->m_bits.m_mediaModifyReplyRequired != 0)
            {
                // Both conditions count: a media change for which the engine is owed no reply
                // skips this nack and goes on to the application's handler.
                SIP_TRACE(SIP_TRC_INFO, "Media re-negotiation failed. Sending back mediaInfo nack");
                sipSendMediaInfoActionNack(ctx, nullptr, 480, 480);
                return 0;
            }
        }
        // The returns above skip this cancel, so it is done only for an error that is handed on to
        // the application.
        cancelMobileInviteTimer();
    }
    // Transport errors end in the same application handler as timer expiries, so that handler has
    // to tell them apart by m_eventId.
    return sipProcessApplicationTimerEvent(event);
}

int cSipBaseCallpAppl::sipProcessApplicationSpecificEvent(cSipEvent& event)
{
    switch (event.m_eventId)
    {
    case EVENT_ADMIN_DELETE_DIALOG:
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Received eDeleteRequest");
        // The result reads the other way round from a usual success flag: true is a refusal and
        // becomes 1. A completed delete may have gone through sipFreeAppl, so no member is touched
        // after the call.
        if (sipRemoveDlgViaAdmin(event, getCallContext()))
        {
            SIP_TRACE(SIP_TRC_INFO, "LVL1:Admin remove dialog failed");
            return 1;
        }
        return 0;
    case EVENT_TX_RESOURCE_FAILURE:
        SIP_TRACE(SIP_TRC_ERROR, "LVL1:Received eTxResourceFailure");
        // The state engine's result is returned as it is. getCallContext can give null, so the
        // engine may be called without a context here.
        return sipCallStateEngine(nullptr, event, getCallContext());
    default:
        // An unknown id gives 1 here, whereas unsupported engine and user events are dropped with
        // 0.
        SIP_TRACE(SIP_TRC_INFO, "LVL1:Received un-supported message (%d). Discarding it ....", event.m_eventId);
        return 1;
    }
}
