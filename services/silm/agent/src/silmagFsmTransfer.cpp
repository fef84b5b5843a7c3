// The transfer-in-progress states of both legs: the multi-way call
// information that ends the transfer for monitoring. The leg then resumes
// or restarts the session, asks it to check for waiting supervisors, or
// waits for the hold to be retrieved; requests that arrive meanwhile are
// refused (start monitoring) or postponed (hand-over, notifications).
#include "SilmQueries.h"
#include "SilmTrace.h"
#include "UceEnums.h"
#include "silmagLegMachines.h"
#include "silmagLegSupport.h"

namespace silmService
{
using namespace leg;

namespace
{

bool isCompletion(int32_t type)
{
    return type == UCE_MWCI_CT_COMPLETE_PRIMARY || type == UCE_MWCI_CT_COMPLETE_SECONDARY;
}

bool isActivation(int32_t type)
{
    return type == UCE_MWCI_CT_ACTIVE_PRIMARY || type == UCE_MWCI_CT_ACTIVE_SECONDARY;
}

// The transfer is over for monitoring (a local transfer answered, or the
// transferred call active).
int transferEnded(const sUceMWCInfo& info, void* distributor, int side, bool active)
{
    const int32_t type = info.m_multiWayCallInfoType;
    if (held()) {
        SilmTraceInfo("Keeping the session suspended due to hold.");
        return bySide(SilmAOnHold, SilmBOnHold);
    }
    if (!active) {
        if (distributor == nullptr) throw SilmException("Distributor pointer is null.");
        sCheckMonitors check;
        if (side == 0 && isCompletion(type) && SilmIsHandoverCall()) check.m_waitForMedia = 1;
        raiseOrThrow(distributor, EvCheckMonitors, check, "FAILED raising local silm event CheckMonitors");
        previous(bySide(SilmAConnected, SilmBConnected));
        return bySide(SilmAInProgress, SilmBInProgress);
    }
    if (side == 1 && sessionState() == kSessionWaitForRequest) {
        sStartTagData tag;
        tag.m_noMedia = isCompletion(type) ? 1 : 0;
        raiseOrThrow(distributor, EvStartTag, tag, "FAILED raising local silm event StartTag");
        previous(SilmBConnected);
        return SilmBInProgress;
    }
    raiseOrThrow(distributor, EvResume, sResumeData{}, "Unable to raise EvSilmAgResume");
    return bySide(SilmAConnected, SilmBConnected);
}

int transferMwci(void* distributor, int side, bool active)
{
    auto info = mwci(distributor, kMwciFailure);
    const int32_t type = info->m_multiWayCallInfoType;
    if (isCompletion(type)) {
        const auto& ct = info->m_mwciSpeData.m_ctComplete;
        if (ct.isLocalTransfer == 0 || ct.callStatus != 0) {
            SilmTraceInfo("Transfer completion with isLocalTransfer(%d) callStatus(%d): no effect.",
                          static_cast<int>(ct.isLocalTransfer), static_cast<int>(ct.callStatus));
            return -1;
        }
        return transferEnded(*info, distributor, side, active);
    }
    if (isActivation(type)) return transferEnded(*info, distributor, side, active);
    switch (type) {
    case UCE_MWCI_SILM_BEGIN_CONF_REQ: refuseEarly(*info); return -1;
    case UCE_MWCI_SILM_HANDOVER_REQ: postpone(); return -1;
    case UCE_MWCI_NOTIFY_OK:
        if (active || side != 0) break;
        context().area().m_lcsSsalConfId = info->m_conferenceId;
        return SilmAInLargeConference;
    case UCE_MWCI_SILM_NOTIFICATION:
        if (!active) break;
        postpone();
        return -1;
    case UCE_MWCI_WHISPER_INFO: {
        if (!active) break;
        cMwcInfoWhisperInfo whisper(info.get());
        (void)SilmAgLegRoutines().storeAgentConnectionId(whisper);
        return -1;
    }
    default: break;
    }
    SilmTraceInfo("Not needed MWCI.");
    return -1;
}

int guardedMwciTransfer(const char* handler, void* distributor, int side, bool active)
{
    SilmTraceInfo("%s", handler);
    try {
        return transferMwci(distributor, side, active);
    } catch (const SilmException& e) {
        e.Log();
        unpostpone();
    }
    return -1;
}
} // namespace

int SilmATransferInProgress_MWCInfo(void*, void* d) { return guardedMwciTransfer("SilmATransferInProgress_MWCInfo", d, 0, false); }
int SilmBTransferInProgress_MWCInfo(void*, void* d) { return guardedMwciTransfer("SilmBTransferInProgress_MWCInfo", d, 1, false); }
int SilmAActiveTransferInProgress_MWCInfo(void*, void* d)
{
    return guardedMwciTransfer("SilmAActiveTransferInProgress_MWCInfo", d, 0, true);
}
int SilmBActiveTransferInProgress_MWCInfo(void*, void* d)
{
    return guardedMwciTransfer("SilmBActiveTransferInProgress_MWCInfo", d, 1, true);
}
} // namespace silmService
