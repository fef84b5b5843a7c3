// What the shell does with a multi-way call information towards one of the
// parties before the half call sees it.
#include "CshPreprocess.h"

#include <cstddef>

#include "CshInterception.h"
#include "CshMediaView.h"
#include "CshPCData.h"
#include "CshRaise.h"
#include "UceEvent.h"
#include "UceMultiWayCallInfo.h"

namespace
{
// The first byte of a multi-way call information's type-specific area.
constexpr uint32_t kMwciTypeDataAt = 1008;
} // namespace

int CshPreprocessMwci(UceDistributor* d, UceCallEvent& mwci, eUceEventID event, int16_t st)
{
    if (!CshPCData.isValid()) return 0;
    UceCallEvent* ev = &mwci;
    if (CheckMWCIQueue(*ev, st)) {
        QueueEvent(*ev);
        return 1;
    }
    const uint8_t* body = ev->get_data();
    const int32_t type = CshMedia::word(body, offsetof(sUceMWCInfo, m_multiWayCallInfoType));
    const bool towardsA = event == EvUCEMWCInfoA;
    auto releaseOnRevert = [&](const char* why) {
        if (!CshPCData.revertPending()) return false;
        CSH_TRACE("%s", why);
        CshRaiseEvent(d, EvCshRelease, CSH_SVC_ID, nullptr, 0);
        CshPCData.clearRevertPending();
        return true;
    };
    switch (type) {
    case UCE_MWCI_CALL_TRANSFER_ALLOWED:
        if (st != CshConnected) break;
        if (!releaseOnRevert("Raising event EvCshRelease since revert is pending.")) {
            CSH_TRACE("Set restart pending flag after CT allowed for call transfer attended calls.");
            CshPCData.setRestartPending();
        }
        break;
    case UCE_MWCI_MEDIA_INFO_REQ: {
        const uint32_t handledAt = offsetof(sUceMWCInfo, m_processedServices);
        const uint64_t handled = CshMedia::word64(body, handledAt);
        if ((handled & CshMedia::kHandledByShell) == 0) {
            CshMedia::setWord64(ev->get_data(), handledAt, handled | CshMedia::kHandledByShell);
            if (CshPCData.isMOHPlaying(towardsA ? CSH_SIDE_B : CSH_SIDE_A)) CshPCData.clearMOHPlaying();
        }
        if (CshPCData.restartPending() && CshPCData.revertPending() && st == CshConnected) {
            CSH_TRACE("Raising event EvCshRelease since restart and revert are pending.");
            CshRaiseEvent(d, EvCshRelease, CSH_SVC_ID, nullptr, 0);
            CshPCData.clearRestartPending();
            CshPCData.clearRevertPending();
        } else if (body[kMwciTypeDataAt] != 1 && st == CshConnected && CshPCData.restartPending()) {
            CSH_TRACE("MediaInfo requested while Restart pending flag is set. Delete cnf and restart.");
            CshPCData.clearRestartPending();
            CshRaiseEvent(d, towardsA ? EvCshRestartFromB : EvCshRestartFromA, CSH_SVC_ID, nullptr, 0);
        }
        break;
    }
    case UCE_MWCI_CT_2ND_LEG_ANM:
        if (CshPCData->m_ownCnf == 0 || !ConfShellInterceptingMediaState(st)) break;
        if (!releaseOnRevert("Raising event EvCshRelease since revert is pending.")) {
            CSH_TRACE("Set restart pending flag after CT 2nd leg ANM for call transfer semi-attended calls.");
            CshPCData.setRestartPending();
        }
        break;
    case UCE_MWCI_CONFEREE_ADD:
        releaseOnRevert("Raising event EvCshRelease since revert is pending.");
        break;
    case UCE_MWCI_IRM_RESPONSE:
        if (st != CshWaitIrmRespABSideStart && st != CshWaitIRMRevert) break;
        CshRaiseEvent(d, towardsA ? EvCshIRMRespA : EvCshIRMRespB, CSH_SVC_ID, ev->get_data(), UCE_EVENT_DATA_SIZE);
        return 1;
    default:
        CSH_TRACE("Not interested in mwci %d", static_cast<int>(type));
        break;
    }
    return 0;
}

