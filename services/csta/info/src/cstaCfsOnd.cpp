// Call forwarding to the one-number device while the B side is idle or a
// hunt group routes the call: a forwarding target gets the call deflected
// to it without re-offer; without one the one-number service accepts the
// call (or the mobile client's static routing takes it).
#include <cstring>
#include <memory>
#include <string>

#include "SvcRouting.h"
#include "CstaCallData.h"
#include "CstaClearConnection.h"
#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaMlhg.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaProgressEvents.h"
#include "CstaQuery.h"
#include "CstaServiceRequests.h"
#include "CstaSetupAdjust.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "CstaYrvo.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "SvcRouting.h"
#include "SvcUtility.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Decides what happens to a call for a user with a one-number service, working on the B side of
// the half call in g_pCstaSvcCtx. CstaProcessCFSOND stores the called address as remote
// destination and then branches on the target. With a target, the destination is checked, roles,
// flags and the diverted event are prepared, and a deflect request goes to the service. Without
// one, static routing, an unregistered hunt agent and a call from the user's own device are sorted
// out before an accept request is sent. Sending either request leaves the call state unchanged.
constexpr const char* kSrc = "cstaInfoFunctions";

constexpr int32_t kCfAssocHuntAgent = 2;
constexpr int32_t kCfAssocHuntAgentOnd = 3;
// Serves as the cause of the diverted event and also as the forward type stored in the context.
constexpr int32_t kCfCauseRedirected = 17;
constexpr int32_t kCfCauseHuntAgentOnd = 28;
constexpr int32_t kCfCauseBusy = 15;
constexpr int32_t kCfCauseNormalClearing = 16;
constexpr int32_t kCfRedirectReasonOnd = 5;
constexpr uint64_t kCfInd3CfProgressNeeded = 0x100;

int32_t cfAssociatedType()
{
    sAssociatedDevice assoc;
    assoc.init();
    // The result -1 matches neither hunt agent type, so callers treat a missing device like an
    // ordinary one.
    if (!UceRWcontext || UceRWcontext->getAssociatedDevice(assoc, 1) == 0)
        return -1;
    return assoc.m_type;
}

std::string cfOndText(const sOndGenericAddressElement& ond)
{
    // Room for 128 characters and the terminator, which fits the 128-character comparison in
    // cfAccept.
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

int cfDeflectToOnd(void* distributor, const sSvcDnUri& target)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    sCstaCldDn& remote = side.m_remoteAddr;
    const std::string ons(remote.getDest().substr(0, 127));
    // The length is bounded by the array, so the view ends at the terminator or at the end of the
    // field.
    remote.setOnsOnd(ons, std::string_view(target.m_dnUri, strnlen(target.m_dnUri, sizeof target.m_dnUri)),
                     svcUtility::isUrl(target.m_dnUri));
    sUceDisplayInfo destination;
    destination.init();
    eCstaResult result = CSTA_RESULT_ACCEPTED;
    int32_t cause = 0;
    auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    bool ondIsHome = false;
    // A refused target ends here before any event, flag or request. Only the remote address has
    // been changed in the context by then.
    if (!CstaCheckDeflectDestination(destination, result, cause, *reply, ondIsHome))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCFSOND: forwarding target refused (result %d, cause %d).", result, cause);
        return CSTA_NO_STATE_CHANGE;
    }
    sOndGenericAddressElement ond;
    std::memset(static_cast<void*>(&ond), 0, sizeof ond);
    CstaGetOndDeviceFromUceDisplay(&destination, ond);
    // A hunt group pilot is shared by its members, so it is not bound to one user's number. For
    // other targets the device is the key and the called user's number the value.
    if (!svcUtility::CheckForMLHGPilot(cfOndText(ond).c_str()))
    {
        char key[129] = {};
        ond.getFQNorURI(key, sizeof key);
        cMsgPubDn onsDn{};
        onsDn.setDn(remote.getDest());
        // A binding that cannot be stored does not stop the forwarding.
        CstaStoreOndToOnsMappingInSSAL(key, onsDn, nullptr);
    }
    // Comes before the cause is chosen below, because cfAssociatedType reads the associated device
    // of this same side 1.
    CstaSetUCEAssociatedDevice(destination, 1);
    // The new destination starts as the B party and then gets the checked device, so it keeps the
    // user's number while pointing at the forwarding target.
    CstaSetDeviceInfo(CSTA_NEW_DESTINATION, CSTA_B_PARTY);
    side.m_device[CSTA_NEW_DESTINATION].OND = ond;
    g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
    g_pCstaSvcCommonCtx->m_ondB_orig_dialable.set(remote.getOnd(false));
    {
        // The caller as the B side is shown it: the A side's internal
        // display (the B side's own is the called user's identity).
        sUceDisplayInfo internal;
        internal.init();
        sCisDisplayInfo formatted;
        if (UceRWcontext->getInternalDisplay(internal, 0) &&
            svcUtility::getFormattedDisplay(internal, true, 1, true, formatted))
            side.m_device[CSTA_A_PARTY].m_display = formatted;
    }
    // Type 3, a hunt agent with a one-number device, gives cause 28; other types, or no device at
    // all, give 17.
    side.m_currentCstaCause = cfAssociatedType() == kCfAssocHuntAgentOnd ? kCfCauseHuntAgentOnd : kCfCauseRedirected;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
    {
        cCstaEvtDiverted diverted(1, side.m_localSide);
        diverted.sendCstaEventMsg(CSTA_STATE_NULL);
    }
    // The need for progress is recorded twice, in the service's own flags and in the status
    // indication of the call context.
    side.m_flags2 |= CSTA2_CF_PROGRESS_NEEDED;
    UceRWcontext->setStatusIndication3(kCfInd3CfProgressNeeded);
    cMsgSubDn redirecting{};
    redirecting.setDn(side.m_device[CSTA_LAST_REDIRECTING].deviceID.getDn());
    svcUtility::setRedirInfoForSubs(redirecting, kCfRedirectReasonOnd, false);
    CstaSetDeflectFwdFields(distributor);
    // Overflow and night service take the call out of the hunt group, so its mark is removed. With
    // another action, or outside hunt group routing, the mark stays.
    if (side.m_currentState == CSTA_B_HUNT_GROUP_ROUTING &&
        (side.m_mlhgAction == MLHG_ACTION_QUEUE_OVERFLOW || side.m_mlhgAction == MLHG_ACTION_NIGHTSVC_MANUAL ||
         side.m_mlhgAction == MLHG_ACTION_NIGHTSVC_AUTOMATIC))
        CstaUnsetInBothContexts(CSTA_MLHG_CALL);
    // Set in both contexts, since A and B side must agree that a forwarding is running before the
    // request goes out.
    CstaSetInBothContexts(CSTA_DEFLECT | CSTA_FORWARD_IN_PROGRESS);
    CstaUnsetInBothContexts(CSTA_IGNORE_SETUP_MESSAGES);
    if (side.m_flags & CSTA_SRS_IN_PROGRESS)
        CstaUnsetInBothContexts(CSTA_SRS_IN_PROGRESS);
    side.m_forwardType = kCfCauseRedirected;
    if (side.m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS)
        CstaSetInBothContexts(CSTA_Def_In_Offered_After_SST);
    CstaPrintContextFlags();
    // Stored before sending, so the pending request is already known when an answer is handled.
    side.m_request = CSTA_REQ_DEFLECT_NO_REOFFER;
    CstaSendReqToOnsInbound(static_cast<UceDistributor*>(distributor), CSTA_REQ_DEFLECT_NO_REOFFER, *reply, ondIsHome);
    return CSTA_NO_STATE_CHANGE;
}

int cfAccept(void* event, void* distributor)
{
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    const bool agent = cfAssociatedType() == kCfAssocHuntAgent;
    cMsgPubDn called{};
    called.setDn(side.m_device[CSTA_B_PARTY].deviceID.getDn());
    sSvcDn mobile;
    // Tried first: if static routing applies, it takes over the call and supplies the device, and
    // none of the agent or loop checks below run.
    if (CstaYrvoStartStaticRouting(called, &mobile))
        return CstaYrvoStaticRoutingToYrvoDn(event, distributor, &mobile);
    if (agent)
    {
        // An unregistered agent cannot take the call. Releasing it lets the hunt group look for
        // another member, so no accept request follows.
        if (UceRWcontext->checkStatusIndication3(UCE_IND3_SUB_UNREGISTERED))
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaProcessCFSOND: Unregistered Agent, release call for rehunting.");
            CstaRaiseRelReqSForMLHGRehunt(distributor);
            return CSTA_NO_STATE_CHANGE;
        }
        sSvcDn wifi;
        // Only the existence of the device matters here; its number is not used afterwards. The
        // call continues to the checks below with the flag set.
        if (svcUtility::getOnsMobileWiFiDevice(std::string(called.getDn()).c_str(), wifi))
        {
            side.m_flags |= CSTA_YRVO_PREFER_DESK_HUNT_AGT;
            CstaPrintContextFlags();
        }
    }
    const std::string bParty(side.m_device[CSTA_B_PARTY].getDnUri(false));
    // Without the test for an empty B party, two missing addresses would compare equal and the
    // call would be failed as a loop.
    if (cfOndText(side.m_device[CSTA_A_PARTY].OND).substr(0, 128) == bParty.substr(0, 128) && !bParty.empty())
    {
        // The call comes from the called user's own one-number device.
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_B_PARTY);
        // The failed event is sent with busy, 15, while the connection itself is cleared with
        // normal clearing, 16.
        side.m_currentCstaCause = kCfCauseBusy;
        cCstaEvtFailed failed(1);
        failed.sendCstaEventMsg(CSTA_STATE_FAILED);
        CstaProcessClearConnection(event, distributor, kCfCauseNormalClearing);
        return CSTA_RELEASING;
    }
    side.m_request = CSTA_REQ_ACCEPTCALL_NO_REOFFER;
    CstaSendReqToOnsInbound(static_cast<UceDistributor*>(distributor), CSTA_REQ_ACCEPTCALL_NO_REOFFER);
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaProcessCFSOND(void* event, void* distributor, sSvcDnUri target)
{
    if (!g_pCstaSvcCtx || !g_pCstaSvcCommonCtx || !UceRWcontext)
        return CSTA_NO_STATE_CHANGE;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessCFSOND: target %s", target.m_dnUri);
    // Both branches work with the called user's address, and cfDeflectToOnd reads it back as the
    // service number, so it is set before branching.
    g_pCstaSvcCtx->m_remoteAddr.setDest(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].getDnUri(false));
    target.m_dnUri[sizeof target.m_dnUri - 1] = '\0';
    if (target.m_dnUri[0] != '\0')
        return cfDeflectToOnd(distributor, target);
    return cfAccept(event, distributor);
}
