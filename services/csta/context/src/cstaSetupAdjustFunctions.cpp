// Changes to the buffered outgoing SETUP and to the per-call data at
// deflection, forwarding, answer and re-offer.
#include <bit>
#include <cstring>
#include <string>

#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaSetupAdjust.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "SdalCallForwardDefault.h"
#include "SvcRouting.h"
#include "UceDisplay.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Edits the buffered outgoing SETUP and the per-side and per-call data when a call is deflected,
// answered or offered again, and finds a forwarding target that can serve as virtual desk. The
// SETUP is changed in place through the pointer from bufferedSetup, and a parameter's presence bit
// in m_existingMsgParameters is kept in step with its value. Answer handling clears fixed sets of
// flags in g_pCstaSvcCtx, while the roll-back touches single flags there and the forward counters
// in g_pCstaSvcCommonCtx.
constexpr const char* kSrc = "cstaSetupAdjustFunctions";

// What an answer ends: transfer, forwarding, deflection, hunt-group,
// handover and mobile-client routing marks.
constexpr uint64_t kAnswerClears = CSTA_NORMAL_TRANSFER_IN_PROGRESS | CSTA_BLIND_TRANSFER_IN_PROGRESS |
                                   CSTA_RING_TRANSFER_IN_PROGRESS | CSTA_FORWARD_IN_PROGRESS |
                                   CSTA_YRVO_CAN_ROUTE_TO_CELL | CSTA_TRANSFERRED_EVENT_SENT | CSTA_DEFLECT |
                                   CSTA_RCF_CALL | CSTA_YRVO_PREFER_DESK_HUNT_AGT | CSTA_TRANSFERTOVM |
                                   CSTA_SINGLESTEPTRANSFER | CSTA_TRANSFERTOVM_IN_PROGRESS | CSTA_HANDOVER_TO_ONS |
                                   CSTA_TRANSFER_TO_MLHG | CSTA_FAILED_EVENT_SENT | CSTA_CALL_PICKUP | CSTA_RECALL |
                                   CSTA_DEFLECT_MLHG_TO_RCF | CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_CT_FAIL |
                                   CSTA_NETWORK_TRANSFER | CSTA_SRS_IN_PROGRESS | CSTA_QUEUE_MANUAL_MODE |
                                   CSTA_NO_AUTO_RETRIEVE;
// These bits belong to m_flags2 and those of kAnswerClears to m_flags; a flag put into the wrong
// mask would clear an unrelated bit of the other word.
constexpr uint64_t kAnswerClears2 = CSTA2_DEFLECT_AUTO_ANSWER | CSTA2_PARK_RECALL | CSTA2_CALL_PARK |
                                    CSTA2_YRVO_STATIC_ROUTING | CSTA2_YRVO_YRVO_REACHED |
                                    CSTA2_OTHERSIDE_REQUEST_PENDING | CSTA2_ONS_REOFFER | CSTA2_REOFFER_NO_AUTOPILOT |
                                    CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND |
                                    CSTA2_DEFLECT_TO_DESK_WHILE_RINGING | CSTA2_YRVO_CELL_CAPABLE_DEVICE |
                                    CSTA2_YRVO_MLHG_RING_TIMER;
// Guards the two lists: a name that shares its bit with another lowers the count and stops the
// build. Adding or removing a flag means changing 24 or 13 here as well.
static_assert(std::popcount(kAnswerClears) == 24 && std::popcount(kAnswerClears2) == 13);

// Gives the context's own buffered message, or null when there is no context or the getter returns
// anything but 0. A non-null result therefore also proves that UceRWcontext is set, which the
// callers rely on.
cUceSetup* bufferedSetup()
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getBufferedOutgoingSetupMsg(setup) != 0)
        return nullptr;
    return setup;
}
}  // namespace

// Makes the called B party the one charged for the new leg, drops display and OND data of the old
// destination from the SETUP and, for a target without OND, records the forwarding in the call
// context. Nothing is changed when the SETUP or the side context is missing.
void CstaSetDeflectFwdFields(void* /*unused*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeflectFwdFields.");
    cUceSetup* setup = bufferedSetup();
    if (setup == nullptr || g_pCstaSvcCtx == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetDeflectFwdFields: Setup message NULL.");
        return;
    }
    const sCstaDeviceInfo& bParty = g_pCstaSvcCtx->m_device[CSTA_B_PARTY];
    setup->m_chargeNumber.setDn(bParty.deviceID.getDn());
    // The value and its presence bit go together; isCalledOndAddress shows the reading side of
    // this rule, where a value without its bit counts as absent.
    setup->m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
    setup->m_existingMsgParameters &= ~UCE_MSGPARAM_DISPLAY_INFO_PARAMETER;
    std::memset(static_cast<void*>(&setup->m_drInfo), 0, sizeof setup->m_drInfo);
    // Bit and value are both cleared, as clearCalledOndAddress does, so no OND of the former
    // called party travels with the new leg.
    setup->m_existingMsgParameters &= ~UCE_MSGPARAM_CALLED_OND_ADDRESS;
    setup->m_calledOndAddress.init();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeflectFwdFields: Clearing CALLED_OND_ADDRESS flag & value in outgoing setup.");
    // With an OND at the new destination the call data and the forwarding mark stay as they are.
    if (g_pCstaSvcCtx->m_device[CSTA_NEW_DESTINATION].OND.isNull())
    {
        const std::string called(bParty.getDnUri(false));
        UceRWcontext->getCDR().setForwardDN(called.c_str());
        UceRWcontext->setInitiatedViaFwd();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetDeflectFwdFields: Set forwarding data in UCE RW context, calledDn=%s.",
                   called.c_str());
    }
}

// True only when the presence bit is set and the address is not empty, so a set bit with an empty
// address still gives false.
bool isCalledOndAddress(const cUceSetup* setup)
{
    if (setup == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "isCalledOndAddress: pSetupMsg NULL.");
        return false;
    }
    if (!hasParam(*setup, UCE_MSGPARAM_CALLED_OND_ADDRESS))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "isCalledOndAddress: UCE_MSGPARAM_CALLED_OND_ADDRESS not set.");
        return false;
    }
    if (setup->m_calledOndAddress.isNull())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "isCalledOndAddress: m_calledOndAddress is empty.");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "isCalledOndAddress: true");
    return true;
}

// After this call isCalledOndAddress already stops at its presence test for the same message.
void clearCalledOndAddress(cUceSetup* setup)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "clearCalledOndAddress: clearing m_UceSetupData.m_calledOndAddress");
    if (setup == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "clearCalledOndAddress: pSetupMsg NULL.");
        return;
    }
    setup->m_existingMsgParameters &= ~UCE_MSGPARAM_CALLED_OND_ADDRESS;
    setup->m_calledOndAddress.init();
}

// Takes the marks listed in the two masks off the current side, together with its forward type,
// request data and serial-ringing main device. Flags outside the masks survive, and the other
// side's block is not touched.
void CstaResetFlagsUponAnswer()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaResetFlagsUponAnswer");
    if (g_pCstaSvcCtx == nullptr)
        return;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    side.m_flags &= ~kAnswerClears;
    side.m_flags2 &= ~kAnswerClears2;
    CstaPrintContextFlags();
    side.m_forwardType = 0;
    // Zeroing the first element marks the data as empty; the device field below is cleared over
    // its whole size instead.
    side.m_requestUserData.m_data[0] = 0;
    std::memset(side.m_SRMainDeviceInfo, 0, sizeof side.m_SRMainDeviceInfo);
}

// Takes back what was prepared for an idle B party so that the call can be offered again. Both the
// side and the common data must exist, else nothing is undone.
void CstaUndoFalseAddrComplActions()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUndoFalseAddrComplActions: FRN6518 Need to roll back changes done by "
                                "CstaBIdleAddrCompl since in Delivered and need to ReOffer");
    if (g_pCstaSvcCtx == nullptr || g_pCstaSvcCommonCtx == nullptr)
        return;
    sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    // The timer is stopped only under static routing. The flag itself stays set here;
    // CstaResetFlagsUponAnswer is what clears it.
    if (side.m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
        CstaStopTimer();
    // Setup messages are accepted again only if serial ringing was in progress; otherwise
    // CSTA_IGNORE_SETUP_MESSAGES is left as found.
    if (side.m_flags & CSTA_SERRING_IN_PROGRESS)
    {
        side.m_flags &= ~CSTA_SERRING_IN_PROGRESS;
        side.m_flags &= ~CSTA_IGNORE_SETUP_MESSAGES;
        CstaPrintContextFlags();
    }
    sCstaPcCommonData& common = *g_pCstaSvcCommonCtx;
    // A saved count of 0 means that nothing was saved. With 2 saved and a current count of 5, the
    // count returns to 2 and the saved one to 0, so a second call leaves the 2 alone.
    if (common.m_savedForwardCount > 0)
    {
        common.m_forwardCount = common.m_savedForwardCount;
        common.m_savedForwardCount = 0;
    }
    common.m_callCharacteristics = 0;
}

// Follows the B party's default call forwarding to a target that is registered and is not voice
// mail. Success fills both CFDDest and m_virtualDeskDn.
bool CstaGetCFDDestForVirtualDesk(sCstaYrvoVirtualDesk& desk)
{
    // The SETUP is not read here; it only has to exist.
    if (bufferedSetup() == nullptr || g_pCstaSvcCtx == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGetCFDDestForVirtualDesk: pSetupMsg NULL.");
        return false;
    }
    const std::string called(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
    // The length test comes first because the number is later copied into the key field with its
    // full length; the longest accepted one has SDAL_DN_SIZE - 1 characters.
    if (called.empty() || called.size() >= SDAL::SDAL_DN_SIZE ||
        !SDAL::SdalSvcDataModifier::isServiceAssignedToDn(called.c_str(), SDAL::SDAL_SVC_CFD, 0))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk:CFD service is NOT assigned to called party %s",
                   called.c_str());
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk:CFD service is assigned to called party %s",
               called.c_str());
    SDAL::sCfdSvcData record;
    std::memcpy(record.m_hdr.m_dn, called.data(), called.size());
    const int rc = SDAL::readCfdData(record);
    // Any result but SDAL_OK ends here as an error, including a missing record, since the service
    // was just found to be assigned.
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaGetCFDDestForVirtualDesk: reading CFD of %s failed, RC=%s", called.c_str(),
                  rc >= 0 && rc < 4 ? SDAL::SDAL_RETURN_CODE_TEXT[rc] : "?");
        return false;
    }
    if (record.m_status != 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk: CFD not activated for calledDn =%s", called.c_str());
        return false;
    }
    // CFDDest is written before the target is checked, so it can hold a target even when the
    // function returns false.
    uceSetText(desk.CFDDest, sizeof desk.CFDDest,
               uceGetText(record.m_remoteInternalFwdAddr, sizeof record.m_remoteInternalFwdAddr));
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk: m_remoteInternalFwdAddr returned in CFDDest= %s",
               desk.CFDDest);
    XLA::XlaTransReplyMsg reply;
    sUceDisplayInfo display;
    display.init();
    // A target that does not translate, or translates as not registered
    // (a return code other than 0), cannot serve.
    if (CstaTranslateDNForFQN(desk.CFDDest, reply, display, false, CSTA_LAST_DEVICE) != 0 ||
        reply.m_returnCode != XLA::XLA_RC_SUCCESS)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk: Translation response - CFD target is unregistered");
        return false;
    }
    if (svcUtility::isFwdToPartyMarvox(reply))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk:CFD target is VoiceMail not valid for Virtual Desk");
        return false;
    }
    // The desk number comes from the display data of the translation, not from the forwarding
    // text, and is written only once every check has passed.
    uceSetText(desk.m_virtualDeskDn, sizeof desk.m_virtualDeskDn, display.m_number.m_numInfo.m_number.getDn());
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCFDDestForVirtualDesk:Found CFD target to be used as Virtual Desk");
    return true;
}
