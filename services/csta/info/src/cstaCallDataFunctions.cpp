// Small operations on the current call shared by the state handlers.
#include <chrono>
#include <cstring>
#include <string>

#include "CstaCallData.h"
#include "CstaClearConnection.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaServiceRequests.h"
#include "CstaMlhg.h"
#include "CstaTrace.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "UceDisplay.h"
#include "UceRelease.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Works on the side block and the call context through global pointers, so both must already
// belong to the call whose event is being handled. The dequeue path is the longest: it checks the
// hunt-group action and marks, lets CstaStoreDestPartyInCDR write the destination, sends a
// temporarily altered record and then puts the saved values back. The call-back path resolves a
// dialled number into the target role before the request is raised. The remaining functions set or
// clear side flags, or build a release for the associator.
constexpr const char* kSrc = "cstaCallDataFunctions";
constexpr uint64_t kCdInd3OndBSide = 0x4000;
// Inclusive limit: a destination of 126 characters is stored, one of 127 is refused.
constexpr size_t kCdMaxDestination = 126;
constexpr int32_t kCdRehuntReason = 18;
constexpr int32_t kCdRehuntCause = 1;
constexpr uint8_t kCdDequeueComplete = 23;
constexpr size_t kCdForwardDnKept = 15;

// Splits the microsecond count into whole seconds and the rest: 1700000000250000 becomes tv_sec
// 1700000000 and tv_usec 250000.
wibtimeval_s cdNow()
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    wibtimeval_s t;
    t.tv_sec = static_cast<int32_t>(us / 1000000);
    t.tv_usec = static_cast<int32_t>(us % 1000000);
    return t;
}

// The caller must have checked g_pCstaSvcCtx. The field is zeroed first and at most its size less
// one is copied, so a longer text is cut and the result stays terminated.
void storeTargetFqn(const char* text)
{
    sCstaDeviceInfo& target = g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE];
    std::memset(target.FQN, 0, sizeof target.FQN);
    std::memcpy(target.FQN, text, strnlen(text, sizeof target.FQN - 1));
}
}  // namespace

bool CstaSaveIntercomTypeInCtxt()
{
    cUceSetup* setup = nullptr;
    // The parameter mark is tested before m_intercomType is read, because the field counts only
    // when the SETUP is marked as carrying it.
    if (!g_pCstaSvcCtx || !UceRWcontext || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0 || !setup ||
        !hasParam(*setup, UCE_MSGPARAM_EXT3_INTERCOM))
        return false;
    // A mark is only added here; the mark of the other type is not removed. A type other than 0 or
    // 1 changes no flag and gives false.
    if (setup->m_intercomType == 0)
        g_pCstaSvcCtx->m_flags2 |= CSTA2_INTERCOMCALL_ONEWAY;
    else if (setup->m_intercomType == 1)
        g_pCstaSvcCtx->m_flags2 |= CSTA2_INTERCOMCALL;
    else
        return false;
    CstaPrintContextFlags();
    return true;
}

bool CstaStoreDestPartyInCDR(int32_t routingAction, const cMsgPubDn& routingDestination)
{
    const std::string destination(routingDestination.getDn());
    if (destination.empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaStoreDestPartyInCDR: Null routingDestination, skip processing.");
        return false;
    }
    if (destination.size() > kCdMaxDestination)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaStoreDestPartyInCDR: Incorrect routingDestination length, skip processing.");
        return false;
    }
    // A missing call context takes this exit too. All refusals come before the write, so false
    // means that the record is unchanged, which processCDRForMLHGDeflect relies on when it stops.
    if (!UceRWcontext || UceRWcontext->checkStatusIndication3(kCdInd3OndBSide))
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaStoreDestPartyInCDR: UCE_IND3_OND_B_SIDE set, skip processing.");
        return false;
    }
    UceRWcontext->getCDR().setDestinationPrtyDN(destination.c_str());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaStoreDestPartyInCDR: action %d, destination %s.", routingAction,
               destination.c_str());
    return true;
}

int CstaRaiseRelReqSForMLHGRehunt(void* distributor)
{
    cUceRelease release;
    // Without a side block the release is still raised, with call side 0.
    release.m_callSide = g_pCstaSvcCtx ? g_pCstaSvcCtx->m_localSide : 0;
    release.m_internalReleaseReason = kCdRehuntReason;
    release.m_causeValue = kCdRehuntCause;
    // The marks are added to those already in the message; they declare the reason and the cause
    // set above as present.
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    return CstaRaiseReleaseOnAssociator(release, distributor, "CstaRaiseRelReqSForMLHGRehunt") ? 0 : -1;
}

void CstaUnsetYrvoFlagsForHuntAgt()
{
    if (!g_pCstaSvcCtx)
        return;
    // The hunt agent's marks are spread over two flag words, so both have to be cleared.
    g_pCstaSvcCtx->m_flags2 &= ~CSTA2_YRVO_STATIC_ROUTING;
    g_pCstaSvcCtx->m_flags &= ~(CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_YRVO_PREFER_DESK_HUNT_AGT);
    CstaPrintContextFlags();
}

void CstaFillCallBackTarget(const cUceSetup* setup)
{
    if (!setup || !g_pCstaSvcCtx)
        return;
    char number[129] = {};
    setup->m_calledParty.get(number, sizeof number);
    // Returning here leaves the target role as it was; an earlier target is not erased.
    if (number[0] == '\0' || number[0] == 'c' || number[0] == 'C')
        return;  // no target, or a dummy one
    if (number[0] == '+')
    {
        storeTargetFqn(number);
        return;
    }
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    CstaTranslateDNForFQN(number, reply, display, false, CSTA_LAST_DEVICE);
    CstaSetDeviceInfo(CSTA_CALLBACK_TARGETDEVICE, display.m_number, nullptr, false);
    // Success is judged by the role entry itself, not by the translation's reply. If "4711" yields
    // no FQN, "4711" itself is stored, so the target is not left empty.
    if (g_pCstaSvcCtx->m_device[CSTA_CALLBACK_TARGETDEVICE].FQN[0] == '\0')
    {
        storeTargetFqn(number);
        CSTA_FAIL(CSTA_LVL_WARN,
                  "CstaProcessCallBackNonCallRelatedSetupReq(): Failed to get FQN for target device. Keep the given "
                  "target device=%s ",
                  number);
    }
}

void CstaProcessCallBackNonCallRelatedSetupReq(const cUceSetup* setup, void* distributor)
{
    if (!setup || !g_pCstaSvcCtx)
        return;
    CstaFillCallBackTarget(setup);
    // The request is raised even when the number was empty or a dummy and the target role was left
    // untouched.
    CstaRaiseMWCIToCCS(static_cast<UceDistributor*>(distributor));
}

void processCDRForMLHGDeflect(UceDistributor* distributor)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return;
    UscCDR& cdr = UceRWcontext->getCDR();
    const uint64_t features = cdr.getPerCallFeatureExt();
    const uint32_t events = cdr.getCallEventIndicators();
    const int32_t action = side->m_mlhgAction;
    if (action != MLHG_ACTION_DEQUEUE && action != MLHG_ACTION_DEQUEUE_NONMLHG && action != MLHG_ACTION_DEQUEUE_OND)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "processCDRForMLHGDeflect: action %d is no dequeue.", action);
        return;
    }
    // The deflect mark is cleared further down, so a later dequeue stops here unless the call has
    // been deflected again.
    if (!(features & CALL_TO_MLHG_PC_FEATURE_EXT) || !(events & USC_CSTA_DEFLECT_CALL_EVENT))
        return;
    if (!CstaStoreDestPartyInCDR(action, side->m_device[CSTA_ROUTING_DEST].deviceID))
        return;
    // An intermediate record with the agent as destination party, then the
    // call's record as it was for the rest of the call.
    const int32_t sequence = cdr.getGlobalCallIDSequence();
    // -1 means that the call has no global call id sequence. With a sequence of 7, the
    // intermediate record carries a newly drawn one and 7 is put back at the end.
    if (sequence != -1)
        cdr.setGlobalCallIDSequence(svcUtility::getNewGlobalCallIDSeq());
    char forward[kCdForwardDnKept + 1] = {};
    // Copied out before the record's forward DN is emptied below; the zeroed extra byte keeps the
    // copy terminated.
    std::memcpy(forward, cdr.getForwardDN(), strnlen(cdr.getForwardDN(), kCdForwardDnKept));
    cdr.setForwardDN("");
    const uint8_t attempt = cdr.getAttemptIndicator();
    const uint8_t complete = cdr.getCompleteIndicator();
    cdr.setSubReleaseTime(cdNow());
    cdr.setAttempt(0);
    cdr.setComplete(kCdDequeueComplete);
    svcUtility::updateAdditionalMDR_ID(cdr);
    // A failed send is only traced. The steps below must run in either case, or the rest of the
    // call would go on with the intermediate record's values.
    if (!CDRClient.sendIntermediateCDR(cdr))
        CSTA_FAIL(CSTA_LVL_ERROR, "processCDRForMLHGDeflect: the intermediate record was not sent.");
    cdr.setAttempt(attempt);
    cdr.setComplete(complete);
    cdr.setForwardDN(forward);
    // The event marks change only after the send, so the intermediate record still goes out with
    // the deflect mark.
    cdr.setCallEventIndicators(USC_MLHG_DEQUEUE_CALL_EVENT);
    cdr.unsetCallEventIndicators(USC_CSTA_DEFLECT_CALL_EVENT);
    if (action == MLHG_ACTION_DEQUEUE_NONMLHG)
        cdr.unsetPerCallFeatureExt(CALL_TO_MLHG_PC_FEATURE_EXT);
    if (sequence != -1)
        cdr.setGlobalCallIDSequence(sequence);
    // The feature mark is read again instead of using `features`, so that a dequeue outside the
    // group, which has just dropped it, is reported as false.
    svcUtility::sendCDRInfoMsgforMLHG(distributor, (cdr.getPerCallFeatureExt() & CALL_TO_MLHG_PC_FEATURE_EXT) != 0,
                                      CALL_TO_MLHG_PC_FEATURE_EXT);
}
