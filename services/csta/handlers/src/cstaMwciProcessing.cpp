// What a multi-way call information announces about a transfer or a
// conference of the call, recorded in the side block: transfer flags, the
// transferring side and the transfer devices, the partner call, and for a
// conference the switch of the reported call id to the conference's.
#include <cstring>
#include <string>

#include "CstaBlindTransfer.h"
#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaMedia.h"
#include "CstaPcData.h"
#include "CstaSeamlessHandover.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "CstaTransferResponse.h"
#include "SsalConfData.h"
#include "SvcCmsUtility.h"
#include "UceGlobals.h"
#include "UceText.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "src/cstaProcessingFunctions";

constexpr int32_t kMwpCauseTransfer = 8;
constexpr int32_t kMwpCauseSingleStep = 19;
constexpr int32_t kMwpKindConsultation = 1;
constexpr int32_t kMwpTypeSeamlessHandover = 4;
constexpr uint32_t kMwpDirectAgent = 0x10;
constexpr uint64_t kMwpSetupOrigCallingParty = 0x200;  // parameter word 2 of a SETUP

// Bits are set first and cleared second, so a bit named in both arguments ends up cleared. With
// m_flags 0b0101, set 0b0010 and clear 0b0001 the result is 0b0110. A set of 0 makes it a pure
// clear. Only this side's m_flags changes; m_flags2 has to be written directly.
void mwpFlags(sCstaaPcSpecificData& side, uint64_t set, uint64_t clear = 0)
{
    side.m_flags = (side.m_flags | set) & ~clear;
    CstaPrintContextFlags();
}

void traceRoles()
{
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRING_DEVICE);
    CstaTraceDeviceInfoRole(CSTA_CALLING);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
}

// The conference mark and id are stored before the lookup and stay when it fails. In that case the
// reported call id is untouched and the caller returns false.
bool conferenceJoined(sCstaaPcSpecificData& side, const sUceMWCInfo& info)
{
    mwpFlags(side, CSTA_SCC_CONFERENCE);
    side.m_conferenceId = static_cast<int32_t>(info.m_conferenceId);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: ConferenceId=%d.", side.m_conferenceId);
    SSAL::sConfData conference;
    if (SSAL::SsalConfDataModifier::getConfDataEntry(info.m_conferenceId, conference) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCInfo: Failed retrieving conference data from SSAL.");
        return false;
    }
    // The common block is optional: without it there is no reported id to switch, and the join
    // still counts as successful.
    if (g_pCstaSvcCommonCtx)
    {
        // The id reported until now, kept by this side and put back when
        // the conference is refused; the other side keeps its own.
        side.m_savedReportedCallId = g_pCstaSvcCommonCtx->m_reportedCallId;
        // Value initialisation zeroes whatever the two assignments below do not fill. The copy
        // takes the whole name array, not just the text up to a terminator, so the source name
        // must be at least as large as contextName.
        sCommonContextId id{};
        std::memcpy(id.contextName, conference.m_confContext.m_name, sizeof id.contextName);
        id.contextType = conference.m_confContext.m_type;
        g_pCstaSvcCommonCtx->m_reportedCallId = id;
    }
    return true;
}

// Returns false only when a running handover denies the request. The message is taken by non-const
// reference because the transferring number is written back into it for whoever handles it next.
bool blindTransferRequest(sCstaaPcSpecificData& side, sUceMWCInfo& info, bool fromA)
{
    sMwciBlindTransferReq& request = info.m_mwciSpeData.m_blindTransferReq;
    // Read once, so that the transfer marks here and the call id generation further down follow
    // the same answer, whatever the calls in between do to the flags.
    const bool handover = (side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
    if (!handover)
    {
        // Blind and normal transfer exclude each other: one is set in the same step that clears
        // the other. CSTA_SINGLESTEPTRANSFER is not touched here, so the test below still sees
        // what an earlier step left.
        mwpFlags(side, CSTA_BLIND_TRANSFER_IN_PROGRESS, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
        side.m_currentCstaCause = kMwpCauseSingleStep;
        if (side.m_flags & CSTA_SINGLESTEPTRANSFER)
            CstaRestoreActiveMedia();
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: Seamless Handover flag is set. BT-REQ received");
        // During a handover only type 4 goes on. Type 3, for example, sets the deny mark and
        // leaves before the target, the transferring side or any device role is written.
        if (request.m_transferType != kMwpTypeSeamlessHandover)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: CstaCTType is SEAMLESS_HANDOVER. Ignore/deny other BT requests");
            side.m_flags2 |= CSTA2_SEAMLESS_HANDOVER_DENY_BT;
            CstaPrintContextFlags();
            return false;
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: CstaCTType is SEAMLESS_HANDOVER. Continue");
        // The handover's own blind transfer: the ordinary transfer marks go.
        CstaSeamlessHandoverUnsetTransferFlags();
        CstaStoreActiveMedia();
        CstaRestoreActiveMedia();
    }
    // A blind transfer request belongs to the first call; UCE_MWCI_CALL_TRANSFER sets this bit
    // instead.
    mwpFlags(side, 0, CSTA_SECOND_CALL);
    side.m_blindTransferTarget = request.m_destination;
    // Must be set before the call id generation and the m_localSide comparison below, which both
    // read it. 0 stands for A, 1 for B.
    side.m_transferringSide = fromA ? 0 : 1;
    // The party that sent the message is the transferring device and the opposite party becomes
    // the calling one.
    if (fromA)
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_A_PARTY);
        CstaUpdateCallingDevice(CSTA_B_PARTY);
    }
    else
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
        CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
    }
    if (g_pCstaSvcCommonCtx)
    {
        // Overwrites the field in the caller's message. Without the common block the field keeps
        // what it arrived with.
        request.m_transferringOnd = fromA ? g_pCstaSvcCommonCtx->m_ondA_orig_dialable : g_pCstaSvcCommonCtx->m_ondB_orig_dialable;
        char ond[129] = {};
        request.m_transferringOnd.get(ond, sizeof ond);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: transferring dialable OND=%s sent in BT request.", ond);
    }
    // A handover keeps its call id, so no transfer id is generated for it here.
    if (!handover)
        CstaGenerateTransferCallIdBeforeSetup(UceCurrCtxname,
                                              cmsSvcUtility::getCmsCallIdConversion(side.m_transferringSide));
    // Translation works on this local copy, so m_blindTransferTarget and the request keep the
    // dialled form, while m_xferOrigDialedNum below receives the translated one.
    char target[129] = {};
    request.m_destination.get(target, sizeof target);
    CstaBTReqTranslateTarget1stCtx(target);  // an untranslatable target stays as dialled
    traceRoles();
    // Both branches act, so that a direct-agent characteristic left by an earlier request cannot
    // survive. Flags 0x30 contain 0x10 and set it; 0x20 unsets it.
    if (request.m_flags & kMwpDirectAgent)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: Setting direct call characteristics for transfer.");
        SetCallCharacteristics(CC_DIRECTAGENT);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: Unsetting direct call characteristics for transfer.");
        UnSetCallCharacteristics(CC_DIRECTAGENT);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: OrigDialedNum and TransferredTo=%s, transferring party=%s.",
               std::string(side.m_device[CSTA_TRANSFERRED_TO].getDnUri(false)).c_str(), fromA ? "ASIDE" : "BSIDE");
    // Stored only when the other side transfers: with local side 0, a request from B (1) stores
    // the number and one from A (0) does not.
    if (side.m_localSide != side.m_transferringSide && g_pCstaSvcCommonCtx)
    {
        uceSetText(g_pCstaSvcCommonCtx->m_xferOrigDialedNum, sizeof g_pCstaSvcCommonCtx->m_xferOrigDialedNum, target);
    }
    return true;
}
}  // namespace

// Dispatches on the information type and returns true once it is recorded. messageSide decides who
// is transferring; callSide only appears in the trace. A missing side block, information or
// buffered SETUP gives false before anything is changed.
bool CstaProcessMWCInfo(int32_t type, int32_t messageSide, int32_t callSide, sUceMWCInfo* info)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !info)
        return false;
    sCstaaPcSpecificData& side = *sidePtr;
    const bool fromA = messageSide == 0;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: %s from %s on %s", CstaMWCInfoTypeToStr(type),
               fromA ? "MWCInfoA" : "MWCInfoB", callSide == 0 ? "ASIDE" : "BSIDE");
    // Stays null both without a call context and when no SETUP is buffered, so one check covers
    // the two cases. The SETUP is required for every type, although only UCE_MWCI_CALL_TRANSFER
    // reads it.
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessMWCI: Exit - Null Setup");
        return false;
    }
    switch (type)
    {
    case UCE_MWCI_CALL_TRANSFER_REQ:
        // Marks from an earlier blind or single-step attempt must go, or the side would carry two
        // kinds of transfer at once.
        mwpFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS,
                 CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER | CSTA_SECOND_CALL);
        CstaClearDeviceInfo(CSTA_NETWORK_INTERFACE_DN);
        side.m_currentCstaCause = kMwpCauseTransfer;
        side.m_transferringSide = fromA ? 0 : 1;
        if (fromA)
        {
            CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_A_PARTY);
            CstaUpdateCallingDevice(CSTA_B_PARTY);
        }
        else
        {
            CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
            CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
        }
        side.m_partnerContext = info->m_mwciSpeData.m_transferReq.m_partnerContext;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: TransferringParty=%s.", fromA ? "ASIDE" : "BSIDE");
        break;
    case UCE_MWCI_BLIND_TRANSFER_REQ:
        if (!blindTransferRequest(side, *info, fromA))
            return false;
        break;
    case UCE_MWCI_CALL_TRANSFER:
    {
        const sMwciTransferResult& result = info->m_mwciSpeData.m_transferResult;
        // Set for every transfer kind; the kind only decides whether the consultation marks and
        // cause are applied as well.
        mwpFlags(side, CSTA_SECOND_CALL);
        if (result.m_transferKind == kMwpKindConsultation)
        {
            mwpFlags(side, CSTA_NORMAL_TRANSFER_IN_PROGRESS);
            // Clears the marks on both sides of the call, where mwpFlags would reach only this
            // one.
            CstaUnsetInBothContexts(CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_SINGLESTEPTRANSFER);
            side.m_currentCstaCause = kMwpCauseTransfer;
        }
        side.m_transferringSide = fromA ? 0 : 1;
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, fromA ? CSTA_A_PARTY : CSTA_B_PARTY);
        // Here the opposite party is the transferred-to device, whereas in the request it took the
        // calling role.
        CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, fromA ? CSTA_B_PARTY : CSTA_A_PARTY);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: m_transferringSide=%s.", fromA ? "ASIDE" : "BSIDE");
        // The calling role is replaced only if the SETUP really carries the original calling
        // party; parameter word 0x300 contains 0x200 and qualifies. Otherwise the role set earlier
        // remains.
        if (setup->m_existingMsgParametersExt2 & kMwpSetupOrigCallingParty)
            CstaSetDeviceInfo(CSTA_CALLING, &setup->m_origCallingPartyInfo);
        traceRoles();
        side.m_partnerContext = result.m_partnerContext;
        side.m_partnerCallSide = result.m_partnerCallSide;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: partner context %s, partner call side %d",
                   CstaCtxToStr(&side.m_partnerContext), side.m_partnerCallSide);
        break;
    }
    // Acceptance only notes the id. The conference mark and the reported call id wait for one of
    // the three types below.
    case UCE_MWCI_ADHOC_CONF_REQ_ACCEPTED:
        side.m_conferenceId = static_cast<int32_t>(info->m_conferenceId);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: ConferenceId=%d.", side.m_conferenceId);
        break;
    case UCE_MWCI_NOTIFY_OK:
    case UCE_MWCI_BRIDGE:
    case UCE_MWCI_BARGEIN:
        if (!conferenceJoined(side, *info))
            return false;
        break;
    default:
        CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessMWCInfo: Unexpected MWCInfo Type=%s.", CstaMWCInfoTypeToStr(type));
        return false;
    }
    // Reads the bit the cases above left: cleared by both transfer requests, set by a completed
    // transfer, and for the conference types whatever an earlier message stored.
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessMWCInfo: This is the %s.",
               (side.m_flags & CSTA_SECOND_CALL) ? "2nd CALL" : "1st CALL");
    return true;
}
