// The on-demand supervisor's port on the agent's monitoring circuit: added,
// the supervisor answered or hearing announcement 591, reported to the CTI
// side; released at the end; the supervisor's hang-up, also during the
// announcement (state 14).
#include <cstring>
#include <string>

#include "OpLog.h"
#include "SilmCallData.h"
#include "SilmCstaInfo.h"
#include "SilmEventQueue.h"
#include "SilmException.h"
#include "SilmMediaInterfaces.h"
#include "SilmMwciInterface.h"
#include "SilmQueries.h"
#include "SilmServiceHelpers.h"
#include "SilmTrace.h"
#include "SvcMsUtil.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "UceMediaInfo.h"
#include "cUceRWCallContext.h"
#include "silmsupAccess.h"
#include "silmsupCommonStates.h"
#include "silmsupOndemandModel.h"
#include "silmsupInterception.h"
#include "silmsupOndemandStates.h"

namespace silmService
{
namespace
{
constexpr uint64_t kInd1SilentMonitoring = 0x40000000000000ull;
constexpr uint64_t kInd2ClearedOnAnnouncementRelease = 128ull | 4096ull | 8192ull;
constexpr int32_t kIncomingCallNotAnswered = 2;
constexpr int32_t kPortSendOnly = 2;
constexpr int32_t kSendRecv = 3;
constexpr int32_t kCauseSupervisorAction = 13;

bool isReleaseA(void* event)
{
    const auto* e = static_cast<UceEvent*>(event);
    return e != nullptr && e->get_event_id() == EvUCEReleaseA;
}

void keepReleaseMessage(void* event)
{
    if (isReleaseA(event) && UceCurrentMsg != nullptr && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE &&
        UceRWcontext != nullptr)
        UceRWcontext->setBufferedReleaseMsg(UceCurrentMsg);
}

// A media-server answer of another request than the pair waits for keeps
// the pair: true.
bool mismatch(void* event, bool (*expected)(int32_t), tSilmPendingHandler success, tSilmPendingHandler failure)
{
    const sMediaSrvrResp answer = SilmOdMsAnswerOf(event);
    if (expected(answer.m_serviceIndex)) return false;
    SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
    SilmOdSetPending(success, failure);
    return true;
}

bool isAddPort(int32_t index)
{
    return index == SILM_OD_INDEX_ADD_PORT;
}
bool isRelease(int32_t index)
{
    return index == SILM_OD_INDEX_RELEASE;
}
bool isPortOrRelease(int32_t index)
{
    return index == SILM_OD_INDEX_REMOVE_PORT || index == SILM_OD_INDEX_RELEASE;
}

int addPortAck(void* event, void* distributor);
int addPortNack(void* event, void* distributor);
int deletePortAck(void* event, void* distributor);
int deletePortNack(void* event, void* distributor);
int releaseDuringAnnouncementAck(void* event, void* distributor);
int releaseDuringAnnouncementNack(void* event, void* distributor);

int addPortAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdAddPortToCirquit_postHandleMSAck");
    if (mismatch(event, isAddPort, addPortAck, addPortNack)) return -1;
    SilmOdStopSupervisorTimer();
    return SilmOdSupervisorPortCreated(event, distributor);
}

int addPortNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdAddPortToCirquit_postHandleMSNack(eventId=%d)",
                  event != nullptr ? static_cast<UceEvent*>(event)->get_event_id() : 0);
    if (!SilmOdIsTimeout(event)) {
        if (mismatch(event, isAddPort, addPortAck, addPortNack)) return -1;
        SilmOdStopSupervisorTimer();
    }
    return SilmOdDeleteSSALEntry(event, distributor);
}

// The removal or release asked of the media server for the session's end.
void requestPortRelease(UceDistributor* d)
{
    if (SilmIsConfCircuitActive()) {
        SilmMediaServerInterface::raise(cSilmRemovePortFromCirquitMediaServerReq(), d);
    } else {
        cSilmReleaseMediaServerReq release(true);
        release.setResponseRequired(true);
        SilmMediaServerInterface::raise(release, d);
    }
}

// After the supervisor left for a conference with the agent: the
// interception of its side comes along.
void afterEscalation(void* distributor)
{
    SilmOdSetFlag(SILM_OD_F_ESCALATE_TO_CONFERENCE, false);
    SilmOdSetFlag(SILM_OD_F_ESCALATE_BY_TOGGLE_KEY, false);
    SilmSupStartInterceptionOfSideA(SilmSupDistributorOf(distributor), false);
    SilmSupStartAgentServiceOnOwnCall(SilmOdCurrentContext().sup());
}

int deletePortAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeletePortFromCirquit_postHandleMSAck");
    if (mismatch(event, isPortOrRelease, deletePortAck, deletePortNack)) return -1;
    SilmOdStopSupervisorTimer();
    // The monitored call's end releases the supervisor's call even while an
    // unanswered barge-in request left the escalation mark: no conference
    // outlives the agent's call.
    if (SilmOdFlag(SILM_OD_F_MONITORED_CALL_RELEASED))
        SilmSupReleaseCall(distributor);
    else if (SilmOdFlag(SILM_OD_F_ESCALATE_TO_CONFERENCE))
        afterEscalation(distributor);
    return 0;
}

// A refused removal is asked once more; refused again, the call's media
// are released and the supervisor's call with them, so that no supervisor
// stays on the agent's circuit; the operator is told.
int deletePortNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeletePortFromCirquit_postHandleMSNack");
    if (!SilmOdIsTimeout(event)) {
        const sMediaSrvrResp answer = SilmOdMsAnswerOf(event);
        if (answer.m_serviceIndex != SILM_OD_INDEX_REMOVE_PORT) {
            SilmTraceWarning("service index(%d) mismatch!!", static_cast<int>(answer.m_serviceIndex));
            SilmOdSetPending(deletePortAck, deletePortNack);
            return -1;
        }
    }
    SilmOdStopSupervisorTimer();
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (!SilmOdFlag(SILM_OD_F_PORT_REMOVAL_RETRIED)) {
        SilmOdSetFlag(SILM_OD_F_PORT_REMOVAL_RETRIED, true);
        SilmTraceWarning("The supervisor's port was not released: asked again");
        requestPortRelease(d);
        if (!SilmOdStartSupervisorTimer(SILM_OD_MS_TIMER_MS)) SilmTraceWarning("MS_REQUEST_TIMER could not be started");
        if (SilmOdSetPending(deletePortAck, deletePortNack)) return SILM_OD_WAIT_MS_RESP;
    }
    const std::string supervisor = SilmSupervisorCtxGetSupervisorDn();
    SilmTraceError("The on demand supervisor's port could not be released");
    OpLogReport("silmsupOndemandPort", __LINE__, 29, 2, 0x320060,
                "SILM: the port of on demand supervisor %s could not be released from the circuit of agent %s",
                supervisor.c_str(), std::string(SilmOdCurrentContext().sup().m_agentTargetDn.m_subDn[0].getDn()).c_str());
    cSilmReleaseMediaServerReq release(true);
    release.setResponseRequired(false);
    SilmMediaServerInterface::raise(release, d);
    if (SilmOdFlag(SILM_OD_F_ESCALATE_TO_CONFERENCE))
        return SilmSupCmnFailure_Failure(event, distributor, SILM_SUP_ANN_GENERAL_FAILURE, true);
    SilmSupReleaseCall(distributor);
    return 0;
}

int releaseDuringAnnouncementAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_postHandleReleaseMSAck");
    return SilmOdDeleteSSALEntry(event, distributor);
}

int releaseDuringAnnouncementNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_postHandleReleaseMSNack");
    return SilmOdDeleteSSALEntry(event, distributor);
}

}  // namespace

void SilmOdRegisterPortRoutines()
{
    for (tSilmPendingHandler routine :
         {addPortAck, addPortNack, deletePortAck, deletePortNack, releaseDuringAnnouncementAck,
          releaseDuringAnnouncementNack, SilmOdSuspended_postHandlePlayStartIntercept, SilmOdDeleteCirquit_postHandleMSAck,
          SilmOdDeleteCirquit_postHandleMSNack})
        SilmSupRegisterPendingRoutine(routine);
}

int SilmOdAddPortToCirquit(void*, void* distributor)
{
    SilmTraceInfo("SilmOdAddPortToCirquit");
    const sSilmOdView& view = SilmOdCurrentContext().od();
    cSilmAddPortToCirquitMediaServerReq request;
    request.populate(view.m_msCircuitId, view.m_gwIndex, kPortSendOnly, 1, 0);
    SilmMediaServerInterface::raise(request, SilmSupDistributorOf(distributor));
    if (!SilmOdStartSupervisorTimer(SILM_OD_MS_TIMER_MS))
        SilmTraceWarning("MS_REQUEST_TIMER for add port could not be started");
    SilmOdSetPending(addPortAck, addPortNack);
    return SILM_OD_WAIT_MS_RESP;
}

int SilmOdSupervisorPortCreated(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSupervisorPortCreated");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    SilmODSupervisorContext& context = SilmOdCurrentContext();
    SilmCopyMsSdpToRWContext(1);
    if (SilmIsSecureSdp(1, true)) context.sup().m_supervisorHasSecureSdp = true;
    SilmOdProcessSecurityStatus();
    if (UceRWcontext != nullptr) UceRWcontext->setStatusIndication(kInd1SilentMonitoring);
    SilmSetSilentMonitorFeatureIndicationInCDR();
    if (UceRWcontext != nullptr && UceRWcontext->getITSstate() == kIncomingCallNotAnswered) {
        SilmTraceInfo("Raise Answer");
        if (SilmRaiseAnswer(d, false, false) != 1) {
            SilmTraceError("Could not raise Answer Event");
            return 0;
        }
        SilmSendDisplayUpdate(0, d);
        return SilmOdSuspended_postHandlePlayStartIntercept(event, distributor);
    }
    SilmChangeConnModeToRWContext(kSendRecv, 1);
    // The answer's media carry the supervisor's secure connection: the
    // agent's call decides it where the supervisor's settings say so.
    SilmRaiseMediaInfoEvent(EvUCEMediaInfoB, 1, d, ePurposeDefault, eActionAck, SilmIsSupervisorSecureConnection(),
                            false, 0, 0, 0, false);
    cSilmPlayInterceptToPortMediaServerReq announcement;
    announcement.populate(SILM_OD_ANN_MONITORING_START, 0, 2, true);
    SilmMediaServerInterface::raise(announcement, d);
    SilmOdSetPending(SilmOdSuspended_postHandlePlayStartIntercept, SilmOdSuspended_postHandlePlayStartIntercept);
    return SILM_OD_PLAY_MS_INTERCEPT;
}

int SilmOdSuspended_postHandlePlayStartIntercept(void*, void* distributor)
{
    SilmTraceInfo("SilmOdSuspended_postHandlePlayStartIntercept");
    int32_t cause = SILMON_CAUSE_IN_MONITOR;
    if (SilmOdFlag(SILM_OD_F_CSTA_CAUSE_SUPERVISOR_ACTION)) {
        cause = kCauseSupervisorAction;
        SilmOdSetFlag(SILM_OD_F_CSTA_CAUSE_SUPERVISOR_ACTION, false);
    }
    SilmOdSendCstaInfoResume(SilmSupDistributorOf(distributor), cause, SILM_OD_CSTA_MONITORING_TYPE);
    return SILM_OD_IN_MONITOR;
}

void SilmOdSendCstaInfoResume(UceDistributor* distributor, int32_t cause, int32_t monitorType)
{
    cSilmCstaInfoSilmResume resume;
    resume.setcause(cause);
    resume.setmonitorType(monitorType);
    if (cause == SILMON_CAUSE_IN_MONITOR)
        resume.setreportedCallId(SilmOdCurrentContext().sup().m_agentInfo.m_cstaCallId);
    resume.setDestination(0);
    if (SilmCstaInterface::raise(resume, distributor) != 1) SilmTraceWarning("Unable to send CSTAInfo(Resume).");
}

void SilmOdSendCstaInfoSuspend(UceDistributor* distributor, int32_t cause)
{
    cSilmCstaInfoSilmSuspend suspend;
    suspend.setcause(cause);
    suspend.setDestination(0);
    if (SilmCstaInterface::raise(suspend, distributor) != 1) SilmTraceWarning("Unable to send CSTAInfo(Suspend).");
}

int SilmOdDeletePortFromCirquit(void*, void* distributor)
{
    SilmTraceInfo("SilmOdDeletePortFromCirquit");
    if (!SilmIsAnnCircuitActive() && !SilmIsConfCircuitActive()) {
        SilmTraceInfo("MS is idle.SILMOD is terminating....");
        if (SilmOdFlag(SILM_OD_F_MONITORED_CALL_RELEASED)) SilmSupReleaseCall(distributor);
        return 0;
    }
    requestPortRelease(SilmSupDistributorOf(distributor));
    if (!SilmOdStartSupervisorTimer(SILM_OD_MS_TIMER_MS)) SilmTraceWarning("MS_REQUEST_TIMER could not be started");
    SilmOdSetPending(deletePortAck, deletePortNack);
    return SILM_OD_WAIT_MS_RESP;
}

int SilmOdDeleteCirquit_postHandleMSAck(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeleteCirquit_postHandleMSAck");
    if (mismatch(event, isRelease, SilmOdDeleteCirquit_postHandleMSAck, SilmOdDeleteCirquit_postHandleMSNack))
        return -1;
    SilmOdStopSupervisorTimer();
    // Towards the supervisor's phone: the incoming half call takes it as the
    // far side's (event 26) and asks its party for a new offer.
    cSilmMWCIMediaInfoRequest request;
    request.setDestination(0);
    if (SilmMWCIInterface::raise(request, SilmSupDistributorOf(distributor), false) != SILM_RC_SUCCESS)
        SilmTraceWarning("The media information request could not be raised");
    SilmOdSetPending(SilmOdResumeMediaRoutine(), SilmOdModifyPort_postHandleMSNack);
    return SILM_OD_WAIT_MEDIA_INFO;
}

int SilmOdDeleteCirquit_postHandleMSNack(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdDeleteCirquit_postHandleMSNack");
    if (!SilmOdIsTimeout(event) &&
        mismatch(event, isRelease, SilmOdDeleteCirquit_postHandleMSAck, SilmOdDeleteCirquit_postHandleMSNack))
        return -1;
    SilmOdStopSupervisorTimer();
    SilmOdSetFlag(SILM_OD_F_SUPERVISOR_RELEASED, true);
    return SilmOdDeleteSSALEntry(event, distributor);
}

int SilmOdSupervisorRelease(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdSupervisorRelease");
    SilmOdCurrentContext().bufferEvent = true;
    keepReleaseMessage(event);
    SilmOdSetFlag(SILM_OD_F_SUPERVISOR_RELEASED, true);
    return SilmOdDeleteSSALEntry(event, distributor);
}

int SilmOdPlayMSIntercept_EvMSResp(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_EvMSResp");
    return SilmOdRunPending(SilmOdMsAnswerOf(event).m_success != 0, event, distributor);
}

int SilmOdPlayMSIntercept_EvTimeout(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_EvTimeout");
    return SilmOdRunPending(false, event, distributor);
}

int SilmOdPlayMSIntercept_EvMediaInfoA(void*, void*)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_EvMediaInfoA");
    SilmTraceInfo("Ignore Media Info");
    return -1;
}

int SilmOdPlayMSIntercept_EvMWCInfo(void*, void*)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_EvMWCInfo");
    SilmOdCurrentContext().bufferEvent = true;
    return -1;
}

// The supervisor hangs up while the start announcement plays: the
// announcement is stopped first; the model's own observation of the
// supervisor's media information (model 2, event 11) ends with it.
int SilmOdPlayMSIntercept_EvReleaseA(void* event, void* distributor)
{
    SilmTraceInfo("SilmOdPlayMSIntercept_EvReleaseA");
    UceDistributor* d = SilmSupDistributorOf(distributor);
    if (UceRWcontext != nullptr) UceRWcontext->clearStatusIndication2(kInd2ClearedOnAnnouncementRelease);
    cSilmStopInterceptMediaServerReq stop(true);
    if (SilmMediaServerInterface::raise(stop, d) != 1) {
        SilmTraceError("Failed sending MS Release request.");
        return SilmOdSupervisorRelease(event, distributor);
    }
    SilmTraceInfo("Releasing MS before continuing.");
    keepReleaseMessage(event);
    if (auto* host = dynamic_cast<UceFSModel*>(d->get_feature_segment()); host != nullptr) {
        UceAbstractModel* model = nullptr;
        if (host->get_service_instance(CSILM_OD_model_id, model) == 0 && model != nullptr)
            d->deregister_for_preprocessing(2, EvUCEMediaInfoA, model, true);
    }
    SilmOdSetPending(releaseDuringAnnouncementAck, releaseDuringAnnouncementNack);
    SilmOdSetFlag(SILM_OD_F_SUPERVISOR_RELEASED, true);
    SilmOdCurrentContext().bufferEvent = true;
    return SILM_OD_WAIT_MS_RESP;
}
}  // namespace silmService
