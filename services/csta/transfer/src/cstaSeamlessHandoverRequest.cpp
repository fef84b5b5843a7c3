// A handover's request in the first call context: the request of a seamless
// handover, the translation and checks of a handover's target (shared with
// the silent handover), the blind-transfer request that starts a seamless
// handover and the ordinary transfer marks it clears.
#include <cstring>
#include <memory>
#include <string>

#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaHuntGroupStates.h"
#include "CstaInfo.h"
#include "CstaMwci.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaResponses.h"
#include "CstaSeamlessHandover.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcRegisteredContact.h"
#include "SvcUtility.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaSeamlessHandoverRequest";

constexpr uint64_t kShrParamPresent = 0x1;           // first parameter word
constexpr uint64_t kShrUserDataPresent = 1ull << 32;  // parameter word at 16
constexpr uint8_t kShrFromCstaRequest = 0x2;         // flag byte of the request
constexpr int32_t kShrTypeSeamless = 4;
constexpr int32_t kShrHomeIndicator = 44;  // offset of the home word in an address element
constexpr int32_t kShrReplyNotRegistered = 21;
constexpr int32_t kShrServiceRoute = 4;
constexpr int32_t kShrHuntGroupService = 111;
constexpr size_t kShrCompared = 128;

bool shrRefuse(int32_t category, const char* text, const char* trace)
{
    CSTA_FAIL(CSTA_LVL_ERROR, "%s", trace);
    CstaSendNegAckResponseMsg(category, text);
    return false;
}

bool shrSame(std::string_view a, std::string_view b, size_t n = kShrCompared)
{
    return a.substr(0, n) == b.substr(0, n);
}

std::string shrOndDnUri(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

void shrSetHome(sUceGenericAddressElement& address, int32_t value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&address) + kShrHomeIndicator, &value, sizeof value);
}

cUceSetup* shrBufferedSetup()
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    return setup;
}

// The handover to one of the user's devices: the contact the request names,
// the ONS with its device as original called party and target, and the
// device's binding to the ONS. False when refused (answered).
bool shrTargetOnd(sCstaaPcSpecificData& side, cUceSetup* setup, const sUceDisplayInfo& display)
{
    const cCstaRequest* request = CstaGetCurrMsgCstaReq();
    if (request && !CstaCheckDestinationContactUuidInRequest(setup, request))
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination",
                         "CstaHandoverTranslateValidateTarget1stCtx: Contact address couldn't be found for the epid in "
                         "the request. Reject the request");
    side.m_flags2 |= CSTA2_HANDOVER_TO_OND;
    cMsgSubDn ons;
    ons.setDn(side.m_remoteAddr.getDest());
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, ons, nullptr, nullptr);
    CstaSetOndDeviceInDeviceRole(CSTA_ORIG_CALLED, &display);
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, CSTA_ORIG_CALLED);
    const std::string ond = shrOndDnUri(side.m_device[CSTA_TRANSFERRED_TO].OND);
    if (!svcUtility::CheckForMLHGPilot(ond.c_str()))
    {
        if (!CstaHandoverSaveOndOnsInSSAL())
        {
            side.m_device[CSTA_TRANSFERRED_TO].init();
            side.m_device[CSTA_ORIG_CALLED].init();
            side.m_flags2 &= ~CSTA2_HANDOVER_TO_OND;
            CstaPrintContextFlags();
            return shrRefuse(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "resourceBusy",
                             "CstaHandoverTranslateValidateTarget1stCtx: Handover Rejected. OND bound to different ONS "
                             "or SSAL binding failed");
        }
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverTranslateValidateTarget1stCtx: Set OND=%s bound to ONS=%s in SSAL for Handover",
                   ond.c_str(), std::string(ons.getDn()).c_str());
    }
    CstaPrintContextFlags();
    return true;
}

// The handover to the user's number itself: the number as original called
// party and target, the remote address its plain destination.
void shrTargetOns(sCstaaPcSpecificData& side, const sUceDisplayInfo& display)
{
    side.m_flags |= CSTA_HANDOVER_TO_ONS;
    CstaPrintContextFlags();
    CstaSetDeviceInfo(CSTA_ORIG_CALLED, display.m_number, nullptr, false);
    sCisDisplayInfo formatted{};
    if (svcUtility::getFormattedDisplay(display, false, side.m_localSide, true, formatted))
        side.m_device[CSTA_ORIG_CALLED].m_display = formatted;
    CstaSetDeviceInfo(CSTA_TRANSFERRED_TO, CSTA_ORIG_CALLED);
    side.m_remoteAddr.moveOndToDest();
}
}  // namespace

bool CstaHandoverValidateTarget(const char* target)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr || !target)
        return false;
    sCstaaPcSpecificData& side = *sidePtr;
    const std::string_view wanted(target);
    cMsgPubDn ons;
    ons.setDn(side.m_remoteAddr.getDest());
    const sCstaDeviceInfo& d1 = side.m_device[CSTA_TRANSFERRING_DEVICE];
    const std::string d1Text(d1.getDnUri(false));
    if (!((IsCstaMonitored(ons) || IsOnsAssociatedWithYrvoDn(ons)) && IsONSIOActive(ons)))
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithConnection",
                         "CstaHandoverValidateTarget: Handover rejected. Not CSTA monitored or not provisioned with ONSIO");
    if (!shrSame(ons.getDn(), d1Text, 31))
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestinationDeviceID",
                         "CstaHandoverValidateTarget: Handover rejected. Target ONS not the same as Transferring ONS");
    const std::string d1Ond = shrOndDnUri(d1.OND);
    if (d1Ond.empty())
    {
        if (shrSame(wanted, d1Text))
            return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination",
                             "CstaHandoverValidateTarget: Handover rejected. Target OND = Transferring party");
    }
    else if (shrSame(wanted, d1Ond))
    {
        const int registrations = svcUtility::checkNumberOfRegistrations(target, "csta");
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverValidateTarget: number of Registrations = %d", registrations);
        if (registrations < 2)
            return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination",
                             "CstaHandoverValidateTarget: Handover rejected. Target OND = Transferring OND");
        CSTA_TRACE(CSTA_LVL_FLOW, "CstaHandoverValidateTarget: Handover allowed: Target OND with multiple registration");
    }
    const sCstaDeviceInfo& d2 = side.m_device[CSTA_CALLING];
    if (d2.m_isCstaUID == 1)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverValidateTarget: Bypass validity checks for external D2");
        return true;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverValidateTarget: D2 is a local subscriber device");
    const std::string d2Ond = shrOndDnUri(d2.OND);
    if (!d2Ond.empty() && shrSame(wanted, d2Ond))
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination",
                         "CstaHandoverValidateTarget: Handover rejected. Target OND = Transferred party's OND");
    return true;
}

bool CstaHandoverTranslateValidateTarget1stCtx()
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    cUceSetup* setup = shrBufferedSetup();
    if (!sidePtr || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaHandoverTranslateValidateTarget1stCtx: NULL Setup");
        return false;
    }
    sCstaaPcSpecificData& side = *sidePtr;
    if (side.m_remoteAddr.isOnsOnd != 1 || side.m_remoteAddr.getOnd(false).empty())
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestinationDeviceID",
                         "CstaHandoverTranslateValidateTarget1stCtx: Handover rejected. No target OND.");
    const std::string target(side.m_remoteAddr.getOnd(false));
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const int complete = CstaTranslateDNForFQN(target.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    sOndGenericAddressElement ond{};
    CstaGetOndDeviceFromUceDisplay(&display, ond);
    if (complete == 0 && reply.m_returnCode == kShrReplyNotRegistered)
        return shrRefuse(CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS, "destinationDeviceOutOfService",
                         "CstaHandoverTranslateValidateTarget1stCtx: Handover rejected. Target OND is unregistered.");
    if (complete != 0 || reply.m_returnCode != 0)
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "invalidDestination",
                         "CstaHandoverTranslateValidateTarget1stCtx: Handover rejected. Translation fails for target OND.");
    const XLA::XlaRoute* route = reply.m_routeList.getNumRoutes() > 0 ? reply.m_routeList.getRoute(0) : nullptr;
    if (route && route->getType() == kShrServiceRoute)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverTranslateValidateTarget1stCtx: Service Access Code. Allow MLHG_SID only");
        if (route->getId() != kShrHuntGroupService)
            return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithDestinationDevice",
                             "CstaHandoverTranslateValidateTarget1stCtx: Handover rejected. Target is Service Access Code");
    }
    const std::string d1(side.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false));
    if (CstaIsDestinationRestricted(d1.c_str(), &reply, target.c_str()))
        return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationDestinationDevice",
                         "CstaHandoverTranslateValidateTarget1stCtx: Handover rejected. Target OND is restricted. ");
    const std::string ondText = shrOndDnUri(ond);
    const bool toOns = shrSame(ondText, side.m_remoteAddr.getDest());
    if (!toOns)
    {
        cMsgPubDn ondDn;
        ondDn.setDn(ondText);
        if (svcUtility::isSubscriberNightBellDN(ondDn))
            return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "requestIncompatibleWithDestinationDevice",
                             "CstaHandoverTranslateValidateRequest1stCtx: Handover rejected. Target is NightBell");
        cMsgSubDn d1Dn;
        d1Dn.setDn(side.m_device[CSTA_TRANSFERRING_DEVICE].deviceID.getDn());
        if (CstaCheckOnsStationRestrToOnd(d1Dn, display))
            return shrRefuse(CSTA_RESULT_OPERATION_ERRORS, "privilegeViolationDestinationDevice",
                             "CstaHandoverTranslateValidateTarget1stCtx: Handover rejected. ONS station restriction to "
                             "target OND");
    }
    if (!CstaHandoverValidateTarget(ondText.c_str()))
        return false;
    CstaInitTransferTargetFields();
    if (toOns)
        shrTargetOns(side, display);
    else if (!shrTargetOnd(side, setup, display))
        return false;
    CstaUpdateOrigCalledInPeerCtx();
    CstaSetTransferTargetInPeerCtx();
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaHandoverTranslateValidateTarget1stCtx: TRANSLATED D3 in CSTA_ORIG_CALLED,CSTA_TRANSFERRED_TO");
    CstaTraceDeviceInfoRole(CSTA_ORIG_CALLED);
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRED_TO);
    return true;
}

void CstaSeamlessHandoverUnsetTransferFlags()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverUnsetTranserFlags: BT,SST,Normal,Ring,ToMLHG,SIPQ,BlkgCtx");
    side->m_flags &= ~CSTA_BLIND_TRANSFER_IN_PROGRESS;
    side->m_flags &= ~CSTA_SINGLESTEPTRANSFER;
    side->m_flags &= ~CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    side->m_flags &= ~CSTA_RING_TRANSFER_IN_PROGRESS;
    side->m_flags &= ~CSTA_TRANSFER_TO_MLHG;
    side->m_flags &= ~CSTA_NETWORK_TRANSFER;
    side->m_flags &= ~CSTA_SEND_EVT_FROM_BLOCKING_CTX;
    CstaPrintContextFlags();
}

bool CstaSeamlessHandoverRaiseBTReq(int32_t leg)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaSeamlessHandoverRaiseBTReq: Preparing to raise UCE_MWCI_BLIND_TRANSFER_REQ for Seamless Handover");
    auto info = std::make_unique<sUceMWCInfo>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_existingMsgParameters |= kShrParamPresent;
    info->m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    info->m_smType = UceRWcontext->getLegSignalingManagerType(leg);
    info->m_mwciFlags |= kShrFromCstaRequest;
    sMwciBlindTransferReq& request = info->m_mwciSpeData.m_blindTransferReq;
    const bool toOnd = (side->m_flags2 & CSTA2_HANDOVER_TO_OND) != 0;
    if (toOnd)
    {
        const std::string ond(side->m_remoteAddr.getOnd(false));
        const std::string ons(side->m_remoteAddr.getDest());
        request.m_destination.set(ond);
        request.m_transferredToOnd = side->m_device[CSTA_TRANSFERRED_TO].OND;
        shrSetHome(request.m_destination, CstaIsOndHomeDn(ons.c_str(), ond.c_str()) ? 1 : 0);
    }
    else if (side->m_flags & CSTA_HANDOVER_TO_ONS)
    {
        request.m_destination.setE164Address(side->m_remoteAddr.getDest());
        shrSetHome(request.m_destination, 1);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseBTReq: D1 dialable OND not sent in the BT request for Seamless "
                                "Handover");
    request.m_transferType = kShrTypeSeamless;
    request.m_autoAnswer = side->m_request == CSTA_REQ_SEAMLESS_HANDOVER_AUTO ? 1 : 0;
    char text[129] = {};
    request.m_destination.get(text, sizeof text);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseBTReq: DestinationDn=%s, TransferType=%d, autoAnswer=%d", text,
               request.m_transferType, request.m_autoAnswer);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseBTReq: TransfererredToOnd = %s",
               CstaOndText(request.m_transferredToOnd).c_str());
    if (side->m_requestUserData.m_data[0] != 0)
    {
        static_assert(sizeof info->m_userData == sizeof side->m_requestUserData);
        std::memcpy(static_cast<void*>(&info->m_userData), &side->m_requestUserData, sizeof info->m_userData);
        info->m_existingMsgParametersExt2 |= kShrUserDataPresent;
        const std::string guid(reinterpret_cast<const char*>(side->m_requestUserData.m_data),
                               strnlen(reinterpret_cast<const char*>(side->m_requestUserData.m_data),
                                       sizeof side->m_requestUserData.m_data));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseBTReq: userData(GUID) added to MWCI %s length %d",
                   guid.c_str(), side->m_requestUserData.m_length);
    }
    const cUceSetup* setup = shrBufferedSetup();
    if (setup && toOnd && (setup->m_existingMsgParameters & UCE_MSGPARAM_CALLED_PARTY_SUBADDRESS))
    {
        request.m_useCalledPartySubaddress = 1;
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverRaiseBTReq: m_useCalledPartySubaddress set to true");
    }
    const bool sent = CstaSendMWCIMsgToUce(leg, *info);
    if (sent)
        CstaSeamlessHandoverUnsetTransferFlags();
    return sent;
}

int CstaSeamlessHandoverProcessRequest(int32_t request, void* distributor)
{
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    if (!sidePtr)
        return CSTA_NO_STATE_CHANGE;
    sCstaaPcSpecificData& side = *sidePtr;
    if (!CstaSSTValidateRequest(distributor))
        return CSTA_NO_STATE_CHANGE;
    CstaSetD1D2InfoIn1stCtx(side.m_localParty);
    if (!CstaHandoverTranslateValidateTarget1stCtx())
        return CSTA_NO_STATE_CHANGE;
    if (request == CSTA_REQ_SEAMLESS_HANDOVER_AUTO && !CstaHandoverCheckAutoAnswerAllowed())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaSeamlessHandoverProcessRequest: AutoAnswer not allowed. Convert to REQ_SEAMLESS_HANDOVER");
        side.m_request = CSTA_REQ_SEAMLESS_HANDOVER;
    }
    CstaSetTransferTargetInPeerCtx();
    UceRWcontext->setStatusIndication3(UCE_IND3_CSTA_HANDOVER_INDICATION);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSeamlessHandoverProcessRequest: Handover indication set in Uce Context");
    CstaSet2InBothContexts(CSTA2_SEAMLESS_HANDOVER);
    const bool toOnd = (side.m_flags2 & CSTA2_HANDOVER_TO_OND) != 0;
    CstaRaiseCstaInfoReqPending(side.m_request, toOnd, true, distributor);
    if (CstaSeamlessHandoverRaiseBTReq(side.m_localSide))
        return CSTA_NO_STATE_CHANGE;
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaSeamlessHandoverProcessRequest: Could not raise MWCI BT_REQUEST. Sending Neg Ack");
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, "generic");
    CstaRaiseCstaInfoReqPending(side.m_request, toOnd, false, distributor);
    CstaUnsetSeamlessHandoverIndications();
    const sCstaDeviceInfo& target = side.m_device[CSTA_TRANSFERRED_TO];
    char fqnOrUri[129] = {};
    target.OND.getFQNorURI(fqnOrUri, sizeof fqnOrUri);
    const std::string ondDnUri = shrOndDnUri(target.OND);
    cMsgPubDn ons;
    ons.setDn(target.deviceID.getDn());
    CstaRemoveOndOnsEntryFromSSAL(fqnOrUri, ons, ondDnUri.c_str());
    side.m_requestUserData.m_data[0] = 0;
    return CSTA_NO_STATE_CHANGE;
}
