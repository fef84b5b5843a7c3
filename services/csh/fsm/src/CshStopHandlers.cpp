// The stop, restart, release and timer cells of the shell's machine.
#include "CshFsm.h"

#include <cstring>

#include "CshInterception.h"
#include "CshMsRequests.h"
#include "CshPCData.h"
#include "CshProcedures.h"
#include "CshRenegotiation.h"
#include "CshResponses.h"
#include "SvcCallState.h"
#include "SvcCshUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceSvcModel.h"
#include "UceServiceHost.h"

namespace
{
UceDistributor* stopDistr(void* d) { return CshDistributorOf(d); }

void answerStop(UceDistributor* d, eCshErrorCode code)
{
    SendConfShellResponse(d, CshPCData->m_requestor, CshRespStop, code);
}

int16_t stopperState(UceDistributor* d)
{
    UceServiceHost* host = d != nullptr ? d->get_feature_segment() : nullptr;
    return host != nullptr ? host->get_service_state(CSH_SVC_ID) : static_cast<int16_t>(CshIdle);
}

bool mohPlaying()
{
    const ePortState a = CshPCData.getPartyPortStatus(CSH_SIDE_A);
    const ePortState b = CshPCData.getPartyPortStatus(CSH_SIDE_B);
    return (a == CshPortInactive && b == CshPortActive) || (a == CshPortActive && b == CshPortInactive);
}

void noteDefAnswerPending()
{
    CSH_TRACE("Media Renegotiation pending!!");
    if (UceRWcontext->checkStatusIndication2(CSH_IND2_DEF_ANSWER_PENDING)) {
        CSH_TRACE("Start Renegotiation after Def, Ack received!!");
        CshPCData->m_shellFlags |= CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
    }
}

// A stop of the surrendered shell that asks to take the circuit back.
int resumeOnStop(UceDistributor* d)
{
    const int type = CshCircuitType();
    cSvcMsContext* ms = nullptr;
    if (type == CSH_CIRCUIT_NONE || UceRWcontext->getMediaServerContext(ms) != 1 || ms == nullptr) {
        CSH_TRACE_WARN("No circuit active on call. Terminate and report error to all owners.");
        return CshStopInterceptionOnError(d, CshErrNoCircuit);
    }
    CshTakeCircuitOf(*ms, type != CSH_CIRCUIT_SURVEILLANCE);
    if (type == CSH_CIRCUIT_SURVEILLANCE) {
        answerStop(d, CshErrSuccess);
        return CSH_KEEP_STATE;
    }
    if (!RegisterForMediaPreprocessing(d)) return CshStopInterceptionOnError(d, CshErrReleasing);
    answerStop(d, CshErrSuccess);
    return CshConnected;
}

// The last owner let go of the shell's own circuit.
int lastOwnerStop(UceDistributor* d, uint32_t flags)
{
    if (mohPlaying()) {
        CSH_TRACE("MOH is being played so the cnf will not be deleted immediately but during retrieval of the call!");
        answerStop(d, CshErrSuccess);
        CshPCData.setRevertPending();
        return CSH_KEEP_STATE;
    }
    if ((flags & CSH_REQ_RELEASE_NOW) != 0) {
        CshPCData.clearRestartPending();
        SendMediaServerReq(d, MS_CSH_RELEASE_CONF, true, MS_CONN_MODE_SENDRECV);
        return CshWaitMSRespConnected;
    }
    CshPCData.setRevertPending();
    const bool partyInactive = CshPCData.isPartyState(CSH_SIDE_A, CshPortInactive) ||
                               CshPCData.isPartyState(CSH_SIDE_B, CshPortInactive);
    const bool cnfActive = CshPCData.isCnfSideActive(CSH_SIDE_A) || CshPCData.isCnfSideActive(CSH_SIDE_B);
    if (CshPCData.restartPending()) {
        CSH_TRACE("Restart pending for CT so the cnf will be deleted with the next renegotiation from CT!");
    } else if (!partyInactive && cnfActive) {
        CSH_TRACE("Media will be requested from A-Side to verify that there is enough bandwidth before the call is "
                  "reverted to basic call!");
        if (svcUtility::activeMediaRenegotiation()) {
            noteDefAnswerPending();
            if ((CshPCData->m_shellFlags & CSH_FLAG_RENEG_AFTER_DEF_ANSWER) == 0)
                CshPCData.setRevertRenegotiationInProgress();
        } else {
            StartRenegotiation(d, CSH_SIDE_A);
            CshPCData.setRevertRenegotiationInProgress();
            CshPCData.setRequestMedia(CSH_SIDE_A);
        }
    } else {
        CSH_TRACE("Call is held or cnf is inactive so the cnf will not be deleted immediately but during retrieval "
                  "of the call!");
    }
    answerStop(d, CshErrSuccess);
    return CSH_KEEP_STATE;
}
} // namespace

int CshHandleStop(void* event, void* d)
{
    const sUceCshReq req = CshRequestOf(event);
    CSH_TRACE("CshHandleStop. Stop intercepting media requested from %s", uceServiceName(req.m_requester));
    if (!CshPCData.OwnerExists(req.m_requester)) {
        CSH_TRACE_WARN("Requesting service %s does not own the circuit.", uceServiceName(req.m_requester));
        // The one asking is answered; the request being served stays.
        const int32_t kept = CshPCData->m_requestor;
        const int32_t keptKind = CshPCData->m_requestKind;
        const uint32_t keptFlags = CshPCData->m_requestFlags;
        const uint8_t keptPending = CshPCData->m_responsePending;
        CshPCData->m_requestFlags = req.m_flags;
        SendConfShellResponse(stopDistr(d), req.m_requester, CshRespStop, CshErrNotOwner);
        CshPCData->m_requestor = kept;
        CshPCData->m_requestKind = keptKind;
        CshPCData->m_requestFlags = keptFlags;
        CshPCData->m_responsePending = keptPending;
        return CSH_KEEP_STATE;
    }
    CshPCData->m_requestor = req.m_requester;
    CshPCData->m_requestKind = req.m_requestKind;
    CshPCData->m_requestFlags = req.m_flags;
    CshPCData->m_responsePending = 1;
    if ((req.m_flags & CSH_REQ_SURRENDER) != 0) {
        answerStop(stopDistr(d), CshErrSuccess);
        DeRegisterForMediaPreprocessing(stopDistr(d));
        CshPCData.setOwnCnf(false);
        CshPCData.clearRestartPending();
        return CshControlSurrendered;
    }
    if (!CshPCData.RemoveOwner(req.m_requester))
        CSH_TRACE_WARN("Requesting service %s could not be removed!!.", uceServiceName(req.m_requester));
    const int left = CshPCData.getOwnersNumber();
    if (CshPCData->m_ownCnf == 0) {
        if (left == 0) {
            CSH_TRACE("No owners exist so terminate.");
            return CshStopInterceptionDone(stopDistr(d));
        }
        CSH_TRACE("There are still %d services which own the cnf.", left);
        if (stopperState(stopDistr(d)) == CshControlSurrendered && (req.m_flags & CSH_REQ_RESUME) != 0)
            return resumeOnStop(stopDistr(d));
        answerStop(stopDistr(d), CshErrSuccess);
        return CSH_KEEP_STATE;
    }
    if (left > 0) {
        CSH_TRACE("There are still %d services which own the cnf.", left);
        answerStop(stopDistr(d), CshErrSuccess);
        return CSH_KEEP_STATE;
    }
    return lastOwnerStop(stopDistr(d), req.m_flags);
}

int CshHandleRestart(void* event, void* d)
{
    CSH_TRACE("CshHandleRestart");
    const auto* ev = static_cast<const UceEvent*>(event);
    const bool fromA = ev != nullptr && ev->get_event_id() == static_cast<eUceEventID>(EvCshRestartFromA);
    if (fromA) {
        AddMediaServerReq(MS_CSH_DELETE_CONF_B, MS_CSH_ADD_CONF_B, MS_CSH_DELETE_CONF_A);
        AddMediaServerReq(MS_CSH_DUMMY_START_IRM_B_REQ);
    } else {
        AddMediaServerReq(MS_CSH_DELETE_CONF_A, MS_CSH_ADD_CONF_A, MS_CSH_DELETE_CONF_B);
        AddMediaServerReq(MS_CSH_DUMMY_START_IRM_A_REQ);
    }
    CshPCData.setPartyPortStatus(CSH_SIDE_A, CshPortNone);
    CshPCData.setPartyPortStatus(CSH_SIDE_B, CshPortNone);
    return CshHandleMediaServerQueue(stopDistr(d), false);
}

int CshHandleRelease(void*, void* d)
{
    CSH_TRACE("CshHandleRelease");
    CshStopInterceptionOnError(stopDistr(d), CshErrReleasing);
    return 0;
}

int CshHandleMSRelease(void*, void* d)
{
    CSH_TRACE("CshHandleMSRelease");
    if (CshPCData->m_ownCnf == 0) return CSH_KEEP_STATE;
    StartRenegotiation(stopDistr(d), CSH_SIDE_A);
    return CshStopInterceptionOnError(stopDistr(d), CshErrMsReleased);
}

int CshHandleTimerExp(void* event, void* d)
{
    CSH_TRACE("CshHandleTimerExp");
    if (svcUtility::activeMediaRenegotiation()) {
        noteDefAnswerPending();
    } else {
        const auto* ev = static_cast<const UceEvent*>(event);
        const bool sideA = ev != nullptr && ev->get_event_id() == static_cast<eUceEventID>(EvCshRenegTimerA);
        StartRenegotiation(stopDistr(d), sideA ? CSH_SIDE_A : CSH_SIDE_B);
    }
    CshPCData->m_renegTimer = VytTmTimerId{};
    return CSH_KEEP_STATE;
}
