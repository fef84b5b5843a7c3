// The set-up states of both legs beyond the SETUP itself: the call picked
// up, the call transferred into a conference before it was set up, the
// answer (a tagged leg starts tagging, an untagged leg asks the session to
// check for waiting supervisors; transfers, hand-overs and holds divert the
// leg first), and the multi-way call information before answer.
#include <cstring>

#include "SilmCallData.h"
#include "SilmQueries.h"
#include "SilmSvcValidator.h"
#include "SilmTrace.h"
#include "UceDistributor.h"
#include "UceEnums.h"
#include "UceFSModel.h"
#include "UceGlobals.h"
#include "cUceRWCallContext.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"

namespace silmService
{
using namespace leg;

namespace
{
constexpr int32_t kMaxIncomingStateOfHandover = 2;

void checkDistributor(void* distributor)
{
    SilmSvcValidator::GuardDistributorPointerValid(static_cast<UceDistributor*>(distributor));
}

bool setupBuffered()
{
    cUceSetup* setup = nullptr;
    return UceRWcontext != nullptr && UceRWcontext->getBufferedOutgoingSetupMsg(setup) == 0 && setup != nullptr;
}

bool earlyHandover()
{
    return SilmIsHandoverCall() && UceRWcontext != nullptr && UceRWcontext->getITSstate() <= kMaxIncomingStateOfHandover;
}

// A tagged A side starts tagging (the conference circuit is there: no
// circuit of its own); an untagged one asks for waiting supervisors.
void tagOrCheck(void* distributor)
{
    if (SilmIsASideTagged()) {
        SilmTraceInfo("Starting SilmTag.");
        sStartTagData tag;
        tag.m_noMedia = 1;
        tag.bypassCircuitCreation = 1;
        raiseOrThrow(distributor, EvStartTag, tag, "FAILED raising local silm event StartTag");
        return;
    }
    raiseOrThrow(distributor, EvCheckMonitors, sCheckMonitors{}, "FAILED raising local silm event CheckMonitors");
}

// A continuous supervisor barged into the call: the A leg follows the
// release of the outgoing half call from now on.
void followOutgoingRelease(void* distributor)
{
    if (!ind2(kInd2ContinuousBargedIn) || distributor == nullptr) return;
    UceServiceHost* host = dist(distributor)->get_feature_segment();
    UceAbstractModel* legA = nullptr;
    if (host == nullptr || host->get_service_instance(CSILMA_model_id, legA) != 0 || legA == nullptr) return;
    dist(distributor)->deregister_for_preprocessing(1, EvUCEReleaseB, legA, false);
    dist(distributor)->register_for_preprocessing(2, EvUCEReleaseB, legA, false);
}

int pickedUp(const char* handler, void* event)
{
    SilmTraceInfo("%s", handler);
    sCstaView info;
    if (!csta(event, info) || info.m_type != kCstaPickupSuccess) return -1;
    SilmTraceInfo("CSTA Info type CPU_SUCCESS before answer. This is picking-up context");
    if (!setupBuffered()) {
        SilmTraceError("Cannot retrieve setup msg.");
        return SilmAIdle;
    }
    return SilmAWaitPickupCompl;
}
} // namespace

int SilmAWaitSetup_CstaInfo(void* event, void*)
{
    try {
        const int next = pickedUp("SilmAWaitSetup_CstaInfo", event);
        if (next == SilmAWaitPickupCompl) SilmAgChooseTable(0);
        return next;
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
}

int SilmAWaitAnswer_CstaInfo(void* event, void*)
{
    return pickedUp("SilmAWaitAnswer_CstaInfo", event);
}

int SilmAWaitSetup_MWCInfo(void* ev, void* distributor)
{
    SilmTraceInfo("SilmAWaitSetup_MWCInfo");
    try {
        auto info = mwci(distributor, kMwciFailureA);
        switch (info->m_multiWayCallInfoType) {
        case UCE_MWCI_CONFEREE_ADD:
            if (eventId(ev) != EvUCEMWCInfoA) return -1;
            SilmTraceInfo("Call is transferred to a conference.");
            (void)SilmAgLegRoutines().storeLcsCircuitInfo(info->m_conferenceId,
                                                          info->m_mwciSpeData.m_confereeAdd.m_connectionId);
            tagOrCheck(distributor);
            return SilmAInLargeConference;
        case UCE_MWCI_SILM_NOTIFICATION: {
            cSilmNotificationEv note(info.get());
            if (note.getType() != SILM_NOTIF_CONFERENCE_INFO) {
                SilmTraceInfo("Ignoring notification in early state.");
                return -1;
            }
            (void)SilmAgLegRoutines().storeLcsCircuitInfo(note.getConfSsalId(), note.getConfConnectionId());
            tagOrCheck(distributor);
            followOutgoingRelease(distributor);
            return SilmAInLargeConference;
        }
        case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); return -1;
        default: SilmTraceInfo("Not needed MWCI."); return -1;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmBWaitSetup_MWCInfo(void*, void* distributor)
{
    SilmTraceInfo("SilmBWaitSetup_MWCInfo");
    try {
        auto info = mwci(distributor, kMwciFailureB);
        if (info->m_multiWayCallInfoType == UCE_MWCI_SILM_BEGIN_CONF_REQ)
            refuseEarly(*info);
        else
            SilmTraceInfo("Not needed MWCI.");
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

namespace
{
// A tagged leg answered: tagging starts, the leg waits in progress and then
// returns to the connected state.
int taggedAnswer(void* distributor, int side)
{
    checkDistributor(distributor);
    if (side == 0) {
        if (earlyHandover() || SilmIsCallTransferOrRecall()) {
            SilmTraceInfo("Seamless Handover go to transfer in progress!");
            return SilmATransferInProgress;
        }
    } else {
        if (earlyHandover()) {
            context().set(SILM_AG_F1_EXPECT_MEDIA_INFO);
            return SilmBWaitHandoverCompl;
        }
        if (SilmIsCallTransferOrRecall()) return SilmBTransferInProgress;
    }
    const bool external = SilmAgLegRoutines().isExtCircuitActiveOnCall();
    if (!external) SilmSetRenegotiateSDPOnAns();
    // The answer's own offer brings the media: the shell is not to ask for it again.
    sStartTagData tag;
    tag.m_noMedia = 1;
    tag.bypassCircuitCreation = external ? 1 : 0;
    raiseOrThrow(distributor, EvStartTag, tag, "FAILED raising local silm event StartTag");
    previous(pick(side, SilmAConnected, SilmBConnected));
    return pick(side, SilmAInProgress, SilmBInProgress);
}

// An untagged leg connected: the session checks for waiting supervisors.
int untaggedConnected(void* distributor, int side)
{
    checkDistributor(distributor);
    (void)SilmAgLegRoutines().isExtCircuitActiveOnCall();
    const bool transfer = SilmIsCallTransferOrRecall();
    if (side == 0 && transfer) return SilmATransferInProgress;
    if (held()) {
        SilmTraceInfo("Call is on hold.Waiting for Retrieve before checking for monitors!");
        return pick(side, SilmAOnHold, SilmBOnHold);
    }
    if (side == 1 && transfer) return SilmBTransferInProgress;
    sCheckMonitors check;
    check.iswaitforMedia = SilmIsFeatureActivationInProgress() ? 1 : 0;
    raiseOrThrow(distributor, EvCheckMonitors, check, "FAILED raising local silm event CheckMonitors");
    previous(pick(side, SilmAConnected, SilmBConnected));
    return pick(side, SilmAInProgress, SilmBInProgress);
}

template <int (*Step)(void*, int)>
int guardedSetupStates(const char* handler, void* distributor, int side)
{
    SilmTraceInfo("%s", handler);
    try {
        return Step(distributor, side);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
} // namespace

int SilmAActiveWaitAnswer_UceAnswer(void*, void* distributor)
{
    return guardedSetupStates<taggedAnswer>("SilmAActiveWaitAnswer_UceAnswer", distributor, 0);
}

int SilmBActiveWaitAnswer_UceAnswer(void*, void* distributor)
{
    return guardedSetupStates<taggedAnswer>("SilmBActiveWaitAnswer_UceAnswer", distributor, 1);
}

int SilmAWaitAnswer_UceConnEstablished(void*, void* distributor)
{
    return guardedSetupStates<untaggedConnected>("SilmAWaitAnswer_UceConnEstablished", distributor, 0);
}

int SilmBWaitAnswer_UceConnEstablished(void*, void* distributor)
{
    return guardedSetupStates<untaggedConnected>("SilmBWaitAnswer_UceConnEstablished", distributor, 1);
}

int SilmBWaitAnswer_UceAnswer(void*, void*)
{
    SilmTraceInfo("SilmBWaitAnswer_UceAnswer");
    try {
        if (!earlyHandover()) return -1;
        context().set(SILM_AG_F1_EXPECT_MEDIA_INFO);
    } catch (const SilmException& e) {
        e.Log();
        return -1;
    }
    return SilmBWaitHandoverCompl;
}

int SilmAWaitAnswer_MWCInfo(void*, void* distributor)
{
    SilmTraceInfo("SilmAWaitAnswer_MWCInfo");
    try {
        auto info = mwci(distributor, kMwciFailureA);
        switch (info->m_multiWayCallInfoType) {
        case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); break;
        case UCE_MWCI_SILM_NOTIFICATION: {
            SilmTraceInfo("SilmNotification received.");
            cSilmNotificationEv note(info.get());
            if (note.getType() == SILM_NOTIF_AGENT_MONITORING_STATUS)
                SilmAgLegRoutines().monitoringStatusChange(note, dist(distributor));
            break;
        }
        case UCE_MWCI_CALL_TRANSFER: SilmTraceInfo("The call is being transferred..."); return SilmATransferring;
        default: SilmTraceInfo("Not needed MWCI."); break;
        }
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

namespace
{
int bWaitAnswerMwci(void* distributor, bool active)
{
    auto info = mwci(distributor, kMwciFailureB);
    switch (info->m_multiWayCallInfoType) {
    case UCE_MWCI_CALL_TRANSFER: SilmTraceInfo("The call is being transferred..."); return -1;
    case UCE_MWCI_CT_COMPLETE_SECONDARY:
        if (!SilmIsHandoverCall()) {
            SilmTraceInfo("Transfer in progress before answer.");
            return -1;
        }
        SilmTraceInfo("Waiting for partner SILM Notification.");
        context().reset(SILM_AG_F1_EXPECT_MEDIA_INFO);
        return SilmBWaitHandoverCompl;
    case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); return -1;
    case UCE_MWCI_SILM_NOTIFICATION: {
        SilmTraceInfo("SilmNotification received.");
        cSilmNotificationEv note(info.get());
        if (note.getType() == SILM_NOTIF_AGENT_MONITORING_STATUS) {
            SilmAgLegRoutines().monitoringStatusChange(note, dist(distributor));
            return -1;
        }
        if (note.getType() != SILM_NOTIF_SUPERVISOR_HANDOVER) return -1;
        if (active) context().set(SILM_AG_F1_EXPECT_MEDIA_INFO);
        SilmAgLegRoutines().monitoringHandoverNotification(note, dist(distributor), false);
        if (!active) context().set(SILM_AG_F1_EXPECT_MEDIA_INFO);
        return SilmBHandoverInProgressActiveCtx;
    }
    default: SilmTraceInfo("Not needed MWCI."); return -1;
    }
}
} // namespace

int SilmBActiveWaitAnswer_MWCInfo(void*, void* distributor)
{
    SilmTraceInfo("SilmBActiveWaitAnswer_MWCInfo");
    try {
        return bWaitAnswerMwci(distributor, true);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}

int SilmBWaitAnswer_MWCInfo(void*, void* distributor)
{
    SilmTraceInfo("SilmBWaitAnswer_MWCInfo");
    try {
        return bWaitAnswerMwci(distributor, false);
    } catch (const SilmException& e) {
        e.Log();
    }
    return -1;
}
} // namespace silmService
