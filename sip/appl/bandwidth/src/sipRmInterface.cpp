// Bandwidth-manager actions of the call state table. No bandwidth manager is
// attached: no call enters a state that waits for an answer, and an answer
// that arrives all the same is not expected (2, nothing changed).
#include "sipRmInterface.h"
#include "RmReservation.h"
#include "sipRmData.h"
#include "sipContextInfo.h"
#include "sipMsgIds.h"
#include "sipTrace.h"
#include "sipUceMsg.h"
#include "RmMsg.h"
#include "VytCom.h"

#include <memory>
#include <string>

#define SIP_RM_LEAST(name) \
    int name(void* ctx, void* msg) { return HandleUnexpectedEvents(ctx, msg); }

SIP_RM_LEAST(sipMethodCancelRmBlocked)
SIP_RM_LEAST(uceEventReleaseRmBlocked)
SIP_RM_LEAST(uceEventRelease_Cancel_InBlockedState)
SIP_RM_LEAST(handleRmReserveResponseInitialBlocked)
SIP_RM_LEAST(handleRmReserveResponseCalling)
SIP_RM_LEAST(handleRmReserveResponseProceeding)
SIP_RM_LEAST(handleRmReserveResponseA_Side)
SIP_RM_LEAST(handleRmReserveResponseB_Side)
SIP_RM_LEAST(handleRmReserveResponseTerminating)
SIP_RM_LEAST(handleRmUpdateResponseFailure)
SIP_RM_LEAST(handleRmUpdateResponseTerminating)
SIP_RM_LEAST(handleRmReleaseResponse)
SIP_RM_LEAST(handleRmReleaseResponseIgnore)

// An update answer in an ordinary state. This side never leaves a
// reservation update waiting (no bandwidth manager is asked), so the answer
// comes after the call went on: its media limits and its degradation to
// audio only are taken over, nothing is resumed and nothing refused.
int handleRmUpdateResponse(void* c, void* m)
{
    auto* ctx = static_cast<cSipContext*>(c);
    const auto* msg = static_cast<const VytComMsg_t*>(m);
    if (ctx == nullptr)
        return 1;
    const bool traced = ctx->isCallTraced();
    ctx->reSetSipRmSubState();
    if (msg == nullptr || msg->data == nullptr || msg->length <= 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(), "Resource Update Response: no message. Continue...");
        return 0;
    }
    const std::unique_ptr<cRmResponseBase> decoded =
        decodeRmMsg(SRS_RM_UPDATE_RESOURCE_RESPONSE, msg->data, msg->length);
    const auto* answer = dynamic_cast<const cUpdateResourceResponse*>(decoded.get());
    if (answer == nullptr)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, ctx->getTraceId(),
                       "Resource Update Response: decode failed - msg length: %d. Continue...", msg->length);
        return 0;
    }
    ctx->updateRmMaxH264ProfileLevel(answer->m_reservationId, answer->m_maxH264Profile);
    ctx->updateRmMaxVideoCodecBW(answer->m_reservationId, answer->m_maxVideoCodecBw);
    const bool degraded = (answer->m_flags & RM_UPDATE_FLAG_DEGRADE_TO_AUDIO) != 0;
    ctx->setCallDegradationToAudioOnly(degraded);
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "Resource Update Response: Res. Id: %s, Src. Id: %s, Response: %d, H.264 profile level: %d, "
                   "maxVideoCodecBW: %d, VideoDegradationToAudio: %d",
                   std::to_string(static_cast<long long>(answer->m_reservationId.m_word[0])).c_str(),
                   std::to_string(static_cast<long long>(answer->getSourceId().m_word[0])).c_str(),
                   answer->getResponseCode(), answer->m_maxH264Profile, answer->m_maxVideoCodecBw, degraded ? 1 : 0);
    const int32_t state = ctx->getCallState();
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, ctx->getTraceId(),
                   "RM: Update Response received after call continued (timeout) in state: %s%s", sipStateName(state),
                   sipSubStateName(state));
    return 0;
}

int sipResponseRingingRmInterface(cSipContext*, cSdpNegotiator*, cSip*, const char*, cRingingData*) { return 1; }
int sipResponse18XRmInterface(cSipContext*, cSdpNegotiator*, cSip*, const char*, cRingingData*) { return 1; }
int sipResponse200OKRmInterface(cSipContext*, cSip*, bool, const char* caller, cUceAnswer*)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, ANSWER goes out now", caller);
    return 1;
}

int sipResponse200OK_MediaModifyRmInterface(cSipContext*, cUceMediaInfo*, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, MEDIAINFO goes out now", caller);
    return 1;
}

int suppressINVITEwithNoSDP_RmInterface(cSipContext* ctx, cUceMediaInfo* info, const char* caller)
{
    (void)ctx;
    (void)info;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, MEDIAINFO goes out now", caller);
    return 1;
}

int uceEventMWCInfoCpuCtRmInterface(cSipContext* ctx, const sUceSdpArea* sdp, int32_t requestNumber,
                                    const char* caller)
{
    (void)ctx;
    (void)sdp;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, IRM request %d has nothing to reserve", caller,
              requestNumber);
    return 0;
}

int uceEventMediaModify_req_RmInterface(cSipContext* ctx, const VytComMsg_t* msg, const char* caller)
{
    (void)ctx;
    (void)msg;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update", caller);
    return 1;
}

void uceEventMediaCnfrRmInterface(cSipContext* ctx, const char* caller)
{
    (void)ctx;
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update", caller);
}

void cSipContext::sipRmUpdateRequestRevert(const char* caller)
{
    if (m_bits.m_rmActiveInCall == 0)
        return;
    // No bandwidth manager is attached, so no reservation update is open.
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update to revert", caller);
}

namespace
{
constexpr int kRmReleaseAnswerMs = 4000;
}

// The manager's request encoding is not there yet: a release request is
// formed (the reservations it names, traced), its answer supervised by the
// release answer timer and the call marked as waiting for that answer.
bool cSipContext::sipSendReleaseResourceRequest(const char* caller, const uRmId& releaseId, const uRmId& keepId)
{
    const bool traced = isCallTraced();
    if (m_bits.m_rmResourceRelRequestSent != 0)
        return false;
    std::string ids;
    auto add = [&ids](const uRmId& id) {
        if (id.m_word[0] == 0)
            return;
        if (!ids.empty())
            ids += ',';
        ids += std::to_string(static_cast<long long>(id.m_word[0]));
    };
    if (releaseId.m_word[0] != 0)
        add(releaseId);
    else
    {
        add(m_rmReservationId);
        if (m_rmContactList != nullptr)
            for (const cEndPointReservation& r : *m_rmContactList)
                if (r.m_reservationId.m_word[0] != keepId.m_word[0])
                    add(r.m_reservationId);
    }
    if (ids.empty())
        return true;
    if (sipVytTmCreateTimer(SIP_TIMER_RM_RELEASE_RESPONSE, kRmReleaseAnswerMs) != 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, traced, m_traceId, "(%s) RM: release answer timer not started, nothing sent",
                       caller != nullptr ? caller : "");
        return true;
    }
    m_bits.m_rmResourceRelRequestSent = 1;
    SIP_CALL_TRACE(SIP_TRC_INFO, traced, m_traceId, "(%s) RM: release request for reservation(s) %s",
                   caller != nullptr ? caller : "", ids.c_str());
    return false;
}

bool cSipContext::sipSendReleaseResourceRequest(const char* caller)
{
    if (m_rmContactList != nullptr && m_rmContactList->empty())
        return false;
    if (m_rmContactList == nullptr && m_rmReservationId.m_word[0] == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_DETAIL, isCallTraced(), m_traceId, "No resources to release in this case.");
        return true;
    }
    return sipSendReleaseResourceRequest(caller, m_rmReservationId, uRmId{});
}

bool uceEventAnsRmInterface(cSipContext*, const VytComMsg_t*, int, const cSdpNegotiator*, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, the answer goes on now", caller);
    return true;
}

bool uceEventAddrComplRmInterface(cSipContext*, const VytComMsg_t*, cSip*, bool, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, the alerting goes on now", caller);
    return true;
}

int uceEventSetupAckRmInterface(cSipContext*, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no engine context to report", caller);
    return 0;
}

bool uceEventSetupRequestRmInterface(cSipContext*, const VytComMsg_t*, const cUceSetup*, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation before the INVITE", caller);
    return true;
}

int uceEventMediaModify_ACK_RmInterface(cSipContext*, const VytComMsg_t*, const char* caller)
{
    SIP_TRACE(SIP_TRC_DETAIL, "%s: no bandwidth management, no reservation update", caller);
    return 1;
}

void update_sent_2XX_final_response_received_RmInterface(cSipContext* ctx, cUceMediaInfo* info, bool detailed,
                                                         uint32_t traceId, const char* caller)
{
    if (ctx == nullptr || !ctx->isRmActiveInCall())
        return;
    if (info == nullptr || ctx->m_rmReservationId.m_word[0] == 0)
    {
        SIP_CALL_TRACE(SIP_TRC_ERROR, detailed, traceId, "Not able to call sipRmUpdateRequest(..)");
        return;
    }
    // The far end's answer updates this leg's reservation; the manager's
    // answer, whenever it comes, is taken over by the update-answer action.
    const eRmRequestLeg leg = ctx->getUaType() == UA_SERVER ? eRmIncoming : eRmOutgoing;
    ctx->newRmSavedUpdateData(leg, eRmSdpAnswer, false);
    SIP_CALL_TRACE(SIP_TRC_INFO, detailed, traceId, "%s: reservation %s update requested for the answer SDP", caller,
                   std::to_string(static_cast<long long>(ctx->m_rmReservationId.m_word[0])).c_str());
}
