// The media-server dialogue of a log-on or log-off: every answer of the
// media server, the supervision time-out and the caller's release.
#include <cstring>

#include "AhdChecks.h"
#include "AhdFsm.h"
#include "AhdRecord.h"
#include "SvcMsUtil.h"

namespace
{

// The services context for a handler: false (with treatment 330 under
// `index`) when it cannot be had.
bool contextOrFail(UceDistributor* d, uceModelID_t model, int32_t index, const char* handler)
{
    cServicesContext* svc = nullptr;
    // Code 1 means the call context refused its services context, code 2 that a pointer on the way
    // was null; the two differ only in the trace line.
    const int rc = ahdServicesContext(svc);
    if (rc == 0) return true;
    if (rc == 1)
        ahdTrace(2, "%s::%s: Services Context Not Valid", ahdName(model), handler);
    else
        ahdTrace(3, "%s::%s: Null Service Context pointer", ahdName(model), handler);
    ahdTreat(d, model, AHD_TRT_FAILURE, index);
    return false;
}

// Asks again for what the dialogue waits for.
void repeatPrompt(UceDistributor* d, uceModelID_t model, int32_t msState, int32_t otherwiseIndex)
{
    // Home number and PIN are asked for under the model's own index, the forwarding questions
    // under DHD_SVC_ID whatever the model; a state with no question of its own gets the failure
    // treatment.
    switch (msState) {
    case AHD_MS_HOME_DN: ahdCollect(d, model, AHD_PROMPT_HOME_DN, ahdIndex(AHD_IDX_HOME_DN, model)); break;
    case AHD_MS_PIN: ahdCollect(d, model, AHD_PROMPT_PIN, ahdIndex(AHD_IDX_PIN, model)); break;
    case AHD_MS_CF_REQUEST: ahdCollect(d, DHD_SVC_ID, AHD_PROMPT_CF_REQUEST, DHD_IDX_CF_REQUEST); break;
    case AHD_MS_CF_DEST: ahdCollect(d, DHD_SVC_ID, AHD_PROMPT_CF_DEST, DHD_IDX_CF_DEST); break;
    default: ahdTreat(d, model, AHD_TRT_FAILURE, otherwiseIndex); break;
    }
}

// Starts the timer that later raises the time-out event. When none could be started, an interval
// below one second included, the failure treatment is requested; the returned state is the same
// either way.
int startSupervision(UceDistributor* d, uceModelID_t model)
{
    if (startTimer(model) != 1) ahdTreat(d, model, AHD_TRT_FAILURE, ahdIndex(AHD_IDX_RELEASE, model));
    return AHDWtForMediaServerResp;
}
} // namespace

// The service index in the answer picks the model, odd numbers from 1 to 11 being log-on, and the
// question answered. The result is for cAhdSvcModelBase::process: a positive value is the next
// state, 0 ends the service, -1 leaves the state alone.
int AHDhandleMediaServerResp(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    const uceModelID_t model = getAHDModelId(event);
    const int32_t release = ahdIndex(AHD_IDX_RELEASE, model);
    const int32_t announce = ahdIndex(AHD_IDX_ANNOUNCE, model);
    AHD_TRACE(6, "%s::AHDhandleMediaServerResp: Handle MS response", ahdName(model));
    if (!contextOrFail(d, model, release, "AHDhandleMediaServerResp")) return AHDWtForMediaServerResp;
    sAhdPcSpecificData rec;
    ahdReadRecord(rec);
    const sSvcMsResponse resp = ahdMsResponse(event);
    AHD_TRACE(6, "%s::AHDhandleMediaServerResp: MS Response Type = %d, ActionSuccessful %d", ahdName(model),
              resp.m_resp.m_respKind, resp.m_resp.m_success);
    // For the collecting indexes an under-way report only starts the timer; any other kind goes to
    // the handler that judges the answer.
    const bool underWay = resp.m_resp.m_respKind == SVC_MS_RESP_UNDER_WAY;
    switch (resp.m_resp.m_serviceIndex) {
    case 1:
    case 2:
        if (underWay) return startSupervision(d, model);
        return AHDhandleMediaSrvrColctDgtsResp(event, model, d);
    case 3:
    case 4:
        if (underWay) return startSupervision(d, model);
        return AHDhandleMediaSrvrColctPinResp(event, model, d);
    case DHD_IDX_CF_REQUEST:
        if (underWay) return startSupervision(d, model);
        return AHDhandleMediaSrvrColctCfvReqResp(event, model, d);
    case DHD_IDX_CF_DEST:
        if (underWay) return startSupervision(d, model);
        return AHDhandleMediaSrvrColctCfvRfaResp(event, model, d);
    case 5:
    case 6:
        // Supervision starts here only while the home number or the PIN is awaited; in another
        // state -1 leaves everything as it is.
        if (rec.m_msState == AHD_MS_HOME_DN || rec.m_msState == AHD_MS_PIN) return startSupervision(d, model);
        return -1;
    case 7:
    case 8: return startSupervision(d, model);
    case 9:
    case 10:
        if (rec.m_msState == AHD_MS_HOME_DN || rec.m_msState == AHD_MS_PIN)
            repeatPrompt(d, model, rec.m_msState, announce);
        else
            ahdTreat(d, model, AHD_TRT_FAILURE, announce);
        return AHDWtForMediaServerResp;
    case 11:
    case 12: ahdReleaseCall(d); return 0;
    case DHD_IDX_CF_OFFER:
        // The new state is stored before the question goes out, so a time-out repeats this
        // question and not the one before.
        rec.m_msState = AHD_MS_CF_REQUEST;
        ahdWriteRecord(rec);
        ahdCollect(d, DHD_SVC_ID, AHD_PROMPT_CF_REQUEST, DHD_IDX_CF_REQUEST);
        return AHDWtForMediaServerResp;
    default:
        ahdTrace(6, "%s::AHDhandleMediaServerResp: Invalid Media Server response", ahdName(model));
        ahdTreat(d, model, AHD_TRT_FAILURE, release);
        return AHDWtForMediaServerResp;
    }
}

int AHDhandleMediaSrvrTimeOut(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    // The model comes from the event id that startTimer chose; getAHDModelId is no help here, as
    // it reads a media-server answer.
    const bool logon = static_cast<UceEvent*>(event)->get_event_id() == static_cast<eUceEventID>(EvAHDTimeOut);
    const uceModelID_t model = logon ? AHD_SVC_ID : DHD_SVC_ID;
    const int32_t release = ahdIndex(AHD_IDX_RELEASE, model);
    AHD_TRACE(6, "%s::AHDhandleMediaSrvrTimeOut: Handle Media Server timeout", ahdName(model));
    if (!contextOrFail(d, model, release, "AHDhandleMediaSrvrTimeOut")) return AHDWtForMediaServerResp;
    sAhdPcSpecificData rec;
    ahdReadRecord(rec);
    // The timer has expired: it is no longer recorded.
    std::memset(&rec.m_timerId, 0, sizeof rec.m_timerId);
    // With a maximum of 3, the first and second time-outs repeat the prompt and the third brings
    // AHD_TRT_MAX_TIMEOUTS. The count is stored before the prompt because startTimer reads the
    // record afresh and writes it back.
    ++rec.m_timeouts;
    ahdWriteRecord(rec);
    const int max = getMaxTimeouts();
    AHD_TRACE(6, "%s::AHDhandleMediaSrvrTimeOut: current timeouts = %d, Max = %d", ahdName(model), rec.m_timeouts, max);
    if (rec.m_timeouts < max) {
        AHD_TRACE(6, "%s::AHDhandleMediaSrvrTimeOut: ReSending Media Server request in MS state %d", ahdName(model),
                  rec.m_msState);
        repeatPrompt(d, model, rec.m_msState, release);
    } else {
        AHD_TRACE(4, "%s::AHDhandleMediaSrvrTimeOut: Action timeouts exceeded", ahdName(model));
        ahdTreat(d, model, AHD_TRT_MAX_TIMEOUTS, release);
    }
    return AHDWtForMediaServerResp;
}

int AHDhandleReleaseEvent(void*, void*)
{
    AHD_TRACE(6, "AHD::AHDhandleReleaseEvent: Handle Release event");
    // Nothing more is asked of the media server; the 0 lets process() end the service.
    return 0;
}
