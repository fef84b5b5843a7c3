// The second call context of a transfer: the blind-transfer data of the
// SETUP taken into the side block, the target translated as D3, a recall's
// one-number device, and a handover's target.
#include <cstring>
#include <string>

#include "CstaBtSecondCall.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaForwarding.h"
#include "CstaFqn.h"
#include "CstaInfo.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
// Fills the side block of a transfer's second call from the buffered outgoing SETUP.
// CstaBTInfoSetIn2ndCtx leads: if the SETUP has the BT indicator it sets cause, flags and parties,
// passes handovers to CstaHandoverInfoSetIn2ndCtx and leaves the remaining targets to
// CstaBTTranslateTarget2ndCtx. The handover flags set by the one step decide whether the next one
// runs, so their order matters. CstaSaveRecalledOndInfo stands apart and puts the device of a
// recall into the B party. The functions that return an int give CSTA_NO_STATE_CHANGE on every
// path, so results and failures show only in the shared blocks and the trace.
constexpr const char* kSrc = "cstaBtSecondCall";

constexpr int32_t kBtCauseTransfer = 19;
constexpr int32_t kBtTypeSingleStep = 1;
constexpr int32_t kBtTypeVoiceMail = 2;
constexpr int32_t kBtTypeSilentHandover = 3;
constexpr int32_t kBtTypeSeamlessHandover = 4;
// These three are compared with m_ctSecondCallType, the kBtType values above with
// m_transferSubKind. The numbers overlap: 3 is a recall in the one field and a silent handover in
// the other.
constexpr int32_t kBtSecondRecall = 3;
constexpr int32_t kBtSecondIntercept = 4;
constexpr int32_t kBtSecondParkRecall = 6;
constexpr int32_t kBtReplyNotRegistered = 21;
// Status indications (set 1): enhanced subscriber rerouting took the call to
// the original target, and rerouted it to a one-number device.
constexpr uint64_t kBtInd1EsrOriginalTarget = 0x2000000000ull;
constexpr uint64_t kBtInd1EsrToOnd = 0x8000000000ull;

// Gives null when there is no call context or it filled in no SETUP, so one test in the caller
// covers both. A SETUP that is not null also proves that UceRWcontext is set, and later code uses
// the context on that ground without a test of its own.
cUceSetup* btBufferedSetup()
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    return setup;
}

std::string btAddressText(const sUceGenericAddressElement& address)
{
    // Room for 128 characters and the terminator. The buffer starts zeroed, so an address that
    // writes nothing gives an empty string.
    char text[129] = {};
    address.get(text, sizeof text);
    return text;
}

// Stores the text as it stands, with no translation; used for numbers taken straight from the
// SETUP and for a target that could not be translated.
void btSetRoleDn(int32_t role, std::string_view text)
{
    cMsgSubDn dn;
    dn.setDn(text);
    CstaSetDeviceInfo(role, dn, nullptr, nullptr);
}

bool btTranslated(int rc, const XLA::XlaTransReplyMsg& reply)
{
    // A target whose endpoint is not registered still counts as translated.
    // CstaSaveRecalledOndInfo does not use this test and accepts only reply code 0.
    return rc == 0 && (reply.m_returnCode == 0 || reply.m_returnCode == kBtReplyNotRegistered);
}

// Both parts are needed: a redirecting party that is reported without a number does not make the
// call a forwarded one.
bool btForwardedOnTheWay()
{
    sUceDisplayInfo party;
    party.init();
    return UceRWcontext && UceRWcontext->getRedirectingParty(party) == 1 &&
           !party.m_number.m_numInfo.m_number.getDn().empty();
}

// True for the second call types 3, 4 and 6, so type 5 gives false. For such a call
// CstaBTInfoSetIn2ndCtx keeps the cause already in the block and takes neither handover data nor a
// new target.
bool btRecallOrIntercept(const cUceSetup& setup)
{
    const int32_t type = setup.m_bt.m_ctSecondCallType;
    return type == kBtSecondRecall || type == kBtSecondIntercept || type == kBtSecondParkRecall;
}

// Only side 1 gets the transferring party's displays from the SETUP, once for silent and once for
// seamless handover; for side 0 the call context stays untouched. The flag seamless changes
// nothing but the trace text.
void btHandoverDisplays(const cUceSetup& setup, int32_t side, bool seamless)
{
    if (side != 1)
        return;
    UceRWcontext->setInternalDisplay(setup.m_bt.m_transferringIntDisplay, 1);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s", seamless ? "SeamlessHandover: Set IntDisplay in UCE ctx with m_transferringIntDisplay from Setup"
                                               : "SilentHandover -- Set InternalDisplayInfo in UCE ctx with m_transferringIntDisplay from Setup");
    UceRWcontext->setExternalDisplay(setup.m_bt.m_transferringExtDisplay, 1);
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s", seamless ? "SeamlessHandover: Set ExtDisplay in UCE ctx with m_transferringExtDisplay from Setup"
                                               : "SilentHandover -- Set ExternalDisplayInfo in UCE ctx with m_transferringExtDisplay from Setup");
}
}  // namespace

int CstaBTInfoSetIn2ndCtx(int32_t side)
{
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    cUceSetup* setup = btBufferedSetup();
    if (!block || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBTInfoSetIn2ndCtx: NULL Setup");
        return CSTA_NO_STATE_CHANGE;
    }
    // Without the indicator this is no transfer's second call, and the side block is left as it
    // is.
    if (!hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTInfoSetIn2ndCtx: BT indicator not set");
        CstaTraceDeviceInfoRole(CSTA_TRANSFERRING_DEVICE);
        CstaTraceDeviceInfoRole(CSTA_CALLING);
        return CSTA_NO_STATE_CHANGE;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTInfoSetIn2ndCtx: Setup msg with BT indicator");
    const bool recall = btRecallOrIntercept(*setup);
    if (!recall)
        block->m_currentCstaCause = kBtCauseTransfer;
    const int32_t type = setup->m_bt.m_transferSubKind;
    // A seamless handover is marked as second call only. Every other kind, also an unknown one
    // that falls to the default case below, is marked as a blind transfer in progress as well.
    if (type != kBtTypeSeamlessHandover)
        block->m_flags |= CSTA_BLIND_TRANSFER_IN_PROGRESS;
    block->m_flags |= CSTA_SECOND_CALL;
    CstaPrintContextFlags();
    // Must be set before the switch, since CstaHandoverInfoSetIn2ndCtx compares it with
    // m_localSide to decide whether the associated device is updated.
    block->m_transferringSide = 0;

    const std::string calling = btAddressText(setup->m_callingParty.m_address);
    CSTA_TRACE(CSTA_LVL_DETAIL, "Setting D1 TRANSFERRING_DEVICE to Calling party in Setup=%s,", calling.c_str());
    btSetRoleDn(CSTA_TRANSFERRING_DEVICE, calling);
    // When the SETUP names no original calling party, CSTA_CALLING keeps what it had before; only
    // the update for an empty DN below is still applied to it.
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO))
    {
        CstaSetDeviceInfo(CSTA_CALLING, &setup->m_origCallingPartyInfo);
        CstaSetKeyIdFromUceContext(CSTA_CALLING, 0);
        CstaCheckIfOriginatedFromNetwork();
        sCstaDeviceInfo& callingDevice = block->m_device[CSTA_CALLING];
        sCisDisplayInfo formatted{};
        // The party as this side is shown it: its internal display, or its
        // external one when the internal display holds nothing.
        if (callingDevice.m_display.m_numberPresent != 1 &&
            svcUtility::getFormattedDisplay(setup->m_origCallingPartyInfo.m_internalDisplay,
                                            setup->m_origCallingPartyInfo.m_externalDisplay, side, true, formatted, false))
            callingDevice.m_display = formatted;
    }
    CstaUpdateDisplayForEmptyDn(CSTA_CALLING);
    // Has to follow the filling of both roles above. On side 0 the A party is the transferring
    // device, on the other side it is the calling party.
    CstaSetDeviceInfo(CSTA_A_PARTY, side == 0 ? CSTA_TRANSFERRING_DEVICE : CSTA_CALLING);

    switch (type)
    {
    case kBtTypeSingleStep:
        CSTA_TRACE(CSTA_LVL_DETAIL, "Setup for SST (2nd call)");
        block->m_flags |= CSTA_SINGLESTEPTRANSFER;
        break;
    case kBtTypeVoiceMail:
        CSTA_TRACE(CSTA_LVL_DETAIL, "Setup for Transfer to VM (2nd call)");
        block->m_flags |= CSTA_TRANSFERTOVM;
        break;
    case kBtTypeSilentHandover:
        CSTA_TRACE(CSTA_LVL_DETAIL, "Setup for Silent Handover (2nd call)");
        // A silent handover carries the same flag as a single step transfer; what tells them apart
        // afterwards is the handover flag set by CstaHandoverInfoSetIn2ndCtx.
        block->m_flags |= CSTA_SINGLESTEPTRANSFER;
        if (!recall)
            CstaHandoverInfoSetIn2ndCtx();
        btHandoverDisplays(*setup, side, false);
        break;
    case kBtTypeSeamlessHandover:
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstBTInfoSetIn2ndCtx: Setup for Seamless Handover (2nd call)");
        // This mark lives in m_flags2, and the single step flag is not set, so code that looks
        // only at CSTA_SINGLESTEPTRANSFER does not see a seamless handover.
        block->m_flags2 |= CSTA2_SEAMLESS_HANDOVER;
        if (!recall)
            CstaHandoverInfoSetIn2ndCtx();
        btHandoverDisplays(*setup, side, true);
        break;
    default:
        break;
    }
    CstaPrintContextFlags();

    // Must come after the switch, which may have set the handover flags. A single step transfer
    // (type 1) that was not forwarded and is no recall gets its called party translated here. A
    // silent handover (type 3) whose data was taken has one of the two handover flags and is
    // passed over, as its target has been stored already.
    if (btForwardedOnTheWay())
        CSTA_TRACE(CSTA_LVL_DETAIL, "Forwarded call. Not setting TRANSFERRED_TO or B_PARTY again");
    else if (!(block->m_flags & CSTA_HANDOVER_TO_ONS) && !(block->m_flags2 & CSTA2_HANDOVER_TO_OND) && !recall)
        CstaBTTranslateTarget2ndCtx();

    // The partner is recorded for every SETUP with the indicator, also for forwarded calls,
    // recalls and handovers that skipped the translation.
    block->m_partnerContext = setup->m_bt.m_partnerContext;
    block->m_partnerCallSide = setup->m_bt.m_partnerCallSide;
    CSTA_TRACE(CSTA_LVL_DETAIL, "Partner context=%s, side=%d.", CstaCtxToStr(&block->m_partnerContext),
               block->m_partnerCallSide);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRING_DEVICE);
    CstaTraceDeviceInfoRole(CSTA_CALLING);
    return CSTA_NO_STATE_CHANGE;
}

int CstaBTTranslateTarget2ndCtx()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "Translating calledParty from Setup");
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    cUceSetup* setup = btBufferedSetup();
    if (!block || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaBTTranslateTarget2ndCtx: NULL Setup");
        return CSTA_NO_STATE_CHANGE;
    }
    const std::string called = btAddressText(setup->m_calledParty);
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const int rc = CstaTranslateDNForFQN(called.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    // The called number was read from the SETUP into a local string and translated before this
    // reset, so the roles can be filled afresh from either the display or the text.
    CstaInitTransferTargetFields();
    if (btTranslated(rc, reply))
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, display.m_number, nullptr, false);
        CSTA_TRACE(CSTA_LVL_DETAIL, "TRANSFERRED_TO=%s.",
                   std::string(block->m_device[CSTA_TRANSFERRED_TO].getDnUri(false)).c_str());
    }
    else
    {
        btSetRoleDn(CSTA_TRANSFERRED_TO, called);
        CstaSetDeviceInfo(CSTA_ORIG_CALLED, CSTA_TRANSFERRED_TO);
    }

    cMsgPubDn target;
    target.setDn(display.m_number.m_numInfo.m_number.getDn());
    // Voice mail and RCF exclude each other here: a transfer to voice mail is not looked up for an
    // RCF target.
    if (block->m_flags & CSTA_TRANSFERTOVM)
    {
        if (CstaSetVMtargetDNinDeviceRole(target, display.m_number.m_bgId, CSTA_TRANSFERRED_TO))
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBTTranslateTarget2ndctx: TransfertoVM; SUB DN= %s,",
                       std::string(target.getDn()).c_str());
        CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_TRANSFERRED_TO);
    }
    else
    {
        cMsgPubDn transferredTo;
        // The number is read back from the role, which was filled in both cases above, and not
        // from the display, which a failed translation may have left without a number.
        transferredTo.setDn(block->m_device[CSTA_TRANSFERRED_TO].deviceID.getDn());
        sSvcDnUri rcf;
        if (CstaGetRCFtarget(transferredTo, rcf))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "RCF DN =%s, RCF Target to translate=%s.",
                       std::string(transferredTo.getDn()).c_str(), rcf.m_dnUri);
            XLA::XlaTransReplyMsg rcfReply{};
            sUceDisplayInfo rcfDisplay;
            rcfDisplay.init();
            CstaTranslateDNForFQN(rcf.m_dnUri, rcfReply, rcfDisplay, false, CSTA_LAST_DEVICE);
            CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, rcfDisplay.m_number, nullptr, false);
            // Sets the mark for both calls of the transfer, not just for the one being worked on.
            CstaSetInBothContexts(CSTA_RCF_CALL);
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_TRANSFERRED_TO);
        }
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "TRANSLATED D3 IN ORIG_CALLED, TRANSFERRED_TO, B_PARTY");
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
    CstaTraceDeviceInfoRole(CSTA_B_PARTY);
    return CSTA_NO_STATE_CHANGE;
}

// Takes the recalled device from the transfer address of the SETUP, translates it and makes it the
// OND of the B party, which then also becomes the transferring device. With a missing block or
// SETUP, or a null address, nothing is changed.
void CstaSaveRecalledOndInfo()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "Get recalled ond from Setup");
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    cUceSetup* setup = btBufferedSetup();
    if (!block || !g_pCstaSvcCommonCtx || !setup)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSaveRecalledOndInfo: NULL Setup");
        return;
    }
    const sUceGenericAddressElement& recalled = setup->m_bt.m_transferAddress;
    if (recalled.isNull())
        return;
    // The dialable form is stored before the translation is tried, so it stays recorded even when
    // a later step gives up.
    g_pCstaSvcCommonCtx->m_ondB_orig_dialable = recalled;
    const std::string ond = btAddressText(recalled);
    if (ond.empty())
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "Dialable OND=%s is being recalled.", ond.c_str());
    const std::string bParty(block->m_device[CSTA_B_PARTY].getDnUri(false));
    sSvcDn wifi;
    // The mobile WiFi device of the user is reached by the home number's
    // route; the translation consumes the mark.
    if (svcUtility::getOnsMobileWiFiDevice(bParty.c_str(), wifi) && std::strncmp(wifi.m_dn, ond.c_str(), 128) == 0)
        block->m_flags |= CSTA_OND_RECALL;
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const int rc = CstaTranslateDNForFQN(ond.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    // The mark is taken off whatever the translation gave, and before the failure test can return,
    // so it does not outlive this one translation.
    block->m_flags &= ~CSTA_OND_RECALL;
    CstaPrintContextFlags();
    // Stricter than btTranslated: a device that is not registered counts as a failure here too,
    // and the B party and transferring device stay as they were.
    if (rc != 0 || reply.m_returnCode != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSaveRecalledOndInfo: Translation failure for recalled OND.");
        return;
    }
    CstaSetOndDeviceInDeviceRole(CSTA_B_PARTY, &display);
    CstaSetUCEAssociatedDevice(display, 1);
    // Has to follow the step that puts the OND into the B party, because the transferring device
    // is taken from that role.
    CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
    const sOndGenericAddressElement& stored = block->m_device[CSTA_B_PARTY].OND;
    // The length of the FQN is bounded by its array, so the trace does not depend on a terminator
    // being there.
    CSTA_TRACE(CSTA_LVL_DETAIL, "Assoc Dev updated for Recall; Recalled translated OND=%s, FQN=%s.",
               CstaOndText(stored).c_str(), std::string(stored.m_ondFQN, strnlen(stored.m_ondFQN, sizeof stored.m_ondFQN)).c_str());
}

// Decides between the two handover targets. With a transfer address and a target OND in the SETUP
// the call goes to that OND, otherwise to the ONS, which is the calling party of the SETUP.
// Exactly one of the two handover flags is added here, and CstaBTInfoSetIn2ndCtx tests them to
// leave the target alone.
int CstaHandoverInfoSetIn2ndCtx()
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: Store info from the Setup");
    sCstaaPcSpecificData* block = g_pCstaSvcCtx;
    cUceSetup* setup = btBufferedSetup();
    if (!block || !g_pCstaSvcCommonCtx || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandoverInfoSetIn2ndCtx: NULL Setup");
        return CSTA_NO_STATE_CHANGE;
    }
    CstaInitTransferTargetFields();
    block->m_remoteAddr.init();
    const std::string ons = btAddressText(setup->m_callingParty.m_address);
    // ORIG_CALLED is not written only when the first indication is set and the second is not. With
    // both set, or with the first one missing, it gets the calling party's number.
    if (UceRWcontext->checkStatusIndication(kBtInd1EsrOriginalTarget) &&
        !UceRWcontext->checkStatusIndication(kBtInd1EsrToOnd))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: ESR to ONS. ORIG_CALLED already set");
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: CT 2nd call. Get remoteAddr.dn/ORIG_CALLED from Setup Calling");
        btSetRoleDn(CSTA_ORIG_CALLED, ons);
    }

    const sUceGenericAddressElement& dialable = setup->m_bt.m_transferAddress;
    const sOndGenericAddressElement& targetOnd = setup->m_bt.m_targetOnd;
    const std::string ond = btAddressText(dialable);
    // Both parts are required: an address without a target OND, or a target OND without address
    // text, is treated as a handover to the ONS.
    if (!ond.empty() && !targetOnd.isNull())
    {
        block->m_flags2 |= CSTA2_HANDOVER_TO_OND;
        // The last argument tells a URI from a plain number by its '@': "user@host" gives true,
        // "4711" gives false.
        block->m_remoteAddr.setOnsOnd(ons, ond, ond.find('@') != std::string::npos);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: remoteAddr.setOnsOnd: isOnsOnd = %d getDest=%s ond.getDnUri=%s",
                   block->m_remoteAddr.isOnsOnd, std::string(block->m_remoteAddr.getDest()).c_str(),
                   std::string(block->m_remoteAddr.getOnd(false)).c_str());
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable = dialable;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: Handover target remoteAddr.ond=%s,  ondB_orig_dialable=%s.",
                   ond.c_str(), btAddressText(g_pCstaSvcCommonCtx->m_ondB_orig_dialable).c_str());
        // The OND goes into ORIG_CALLED first because TRANSFERRED_TO is set from that role next,
        // and the B party from TRANSFERRED_TO later. In another order the later roles would be set
        // from one that lacks the OND.
        block->m_device[CSTA_ORIG_CALLED].OND = targetOnd;
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, CSTA_ORIG_CALLED);
        // A forwarded call keeps its B party, and the OND is then not translated either.
        if (btForwardedOnTheWay())
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: Call is forwarded or deflected. Not updating Bparty");
        else
        {
            XLA::XlaTransReplyMsg reply{};
            sUceDisplayInfo display;
            display.init();
            CstaTranslateDNForFQN(ond.c_str(), reply, display, false, CSTA_LAST_DEVICE);
            // CstaBTInfoSetIn2ndCtx has set the transferring side to 0, so on that path a block
            // with local side 0 leaves the associated device alone and one with local side 1
            // updates it.
            if (block->m_localSide == block->m_transferringSide)
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: Transferring side. Not updating UCEAssociatedDevice");
            else
                CstaSetUCEAssociatedDevice(display, 1);
            CstaSetDeviceInfo(CSTA_B_PARTY, CSTA_TRANSFERRED_TO);
            // Used for the trace only: the SIP URI if it has a first character, otherwise the
            // number.
            const std::string shown = display.m_sipUri.m_uri[0] ? std::string(display.m_sipUri.getUri())
                                                                : std::string(display.m_number.m_numInfo.m_number.getDn());
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx:Handover to OND= %s", shown.c_str());
        }
    }
    else
    {
        block->m_flags |= CSTA_HANDOVER_TO_ONS;
        block->m_remoteAddr.init();
        block->m_remoteAddr.setDest(ons);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: remoteAddr.setDest: isOnsOnd = %d getDest=%s ond.getDnUri=%s",
                   block->m_remoteAddr.isOnsOnd, std::string(block->m_remoteAddr.getDest()).c_str(), "");
        // Removes a dialable OND that an earlier handover or recall may have left in the common
        // block, as this target has none.
        g_pCstaSvcCommonCtx->m_ondB_orig_dialable.init();
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, CSTA_ORIG_CALLED);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: Handover to ONS. CT sent no target OND");
    }
    CstaPrintContextFlags();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverInfoSetIn2ndCtx: TRANSLATED D3 in CSTA_ORIG_CALLED,CSTA_TRANSFERRED_TO,CSTA_B_PARTY");
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
    CstaTraceDeviceInfoRole(CSTA_B_PARTY);
    return CSTA_NO_STATE_CHANGE;
}
