// The start cells of the shell's machine: a start in each state that takes
// one, the stable trigger, the start with a side's media and the start while
// another circuit exists on the call.
#include "CshFsm.h"

#include <cstring>

#include "CshInterception.h"
#include "CshPCData.h"
#include "CshProcedures.h"
#include "CshRenegotiation.h"
#include "CshResponses.h"
#include "SvcCallState.h"
#include "SvcCshUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceSvcModel.h"

namespace
{
UceDistributor* distr(void* d) { return CshDistributorOf(d); }

// Keeps the request as the one being served; its answer is pending.
sUceCshReq storeRequest(void* event)
{
    const sUceCshReq req = CshRequestOf(event);
    CshPCData->m_requestor = req.m_requester;
    CshPCData->m_requestKind = req.m_requestKind;
    CshPCData->m_requestFlags = req.m_flags;
    CshPCData->m_responsePending = 1;
    return req;
}

void answerStart(UceDistributor* d, eCshErrorCode code)
{
    SendConfShellResponse(d, CshPCData->m_requestor, CshRespStart, code);
}

bool otherCircuitActive()
{
    const int type = CshCircuitType();
    return type != CSH_CIRCUIT_NONE && type != CSH_CIRCUIT_ANNOUNCEMENT;
}

bool defAnswerPending() { return UceRWcontext->checkStatusIndication2(CSH_IND2_DEF_ANSWER_PENDING); }
} // namespace

sUceCshReq CshRequestOf(const void* event)
{
    sUceCshReq req;
    const auto* ev = static_cast<const UceEvent*>(event);
    if (ev != nullptr && ev->get_event_id() == EvUCEConfShellReq)
        std::memcpy(&req, static_cast<const UceCallEvent*>(ev)->get_data(), sizeof req);
    return req;
}

const cSvcMsContext* CshActiveMsContext()
{
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext == nullptr || !UceRWcontext->isMediaServerActive()) return nullptr;
    if (UceRWcontext->getMediaServerContext(ms) != 1) return nullptr;
    return ms;
}

void CshTakeCircuitOf(const cSvcMsContext& ms, bool own)
{
    // The gateway and circuit that hold the call's media-server resource, as
    // the media server recorded them in the context: the responses name them
    // to the owners, which add their own ports to that circuit.
    CshPCData->m_gwIndex = ms.getGwIndex();
    std::memset(CshPCData->m_gwCircuitId, 0, sizeof CshPCData->m_gwCircuitId);
    const char* id = ms.getGwCircuitId();
    std::memcpy(CshPCData->m_gwCircuitId, id, strnlen(id, sizeof CshPCData->m_gwCircuitId - 1));
    CshPCData.setOwnCnf(own);
}

bool CheckStableState()
{
    CSH_TRACE("CheckStableState");
    return UceRWcontext != nullptr && UceRWcontext->getOTSstate() == CSH_OTS_STABLE &&
           UceRWcontext->getITSstate() == CSH_ITS_STABLE;
}

int CshCircuitType()
{
    const cSvcMsContext* ms = CshActiveMsContext();
    if (ms == nullptr) return CSH_CIRCUIT_NONE;
    // The media-server stand-in knows conferences and announcements.
    return ms->isInConference() ? CSH_CIRCUIT_CONFERENCE : CSH_CIRCUIT_ANNOUNCEMENT;
}

int CshHandleNull(void*, void*)
{
    CSH_TRACE("CshHandleNull");
    return CSH_KEEP_STATE;
}

int CshHandleUnexpected(void*, void*)
{
    CSH_TRACE("CshHandleUnexpected");
    return CSH_KEEP_STATE;
}

int CshHandleStartUnexpected(void* event, void* d)
{
    CSH_TRACE_WARN("EvCshStart unexpected");
    SendConfShellError(distr(d), CshRequestOf(event).m_requester, CshErrStartFailed);
    return CSH_KEEP_STATE;
}

int CshHandleStart(void* event, void* d)
{
    const sUceCshReq req = storeRequest(event);
    CSH_TRACE("CshHandleStart. Start intercepting media requested from %s", uceServiceName(req.m_requester));
    const bool withMedia = (req.m_flags & CSH_REQ_WITH_MEDIA) != 0;
    if (!UceRWcontext->checkStatusIndication3(CSH_IND3_CALL_ANSWERED) && !withMedia) {
        if (distr(d)->register_for_preprocessing(CSH_AS, EvUCEConnEstablished, CshInstance(distr(d)), false) == 0) {
            CSH_TRACE("Register for preprocessing EvUCEConnectionEstablished");
            return CshWaitConnection;
        }
        CSH_TRACE_ERROR("Could not register for preprocessing EvUCEConnectionEstablished");
        answerStart(distr(d), CshErrStartFailed);
        return CSH_KEEP_STATE;
    }
    if (req.m_requester != CSH_PNP && CshIsVideoCall()) {
        answerStart(distr(d), CshErrVideo);
        return CSH_KEEP_STATE;
    }
    const bool renegotiating = !withMedia && svcUtility::activeMediaRenegotiation();
    if (withMedia || renegotiating) {
        if (renegotiating && defAnswerPending()) CshPCData->m_shellFlags |= CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
        if (RegisterForMediaPreprocessing(distr(d))) return CshStartWithMedia;
        CSH_TRACE_ERROR("Registration failed!!");
        return CshStopInterceptionOnError(distr(d), CshErrReleasing);
    }
    if (otherCircuitActive()) return CshHandleStartMediaServerActive(event, d);
    if (CheckStableState()) {
        const bool bFirst = (req.m_flags & CSH_REQ_RENEG_B_FIRST) != 0;
        const int renegotiated = bFirst ? CSH_SIDE_B : CSH_SIDE_A;
        StartRenegotiation(distr(d), renegotiated);
        CshPCData.setRequestMedia(renegotiated);
        return CshStartInterception(distr(d), OtherCallSide(renegotiated));
    }
    answerStart(distr(d), CshErrStartFailed);
    return CSH_KEEP_STATE;
}

int CshHandleStable(void* event, void* d)
{
    CSH_TRACE("CshHandleStable. Call entered stable state. Start intercepting media that was requested from %s",
              uceServiceName(CshPCData->m_requestor));
    if (CshPCData->m_requestor != CSH_PNP && CshIsVideoCall())
        return CshStopInterceptionOnError(distr(d), CshErrVideo);
    if (otherCircuitActive()) return CshHandleStartMediaServerActive(event, d);
    return CshStartInterception(distr(d), CSH_SIDE_B);
}

int CshHandleStartWithMedia(void* event, void* d)
{
    CshPCData->m_shellFlags &= ~CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
    if (otherCircuitActive()) return CshHandleStartMediaServerActive(event, d);
    const auto* ev = static_cast<const UceEvent*>(event);
    const bool fromA = ev != nullptr && ev->get_event_id() == static_cast<eUceEventID>(EvCshStartWithMediaA);
    return CshStartInterception(distr(d), fromA ? CSH_SIDE_B : CSH_SIDE_A);
}

int CshHandleStartMediaServerActive(void*, void* d)
{
    const cSvcMsContext* ms = CshActiveMsContext();
    const int type = CshCircuitType();
    if (ms != nullptr && (type == CSH_CIRCUIT_SURVEILLANCE || type == CSH_CIRCUIT_CONFERENCE || type == 4)) {
        CSH_TRACE("Surveillance or Conference circuit active on call. Store and respond to %s with es info.",
                  uceServiceName(CshPCData->m_requestor));
        CshTakeCircuitOf(*ms, false);
        const eCshErrorCode added = CshPCData.CheckAndAddOwner(CshPCData->m_requestor, CshPCData->m_requestFlags);
        answerStart(distr(d), added == CshErrSuccess ? CshErrOtherCircuit : added);
        return CshControlSurrendered;
    }
    if (ms != nullptr) CSH_TRACE_WARN("Another circuit active on call. Indicate error to %s.",
                                      uceServiceName(CshPCData->m_requestor));
    return CshStopInterceptionOnError(distr(d), CshErrStartFailed);
}

int CshHandleStartConnected(void* event, void* d)
{
    const sUceCshReq req = storeRequest(event);
    CSH_TRACE("CshHandleStartConnected. Start intercepting media requested from %s while connected. Number of "
              "owners %d [debug]",
              uceServiceName(req.m_requester), CshPCData.getOwnersNumber());
    if (CshPCData.revertPending()) {
        CshPCData.clearRevertPending();
        CshPCData.clearRevertRenegotiationInProgress();
        CshPCData.clearRequestMedia(CSH_SIDE_A);
        CshPCData.clearRequestMedia(CSH_SIDE_B);
        CSH_TRACE("Revert pending is cleared. New owner %s.", uceServiceName(req.m_requester));
    }
    answerStart(distr(d), CshPCData.CheckAndAddOwner(req.m_requester, req.m_flags));
    return CSH_KEEP_STATE;
}

int CshHandleStartSurrendered(void* event, void* d)
{
    const sUceCshReq req = storeRequest(event);
    CSH_TRACE("CshHandleStartSurrendered. Start intercepting media requested from %s",
              uceServiceName(req.m_requester));
    if ((req.m_flags & CSH_REQ_RESUME) == 0) {
        answerStart(distr(d), CshPCData.CheckAndAddOwner(req.m_requester, req.m_flags));
        return CSH_KEEP_STATE;
    }
    const cSvcMsContext* ms = CshActiveMsContext();
    const int type = CshCircuitType();
    if (ms == nullptr) {
        CSH_TRACE_WARN("No circuit active on call. Do not resume handling and respond with error to %s.",
                       uceServiceName(req.m_requester));
        answerStart(distr(d), CshErrNoCircuit);
        return CSH_KEEP_STATE;
    }
    if (type == CSH_CIRCUIT_CONFERENCE) {
        CSH_TRACE("Conference circuit active on call. Resume handling and respond to %s with cnf info.",
                  uceServiceName(req.m_requester));
        CshTakeCircuitOf(*ms, true);
        if (!RegisterForMediaPreprocessing(distr(d))) return CshStopInterceptionOnError(distr(d), CshErrReleasing);
        CshPCData.CheckAndAddOwner(req.m_requester, req.m_flags);
        answerStart(distr(d), CshErrSuccess);
        return CshConnected;
    }
    if (type == CSH_CIRCUIT_SURVEILLANCE) {
        CSH_TRACE("Surveillance circuit active on call. Do not resume handling but respond successfully to %s with "
                  "es info.",
                  uceServiceName(req.m_requester));
        CshTakeCircuitOf(*ms, false);
        CshPCData.CheckAndAddOwner(req.m_requester, req.m_flags);
        answerStart(distr(d), CshErrSuccess);
        return CSH_KEEP_STATE;
    }
    CSH_TRACE_WARN("Wrong circuit active on call. Do not resume handling and respond with error to %s.",
                   uceServiceName(req.m_requester));
    answerStart(distr(d), CshErrNoCircuit);
    return CSH_KEEP_STATE;
}
