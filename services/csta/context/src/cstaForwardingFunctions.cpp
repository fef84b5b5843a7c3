// How a call reached a device: forwarding (from the RELEASE of an earlier leg
// or the SETUP's redirection data), recall and intercept, a call from the
// network, and a diversion inside the network.
#include <cstring>
#include <string>

#include "CstaConvert.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaPcData.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
// The source name of the library's query functions, which these belong to.
constexpr const char* kSrc = "src/cstaQueryFunctions";

// Release reasons of an earlier leg that tell how the call went on.
constexpr int32_t kReasonForwardBusy = 9;
constexpr int32_t kReasonRedirected = 7;
constexpr int32_t kReasonForwardNoAnswer = 10;
constexpr int32_t kReasonForwardUnconditional = 11;
constexpr int32_t kRedirectDssCall = 7;
constexpr int32_t kCauseRedirection = 23;  // the engine's cause of a redirected leg
// The forwarding cause that stands whatever the messages say.
constexpr int32_t kCauseKept = 25;
// Causes reported for the ways a call reached its device (their numbers are
// fixed by what the CSTA server maps).
constexpr int32_t kCauseForwardBusy = 10;
constexpr int32_t kCauseForwardNoAnswer = 11;
constexpr int32_t kCauseForwardImmediate = 12;
constexpr int32_t kCauseForwardOther = 13;
constexpr int32_t kCausePickup = 14;
constexpr int32_t kCauseParkRecall = 82;
constexpr int32_t kCauseIntercept = 84;
constexpr int32_t kCauseRecall = 85;
constexpr int32_t kSvcCallTypePickup = 0x1;

std::string roleDn(int32_t role) { return std::string(g_pCstaSvcCtx->m_device[role].getDnUri(false)).substr(0, 128); }

// The cause of a RELEASE that ended an earlier leg; `cause` when it tells none.
int32_t causeOfRelease(const cUceRelease& release, int32_t cause)
{
    const int32_t reason = release.m_internalReleaseReason;
    int32_t result = cause;
    switch (reason)
    {
    case kReasonForwardBusy: result = kCauseForwardBusy; break;
    case kReasonForwardNoAnswer: result = kCauseForwardNoAnswer; break;
    case kReasonForwardUnconditional: result = kCauseForwardImmediate; break;
    case kReasonRedirected:
        if (hasParam(release, UCE_MSGPARAM_REDIRECTING_INFO) &&
            release.m_redirectingInfo.redirectReason == kRedirectDssCall)
            result = kCausePickup;
        else if (release.m_causeValue == kCauseRedirection)
        {
            switch (release.m_diversionReason)
            {
            case 1: result = kCauseForwardImmediate; break;
            case 2: result = kCauseForwardNoAnswer; break;
            case 3: result = kCauseForwardBusy; break;
            default: result = kCauseForwardOther; break;
            }
        }
        break;
    default: CSTA_FAIL(CSTA_LVL_ERROR, "unexpected release reason: %d", reason); break;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForForwarding: cause:%d, Reason=%d", result, reason);
    return result;
}

// The cause of the SETUP's redirection data and service-call type.
int32_t causeOfSetup(const cUceSetup& setup, int32_t cause)
{
    int32_t result = cause;
    if (hasParam(setup, UCE_MSGPARAM_REDIRECTING_INFO))
    {
        const int32_t reason = setup.m_redirectingInfo.redirectReason;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForForwarding: redirection detected with reason=%d", reason);
        if (reason == 0 && roleDn(CSTA_ORIG_CALLED) == roleDn(CSTA_B_PARTY))
            result = cause;
        else if (svcUtility::isHandoverToRemoteOnd(&setup) && setup.m_redirectingInfo.redirectCounter == 1)
            result = cause;
        else
            result = CstaRedirReasonToCstaCause(reason);
    }
    if (setup.checkSvcCallType(kSvcCallTypePickup))
        result = kCausePickup;
    return result;
}
}  // namespace

int32_t CstaCheckForForwarding(int32_t cause)
{
    if (g_pCstaSvcCtx == nullptr)
        return cause;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (side.m_forwardType == kCauseKept)
        return kCauseKept;
    int32_t result = cause;
    cUceRelease* release = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedReleaseMsg(release) != 0 || release == nullptr)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForForwarding: There was no previous release message");
    else
        result = causeOfRelease(*release, cause);
    if (result == cause)
    {
        cUceSetup* setup = nullptr;
        if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaCheckForForwarding: pSetupMsg is NULL");
        else
            result = causeOfSetup(*setup, cause);
    }
    if (result != cause)
    {
        CstaSetFlag(CSTA_FORWARD_IN_PROGRESS, true);
        side.m_forwardType = result;
        side.m_currentCstaCause = result;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForForwarding: forwarding detected with cause=%d", result);
    }
    return result;
}

int32_t CstaSetCauseForRecallIntercept(int32_t cause)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCauseForRecallIntercept.");
    int32_t result = cause;
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || setup == nullptr)
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetCauseForRecallIntercept: pSetupMsg is NULL");
    else if (hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND))
    {
        const int32_t kind = setup->m_bt.m_ctSecondCallType;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCauseForRecallIntercept: CTSecondCallType=%d", kind);
        switch (kind)
        {
        case 3: result = kCauseRecall; break;
        case 4: result = kCauseIntercept; break;
        case 6: result = kCauseParkRecall; break;
        default: break;
        }
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCauseForRecallIntercept - No Recall/Intercept in progress");
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetCauseForRecallIntercept: cause:%s", CstaCauseIdToStr(result));
    return result;
}

bool CstaCheckIfOriginatedFromNetwork()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckIfOriginatedFromNetwork.");
    if (g_pCstaSvcCtx == nullptr)
        return false;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (side.m_flags & CSTA_NW_REACHED)
        return true;
    std::memset(side.m_associatedCalledDevice, 0, sizeof side.m_associatedCalledDevice);
    const sCstaDeviceInfo& calling = side.m_device[CSTA_CALLING];
    if (calling.m_isCstaUID && calling.uKeyOrUID.cstaUID.contextName[0] != 0)
    {
        uceSetText(side.m_associatedCallingDevice, sizeof side.m_associatedCallingDevice, "notKnown");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckIfOriginatedFromNetwork: AssocCallingDevice=%s",
                   side.m_associatedCallingDevice);
        side.m_flags |= CSTA_NW_REACHED;
        CstaPrintContextFlags();
        return true;
    }
    std::memset(side.m_associatedCallingDevice, 0, sizeof side.m_associatedCallingDevice);
    return false;
}

void CstaCheckForNWDiversion(bool ons, const sCisDisplayInfo* display, int32_t activeRole)
{
    if (g_pCstaSvcCtx == nullptr || !CstaIsValidRole(activeRole))
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForNWDiversion: ActiveParty=%s", CstaDeviceRoleToStr(activeRole));
    const int32_t callSide = activeRole == CSTA_A_PARTY ? 0 : 1;
    const char* sideName = callSide == 0 ? "A-side" : "B-side";
    sCstaDeviceInfo* const table = g_pCstaSvcCtx->m_device;
    const sCstaDeviceInfo kept = table[CSTA_NETWORK_INTERFACE_DN];
    CstaSetDeviceInfoFromSide(CSTA_NETWORK_INTERFACE_DN, callSide);
    CstaStoreFormattedDisplayConsiderONS(CSTA_NETWORK_INTERFACE_DN, display, ons);
    const sCstaDeviceInfo& active = table[activeRole];
    const sCstaDeviceInfo& selected = table[CSTA_NETWORK_INTERFACE_DN];
    bool unchanged = true;
    const std::string activeFqn(uceGetText(active.FQN, sizeof active.FQN));
    const std::string selectedFqn(uceGetText(selected.FQN, sizeof selected.FQN));
    if (!activeFqn.empty() && !selectedFqn.empty())
    {
        if (activeFqn != selectedFqn)
        {
            unchanged = false;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForNWDiversion: FQN of selected DN on %s has changed from %s to %s",
                       sideName, activeFqn.c_str(), selectedFqn.c_str());
        }
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForNWDiversion: FQN is empty, compare deviceId.");
        if (roleDn(activeRole) != roleDn(CSTA_NETWORK_INTERFACE_DN))
        {
            unchanged = false;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForNWDiversion: selected DN on %s has changed from %s to %s", sideName,
                       roleDn(activeRole).c_str(), roleDn(CSTA_NETWORK_INTERFACE_DN).c_str());
        }
    }
    if (!unchanged)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckForNWDiversion: FQN/DN of selected DN on %s has not changed.", sideName);
    CstaStoreFormattedDisplayConsiderONS(activeRole, display, ons);
    table[CSTA_NETWORK_INTERFACE_DN] = kept;
    if (!table[CSTA_NETWORK_INTERFACE_DN].dnUriIsNull())
        std::memcpy(static_cast<void*>(&table[CSTA_NETWORK_INTERFACE_DN].m_display), &table[activeRole].m_display,
                    CSTA_DISPLAY_COPY_SIZE);
}
