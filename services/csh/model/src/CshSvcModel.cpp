// CshSvcModel: the start and end of the shell on a call, the events it
// watches before the engine's models see them, and the run of its machine.
#include "CshSvcModel.h"

#include <cstring>

#include "CshFsm.h"
#include "CshPreprocess.h"
#include "CshInterception.h"
#include "CshPCData.h"
#include "CshRaise.h"
#include "CshRenegotiation.h"
#include "CshResponses.h"
#include "SvcCshUtility.h"
#include "UceDistributor.h"
#include "UceEnumNames.h"
#include "UceEvent.h"

namespace
{
// The media server lost its circuits (seen at the incoming half call).
constexpr int CSH_EV_MS_RELEASED = 87;
// Associator states that wait for exactly one release acknowledgement.
constexpr int32_t CSH_AS_WAIT_ACK_A = 7;
constexpr int32_t CSH_AS_WAIT_ACK_B = 8;
constexpr int32_t CSH_AS_WAIT_ACK_MS = 9;

struct sCshObserved
{
    uceModelID_t owner;
    int event;
};
// What the shell watches from its start to its end on the call.
constexpr sCshObserved kObserved[] = {
    {CSH_AS, EvUCEReleaseAckB},
    {CSH_AS, EvUCEReleaseAckA},
    {CSH_AS, EvUCEReleaseAckMS},
    {CSH_ITS, CSH_EV_MS_RELEASED},
};

const UceCallEvent* callEvent(UceDistributor* d)
{
    return d != nullptr ? dynamic_cast<const UceCallEvent*>(d->get_current_event()) : nullptr;
}

void raiseLocal(UceDistributor* d, int local, const UceCallEvent* carried = nullptr)
{
    CshRaiseEvent(d, local, CSH_SVC_ID, carried != nullptr ? carried->get_data() : nullptr,
                  carried != nullptr ? UCE_EVENT_DATA_SIZE : 0);
}

// The shell's own events (ids up to EvCshUnexpected) by the shell's names,
// the engine's by the engine's.
const char* eventName(const UceEvent* ev)
{
    const int id = ev != nullptr ? ev->get_event_id() : 0;
    return id <= EvCshUnexpected ? CshEventIdToStr(id) : eventIdToStr(static_cast<eUceEventID>(id));
}
} // namespace

void CshSvcModel::initialize() { UceAbstractModel::initialize(); }

int16_t CshSvcModel::state() const
{
    return m_host != nullptr ? m_host->get_service_state(CSH_SVC_ID) : static_cast<int16_t>(CshIdle);
}

int CshSvcModel::initiate(UceDistributor* d)
{
    CSH_TRACE("Initiating service");
    if (d == nullptr) {
        CSH_TRACE_ERROR("NIL Distr Ptr in initiate");
        return 3;
    }
    if (state() != CshIdle) {
        CSH_TRACE_WARN("Service already active");
        return 3;
    }
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    CSH_TRACE("Point in call: model %d event %d", static_cast<int>(picModel), static_cast<int>(picEvent));
    for (const sCshObserved& o : kObserved) {
        if (d->register_for_preprocessing(o.owner, o.event, this, true) == 0)
            CSH_TRACE("Registered for preprocessing of event %d at model %d", o.event, static_cast<int>(o.owner));
        else
            CSH_TRACE_WARN("Could not register for preprocessing of event %d at model %d", o.event,
                           static_cast<int>(o.owner));
    }
    if (m_host == nullptr || m_host->set_service_state(CSH_SVC_ID, CshInit) != 0) return 1;
    CshPCData.initiate();
    CshPCData.setPCData();
    return 0;
}

int CshSvcModel::terminate(UceDistributor* d)
{
    if (!CshPCData.isValid()) CshPCData.getPCData();
    // The media registrations of an interception still running go with it.
    if (d != nullptr && CshPCData.isValid() && CshPCData->m_registeredForMedia != 0) DeRegisterForMediaPreprocessing(d);
    CshPCData.ClearPCData();
    CshPCData.destroyQueues();
    CshPCData.setPCData();
    if (d == nullptr) {
        CSH_TRACE_ERROR("NIL Distributor ptr in terminate");
        return 3;
    }
    CSH_TRACE("terminate successful");
    for (const sCshObserved& o : kObserved) d->deregister_for_preprocessing(o.owner, o.event, this, true);
    return 0;
}

int CshSvcModel::preprocessMediaInfo(eUceEventID event, int16_t st)
{
    const UceCallEvent* ev = callEvent(m_distributor);
    if (ev == nullptr) return 0;
    if (PreprocessingBeforeUCE(CSH_SVC_ID, event, *ev)) {
        if (st == CshConnected) CheckAndRemoveCurrentMessageVideo(st);
        return 0;
    }
    if (!CheckMediaHandling(*ev, st)) {
        if (!CshPCData.isValid()) {
            CSH_TRACE("Raising event EvCshRelease for failover.");
            raiseLocal(m_distributor, EvCshRelease);
            return 0;
        }
        if (CheckMediaInfoForConference(*ev) && CshPCData.revertPending()) {
            CSH_TRACE("Raising event EvCshRelease since revert is pending and conference is active.");
            raiseLocal(m_distributor, EvCshRelease);
            CshPCData.clearRevertPending();
        } else if (st == CshStartWithMedia && (CshPCData->m_shellFlags & CSH_FLAG_RENEG_AFTER_DEF_ANSWER) != 0) {
            if (CheckDefAck(*ev)) {
                CshPCData->m_shellFlags &= ~CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
                CSH_TRACE("Media renegotiation pending to start intercepting.");
                StartRenegotiation(m_distributor, CSH_SIDE_A);
                CshPCData.setRequestMedia(CSH_SIDE_A);
            } else if (CheckHoldAck(*ev)) {
                CshPCData->m_shellFlags &= ~CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
                CSH_TRACE("Renegotiation ended with hold. Cannot start intercepting media..");
                raiseLocal(m_distributor, EvCshRelease);
            }
        }
        if (CshPCData.revertPending() && CshPCData.restartPending() && st == CshConnected && CheckDefReq(*ev)) {
            raiseLocal(m_distributor, EvCshRelease);
            CshPCData.clearRevertPending();
            CshPCData.clearRestartPending();
        }
        return 0;
    }
    const int side = UceMediaCallSide(event);
    StoreOrigSDP(side);
    if ((st == CshStartWithMedia || st == CshWaitMediaInfoABStart) && CheckHoldReq(*ev)) {
        CSH_TRACE("Holding in progress. Do not create circuit and respond with error");
        raiseLocal(m_distributor, EvCshRelease);
        return 0;
    }
    if (st == CshStartWithMedia) {
        QueueEvent(*ev);
        raiseLocal(m_distributor, side == CSH_SIDE_A ? EvCshStartWithMediaA : EvCshStartWithMediaB);
    } else if (CshPCData.revertPending() && CshPCData.AllPortsStable() && CheckDefReq(*ev)) {
        CshPCData->m_shellFlags &= ~CSH_FLAG_RENEG_AFTER_DEF_ANSWER;
        CshRemoveVideo(side);
        QueueEvent(*ev);
        raiseLocal(m_distributor, side == CSH_SIDE_A ? EvCshRevertA : EvCshRevertB);
    } else if (ConfShellMediaTransientState(st)) {
        QueueEvent(*ev);
    } else {
        const int local = side == CSH_SIDE_A ? EvCshMediaInfoA : EvCshMediaInfoB;
        CshPCData->m_shellFlags |= CSH_FLAG_MEDIA_RAISED_ON_SELF;
        CSH_TRACE("Raise event %s on self", CshEventIdToStr(local));
        raiseLocal(m_distributor, local, ev);
    }
    return 1;
}

int CshSvcModel::handle_preprocess(uceModelID_t model, eUceEventID event, UceDistributor* d)
{
    CshPCData.getPCData();
    const int16_t st = state();
    setmyDistributor(d);
    CSH_TRACE("PreProcessing Model %d %s at %s  (state)", static_cast<int>(model), eventIdToStr(event),
              CshStateIdToStr(st));
    int result = 0;
    switch (static_cast<int>(event)) {
    case EvUCEMediaInfoA:
    case EvUCEMediaInfoB:
        result = preprocessMediaInfo(event, st);
        break;
    case EvUCEMWCInfoA:
    case EvUCEMWCInfoB:
        if (auto* mwci = const_cast<UceCallEvent*>(callEvent(d)); mwci != nullptr)
            result = CshPreprocessMwci(d, *mwci, event, st);
        break;
    case EvUCEReleaseAckA:
    case EvUCEReleaseAckB:
    case EvUCEReleaseAckMS: {
        const int32_t waits = event == EvUCEReleaseAckA   ? CSH_AS_WAIT_ACK_A
                              : event == EvUCEReleaseAckB ? CSH_AS_WAIT_ACK_B
                                                          : CSH_AS_WAIT_ACK_MS;
        if (UceRWcontext != nullptr && UceRWcontext->getASstate() == waits) {
            CSH_TRACE("Call is releasing. Terminate conf shell");
            raiseLocal(d, EvCshRelease);
        }
        break;
    }
    case EvUCEMediaSrvrReq:
        if (const UceCallEvent* req = callEvent(d)) result = CshPreprocessMediaServerReq(d, *req, st);
        break;
    case EvUCECmsInfo:
        CshPreprocessCmsInfo();
        break;
    case EvUCEConnEstablished:
        if (st == CshWaitConnection) {
            CSH_TRACE("Raising event EvCshStable");
            raiseLocal(d, EvCshStable);
        } else {
            CSH_TRACE_WARN("Preprocessing EvUCEConnEstablished in wrong state %s", CshStateIdToStr(st));
        }
        break;
    case CSH_EV_MS_RELEASED:
        if (CshPCData.isValid() && CshPCData->m_ownCnf != 0) {
            CSH_TRACE("MS received RSIP. Terminate conf shell");
            raiseLocal(d, EvCshMSRelease);
        }
        break;
    default:
        CSH_TRACE("Ignore event %d", static_cast<int>(event));
        break;
    }
    CshPCData.setPCData();
    return result;
}

void CshSvcModel::handle_postprocess(uceModelID_t model, eUceEventID event, UceDistributor* d)
{
    CshPCData.getPCData();
    setmyDistributor(d);
    CSH_TRACE("PostProcessing Model %d %s at %s  (state)", static_cast<int>(model), eventIdToStr(event),
              CshStateIdToStr(state()));
    if (event == EvUCECstaInfo)
        if (const UceCallEvent* info = callEvent(d)) CshPostprocessCstaInfo(d, *info, state());
    CshPCData.setPCData();
}

bool CshSvcModel::localEvent(UceEvent* event, int16_t st, int& local)
{
    const int id = event->get_event_id();
    const auto* call = dynamic_cast<const UceCallEvent*>(event);
    sUceCshReq req;
    if (id == EvUCEConfShellReq && call != nullptr) std::memcpy(&req, call->get_data(), sizeof req);
    if (!CshPCData.isValid()) {
        CSH_TRACE("Handling event in failover scenario. Ignore all events apart Stop or Release");
        if ((id == EvUCEConfShellReq && req.m_requestKind == CSH_REQ_STOP) || id == EvCshRelease) {
            local = EvCshRelease;
            return true;
        }
        return false;
    }
    local = id;
    switch (id) {
    case EvUCEMediaSrvrResp: {
        sMediaSrvrResp resp;
        if (call != nullptr) std::memcpy(static_cast<void*>(&resp), call->get_data(), sizeof resp);
        CSH_TRACE("%s Media Server Response received", resp.m_success != 0 ? "Successful" : "Unsuccessful");
        local = EvCshMSResp;
        return true;
    }
    case EvCshMediaInfoA:
    case EvCshMediaInfoB:
        CshPCData->m_shellFlags &= ~CSH_FLAG_MEDIA_RAISED_ON_SELF;
        if (call != nullptr) PrintMediaInfo(id, call->get_data());
        CshPCData.PrintPortStates();
        return true;
    case EvUCEConfShellReq:
        if (call == nullptr) return false;
        if (req.m_requestKind == CSH_REQ_START) {
            CSH_TRACE("Start Intercepting media request from  %s", CshServiceName(req.m_requester));
            if (ConfShellInterceptingTransientState(st)) {
                QueueEvent(*call);
                return false;
            }
            if (CshPCData->m_responsePending != 0)
                CSH_TRACE_WARN("Pending response for model %s. Problem!!", CshServiceName(CshPCData->m_requestor));
            local = EvCshStart;
            return true;
        }
        if (req.m_requestKind == CSH_REQ_STOP) {
            CSH_TRACE("Stop Intercepting media request from  %s", CshServiceName(req.m_requester));
            if ((req.m_flags & CSH_REQ_IMMEDIATE_RELEASE) != 0) {
                ProcessImmediateRelease(req, m_distributor);
                const int left = CshPCData.getOwnersNumber();
                if (left > 0) {
                    CSH_TRACE("Conf shell does not release the circuit because there are still %d owners.", left);
                    return false;
                }
                local = EvCshRelease;
                return true;
            }
            if (ConfShellInterceptingTransientState(st) || !CshPCData.AllPortsStable()) {
                QueueEvent(*call);
                return false;
            }
            if (CshPCData->m_responsePending != 0)
                CSH_TRACE_WARN("Pending response for model %s. Problem!!", CshServiceName(CshPCData->m_requestor));
            local = EvCshStop;
            return true;
        }
        return true;
    default:
        return true;
    }
}

void CshSvcModel::process(UceEvent* event, UceDistributor* d)
{
    if (event == nullptr) return;
    setmyDistributor(d);
    const int16_t st = state();
    CSH_TRACE("Processing Event %s in State %s", eventName(event), CshStateIdToStr(st));
    CshPCData.getPCData();
    int local = EvCshNull;
    if (!localEvent(event, st, local)) {
        CshPCData.setPCData();
        return;
    }
    if (st >= CSH_STATE_COUNT || st < 0 || local >= CSH_EVENT_COUNT || local < 0) {
        CshPCData.setPCData();
        CSH_TRACE_WARN("Unknown Event sent for processing, discarding.");
        return;
    }
    const int result = CshFsm.exe(st, local, event, d);
    if (result > 0) {
        if (m_host != nullptr && m_host->set_service_state(CSH_SVC_ID, static_cast<int16_t>(result)) == 0)
            CSH_TRACE("State Changed to %d", result);
        else
            CSH_TRACE_ERROR("Failed to update State in Context");
    } else if (result == 0) {
        CshPCData.setPCData();
        if (m_host == nullptr || m_host->terminate_service(CSH_SVC_ID) != 0) CSH_TRACE_ERROR("Failed to Terminate");
        return;
    }
    RaiseEventsFromQueue(d, state());
    CSH_TRACE("Response Pending: %d, requestor %d req type %d", CshPCData->m_responsePending,
              CshPCData->m_requestor, CshPCData->m_requestKind);
    CshPCData.PrintPortStates();
    CshPCData.setPCData();
}
