// Single-step transfer and its relatives in the first call context: the
// blind-transfer request, the transfer device roles, the voice-mail target
// and SETUP of a transfer to voice mail, and the redirecting data kept
// across the offers of the one-number service.
#include <cstring>
#include <memory>
#include <string>

#include "CstaCallId.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaMwci.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaSst.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcCmsUtility.h"
#include "SvcFormattedDisplay.h"
#include "SvcOnsDevices.h"
#include "SvcRouting.h"
#include "SvcServicesContext.h"
#include "SvcUtility.h"
#include "UceDistributor.h"
#include "UceEvent.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceMultiWayCallInfo.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaSstFunctions";

constexpr uint64_t kSstParamPresent = 0x1;           // first parameter word
constexpr uint64_t kSstUserDataPresent = 1ull << 32;  // parameter word at 16
constexpr uint8_t kSstFromCstaRequest = 0x2;         // flag byte of the request
// The three type values go out in the request as m_transferType. Zero is left free for
// sstTransferType to report that no type applies.
constexpr int32_t kSstTypeSingleStep = 1;
constexpr int32_t kSstTypeVoiceMail = 2;
constexpr int32_t kSstTypeSilentHandover = 3;
constexpr int32_t kSstOwnDevice = 44;  // offset of the own-device word in an address element
// CstaRaiseRoutingResponseEvent copies this many bytes without knowing the size of its source, so
// the block passed in must be at least this long.
constexpr size_t kRoutingResponseSize = 1100;
constexpr int32_t kRedirectToVoiceMail = 20;
constexpr uceModelID_t kAssociator = 3;
constexpr uceModelID_t kBSideModel = 1;
constexpr uceModelID_t kKeptAtRouting = 119;

// Writes the word by byte offset, so kSstOwnDevice has to follow any change in the layout of the
// address element. memcpy avoids alignment and aliasing trouble. CstaProcessSingleStepTransfer
// sets the address first and this word afterwards.
void sstSetOwnDevice(sUceGenericAddressElement& address, int32_t value)
{
    std::memcpy(reinterpret_cast<uint8_t*>(&address) + kSstOwnDevice, &value, sizeof value);
}

// Picks the transfer type and, as a side effect, adds the user data to the message, so it has to
// run before the message is sent. Voice mail wins when both flags are set: the result is 2 and no
// user data is attached. With neither flag the result is 0.
int32_t sstTransferType(const sCstaaPcSpecificData& side, sUceMWCInfo& info)
{
    if (side.m_flags & CSTA_TRANSFERTOVM)
        return kSstTypeVoiceMail;
    if (!(side.m_flags & CSTA_SINGLESTEPTRANSFER))
        return 0;
    int32_t type = 0;
    // A request not listed here leaves the type at 0 but still goes on to the user data below.
    switch (side.m_request)
    {
    case CSTA_REQ_SINGLESTEPTRANSFERCALL:
        type = kSstTypeSingleStep;
        break;
    case CSTA_REQ_SILENT_HANDOVER:
        type = kSstTypeSilentHandover;
        break;
    case CSTA_REQ_SILENT_HANDOVER_AUTO:
        type = kSstTypeSilentHandover;
        // The automatic handover has the same type, 3, as the plain one; only this field tells
        // them apart.
        info.m_mwciSpeData.m_blindTransferReq.m_autoAnswer = 1;
        break;
    default:
        break;
    }
    // The first byte serves as the presence mark. CstaProcessSingleStepTransfer zeroes it after a
    // successful send, so the data of one request is not attached to the next.
    if (side.m_requestUserData.m_data[0] != 0)
    {
        static_assert(sizeof info.m_userData == sizeof side.m_requestUserData);
        std::memcpy(static_cast<void*>(&info.m_userData), &side.m_requestUserData, sizeof info.m_userData);
        info.m_existingMsgParametersExt2 |= kSstUserDataPresent;
        // The bytes may fill the whole field with no terminating zero, so strnlen bounds the text
        // made for the trace.
        const std::string text(reinterpret_cast<const char*>(side.m_requestUserData.m_data),
                               strnlen(reinterpret_cast<const char*>(side.m_requestUserData.m_data),
                                       sizeof side.m_requestUserData.m_data));
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSingleStepTransfer: userData(GUID) added to MWCI %s length %d",
                   text.c_str(), side.m_requestUserData.m_length);
    }
    return type;
}
}  // namespace

// Builds the blind-transfer request from this side's data and sends it. The transfer flags and
// transferring side must already be set, as they decide the type and the transferring number.
// False means that a context was missing or the send failed; the flags below are then untouched,
// and the caller has to answer the request.
bool CstaProcessSingleStepTransfer(int32_t leg)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !g_pCstaSvcCommonCtx || !UceRWcontext)
        return false;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSingleStepTransfer: Request for SST, Transfer to VM or Silent Handover");
    auto info = std::make_unique<sUceMWCInfo>();
    // The presence masks are only ever extended with |= from here on, so they must start at zero.
    // Fields that a branch leaves out stay zero too.
    std::memset(static_cast<void*>(info.get()), 0, sizeof *info);
    info->m_existingMsgParameters |= kSstParamPresent;
    info->m_multiWayCallInfoType = UCE_MWCI_BLIND_TRANSFER_REQ;
    info->m_smType = UceRWcontext->getLegSignalingManagerType(leg);
    info->m_mwciFlags |= kSstFromCstaRequest;
    sMwciBlindTransferReq& request = info->m_mwciSpeData.m_blindTransferReq;

    // A handover to the OND names that device as the destination and also fills
    // m_transferredToOnd, which the other branch leaves zeroed.
    if (side->m_flags2 & CSTA2_HANDOVER_TO_OND)
    {
        const std::string ond(side->m_remoteAddr.getOnd(false));
        const std::string ons(side->m_remoteAddr.getDest());
        request.m_destination.set(ond);
        request.m_transferredToOnd = side->m_device[CSTA_TRANSFERRED_TO].OND;
        // Here the own-device word comes from checking the OND against the ONS. In the other
        // branch the CSTA_HANDOVER_TO_ONS flag decides it.
        sstSetOwnDevice(request.m_destination, CstaIsOndHomeDn(ons.c_str(), ond.c_str()) ? 1 : 0);
    }
    else
    {
        request.m_destination.set(std::string(side->m_remoteAddr.getDest()));
        sstSetOwnDevice(request.m_destination, (side->m_flags & CSTA_HANDOVER_TO_ONS) ? 1 : 0);
    }

    // Side 0 selects the A number and anything else the B number. CstaSetD1D2InfoIn1stCtx records
    // the side, so it has to run earlier in the same request.
    request.m_transferringOnd =
        side->m_transferringSide == 0 ? g_pCstaSvcCommonCtx->m_ondA_orig_dialable : g_pCstaSvcCommonCtx->m_ondB_orig_dialable;
    char text[129] = {};
    request.m_transferringOnd.get(text, sizeof text);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSingleStepTransfer: D1 dialable OND = %s sent in the BT request", text);

    request.m_transferType = sstTransferType(*side, *info);
    request.m_destination.get(text, sizeof text);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSingleStepTransfer: DestinationDn=%s, TransferType=%d", text,
               request.m_transferType);
    const std::string transferredTo = CstaOndText(request.m_transferredToOnd);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSingleStepTransfer: TransfererredToOnd = %s", transferredTo.c_str());

    if (!CstaSendMWCIMsgToUce(leg, *info))
        return false;

    // From here on the message is out. The pending mark is dropped and the flags move to a blind
    // transfer only now, so that a failed send does not leave the side looking as if a transfer
    // were running.
    UceRWcontext->clearStatusIndication(UCE_IND_CSTA_SST_PENDING);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessSingleStepTransfer: UCE_CSTA_SST_PENDING cleared");
    side->m_flags |= CSTA_BLIND_TRANSFER_IN_PROGRESS;
    side->m_flags &= ~CSTA_NORMAL_TRANSFER_IN_PROGRESS;
    side->m_flags &= ~CSTA_SECOND_CALL;
    CstaPrintContextFlags();
    // Clearing one byte is enough, because sstTransferType looks only at the first byte to decide
    // whether user data exists.
    side->m_requestUserData.m_data[0] = 0;
    CstaGenerateTransferCallIdBeforeSetup(UceCurrCtxname, cmsSvcUtility::getCmsCallIdConversion(leg));
    return true;
}

// Raises the routing response as a new event on the given distributor. Data may be null, in which
// case nothing is copied into the event. Failures are only logged, so the caller cannot tell
// whether the event went out.
void CstaRaiseRoutingResponseEvent(void* distributor, const void* data)
{
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get() || !distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseRoutingResponseEvent: no call event for the routing response.");
        return;
    }
    handle->set_event_id(EvUCERoutingResponse);
    handle->set_owner_model_id(kAssociator);
    if (data)
        std::memcpy(handle->get_data(), data, kRoutingResponseSize);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRaiseRoutingResponseEvent: the routing response could not be raised.");
        return;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "Raising EvUCERoutingResponse Event to AS");
}

// Takes over a routing response: stops services on the B-side model, then raises the response
// again with the same data. It returns CSTA_A_SVC_INITIATED whatever happens to the raise. The
// event pointer must really point to a UceEvent, since the cast from void cannot check it.
int CstaAHandleRoutingResponse(void* event, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAHandleRoutingResponse");
    auto* d = static_cast<UceDistributor*>(distributor);
    if (d)
        d->stop_initiated_services(kBSideModel, kKeptAtRouting);
    const auto* callEvent = dynamic_cast<const UceCallEvent*>(static_cast<UceEvent*>(event));
    // When the event passed in is null or of another kind, the distributor's current event is
    // tried instead. If that is no call event either, the response goes out without copied data.
    if (!callEvent && d)
        callEvent = dynamic_cast<const UceCallEvent*>(d->get_current_event());
    CstaRaiseRoutingResponseEvent(distributor, callEvent ? callEvent->get_data() : nullptr);
    return CSTA_A_SVC_INITIATED;
}

// Returns the called party's business group, or -1 when the services context cannot be had.
// Success of getServicesContext is 0, unlike getSelectedDn and getRedirectingParty in this code,
// where it is 1.
int CstaSSTgetCalledPtyBgId()
{
    cServicesContext* services = nullptr;
    if (UceRWcontext && UceRWcontext->getServicesContext(services) == 0 && services)
    {
        sBgPcData bg;
        services->getBgPcData(bg);
        return bg.m_calledBgId;
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTgetCalledPtyBgId: Failure retrieving the Services Context (to get BG data).");
    return -1;
}

// Turns a subscriber into their voice-mail number: reads the subscriber's voice-mail data,
// translates the destination found there and stores it in the given role. Failures up to the
// translation leave the role as it was. g_pCstaSvcCtx must be set, as it is used without a test.
bool CstaSetVMtargetDNinDeviceRole(cMsgPubDn dn, int businessGroupId, int32_t role)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetVMtargetDNinDeviceRole");
    svcUtility::sSvcCfvmData data;
    const std::string subscriber(dn.getDn());
    if (!svcUtility::readCFVMServiceData(subscriber.c_str(), businessGroupId, data))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetVMtargetDNinDeviceRole: readCFVMServiceData failed");
        return false;
    }
    const std::string voiceMail(data.m_destination, strnlen(data.m_destination, sizeof data.m_destination));
    if (voiceMail.empty())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetVMtargetDNinDeviceRole: VM dn is empty");
        return false;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSetVMtargetDNinDeviceRole:VM DN = %s", voiceMail.c_str());
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    // Two results count: the call's own return value and the code inside the reply. Both must be
    // 0.
    if (CstaTranslateDNForFQN(voiceMail.c_str(), reply, display, false, CSTA_LAST_DEVICE) != 0 ||
        reply.m_returnCode != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSetVMDNinDeviceRole: VM DN translation fails");
        return false;
    }
    if (!CstaSetDeviceInfo(role, display.m_number, nullptr, false))
        return false;
    sCisDisplayInfo formatted{};
    // A display that cannot be formatted is no failure. The number is already stored, and the
    // method still returns true.
    if (svcUtility::getFormattedDisplay(display, false, g_pCstaSvcCtx->m_localSide, true, formatted))
        g_pCstaSvcCtx->m_device[role].m_display = formatted;
    return true;
}

// Redirects a buffered SETUP to the voice mail of the party selected on the B side, then raises a
// digit translation. For example, if the selected DN is 4100 and its voice mail is 5000, the
// called party becomes 5000 and the charge number 4100.
bool CstaSSTmodifySetupTransferToVM(cUceSetup* setup, void* distributor)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTmodifySetupTransferToVM");
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "Error: Null pointer encountered");
        return false;
    }
    cMsgSubDn selected;
    if (!UceRWcontext || UceRWcontext->getSelectedDn(selected, kBSideModel) != 1)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTmodifySetupTransferToVM: Enable to get selectedDN from BSide");
        return false;
    }
    svcUtility::sSvcCfvmData data;
    const std::string selectedText(selected.getDn());
    if (!svcUtility::readCFVMServiceData(selectedText.c_str(), CstaSSTgetCalledPtyBgId(), data))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTmodifySetupTransferToVM: Failed to read VM Service Data");
        return false;
    }
    const std::string voiceMail(data.m_destination, strnlen(data.m_destination, sizeof data.m_destination));
    if (voiceMail.empty())
    {
        // A SETUP towards an empty number cannot be translated.
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTmodifySetupTransferToVM: Failed to read VM Service Data");
        return false;
    }
    // The event first: a SETUP once rewritten must reach the translation.
    UceEventHandle<UceCallEvent> handle;
    if (!handle.get() || !distributor)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTmodifySetupTransferToVM: no call event for the translation.");
        return false;
    }

    // The old called number must be read before init() below wipes it, since it becomes the
    // redirecting number. An address that is not E.164 leaves the text empty.
    char called[129] = {};
    if (setup->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164)
        setup->m_calledParty.get(called, sizeof called);
    cMsgSubDn redirecting;
    redirecting.setDn(called);
    svcUtility::setRedirInfoForSubs(redirecting, kRedirectToVoiceMail, true);

    // A SIP URI is stored whole through set(), while digits go in as an E.164 address. Only the
    // digit form sets a charge number, together with the bit that marks it present.
    if (svcUtility::isUrl(voiceMail.c_str()))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTmodifySetupTransferToVM: forwarded to party is SipUri");
        setup->m_calledParty.init();
        setup->m_calledParty.set(voiceMail);
    }
    else
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSSTmodifySetupTransferToVM: forwarded to party contains only digits");
        setup->m_calledParty.init();
        setup->m_calledParty.setE164Address(voiceMail);
        setup->m_chargeNum.setDn(selected.getDn());
        setup->m_existingMsgParameters |= UCE_MSGPARAM_CHARGE_NUMBER;
    }
    std::memset(static_cast<void*>(&setup->m_drInfo), 0, sizeof setup->m_drInfo);

    handle->set_event_id(EvUceTranslateDigits);
    handle->set_owner_model_id(kAssociator);
    if (handle.raise_event_on_distr(static_cast<UceDistributor*>(distributor)) != 0)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSSTmodifySetupTransferToVM: the translation could not be raised.");
        return false;
    }
    CSTA_FAIL(CSTA_LVL_FLOW, "Raising Translate Digits Event to AS");
    return true;
}

// Fills the transferring and calling roles for this request. With CSTA_A_PARTY, A transfers and B
// is the party being transferred; any other role is treated as B transferring. The recorded side
// later selects the number in the blind-transfer request.
void CstaSetD1D2InfoIn1stCtx(int32_t role)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side)
        return;
    // Both roles are emptied before either is filled, so that nothing from an earlier transfer
    // shows through.
    CstaClearDeviceInfo(CSTA_TRANSFERRING_DEVICE);
    CstaClearDeviceInfo(CSTA_CALLING);
    if (role == CSTA_A_PARTY)
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_A_PARTY);
        CstaUpdateCallingDevice(CSTA_B_PARTY);
        side->m_transferringSide = 0;
    }
    else
    {
        CstaSetDeviceInfo(CSTA_TRANSFERRING_DEVICE, CSTA_B_PARTY);
        CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
        side->m_transferringSide = 1;
    }
    CstaTraceDeviceInfoRole(CSTA_TRANSFERRING_DEVICE);
    CstaTraceDeviceInfoRole(CSTA_CALLING);
}

// Drops the previous target. CstaSSTTranslateValidateTarget1stCtx calls this only after its checks
// have passed, so a refused target leaves the old roles in place.
void CstaInitTransferTargetFields()
{
    CstaClearDeviceInfo(CSTA_TRANSFERRED_TO);
    CstaClearDeviceInfo(CSTA_NEW_DESTINATION);
}

// Keeps two things for CstaRestoreRedirInfoForONS: the raw redirecting bytes of the SETUP and the
// redirecting party of the call context. False does not mean that nothing was saved, because the
// bytes are copied before the party is looked at.
bool CstaSaveRedirInfoForONS()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    // A null call context leaves setup null as well, so the test below covers both and the later
    // uses of UceRWcontext need no test.
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!side || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaSaveRedirInfoForONS: NULL SETUP Pointer");
        return false;
    }
    static_assert(sizeof side->m_uceRedirInfo == sizeof setup->m_redirectingInfo);
    std::memcpy(side->m_uceRedirInfo, &setup->m_redirectingInfo, sizeof side->m_uceRedirInfo);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaSaveRedirInfoForONS: Redirecting Info saved to m_uceRedirInfo");
    // Emptied before the read, so that a failed getRedirectingParty leaves an empty party and not
    // the one from an earlier save.
    side->m_savedRedirectingParty.init();
    sUceDisplayInfo party;
    party.init();
    if (UceRWcontext->getRedirectingParty(party) != 1)
        return false;
    side->m_savedRedirectingParty = party;
    // Either form is enough: a party with only a SIP URI gives true, one with neither number nor
    // URI gives false.
    return !party.m_number.m_numInfo.m_number.isNull() || party.m_sipUri.m_uri[0] != '\0';
}

// Counterpart of CstaSaveRedirInfoForONS. It writes to both the SETUP and the call context, so
// that the two agree on who redirected the call.
bool CstaRestoreRedirInfoForONS()
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!side || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaRestoreRedirInfoForONS: NULL SETUP Pointer");
        return false;
    }
    // Whatever the side holds goes back, saved or not: each restore leaves
    // the copy in place for the next offer.
    std::memcpy(&setup->m_redirectingInfo, side->m_uceRedirInfo, sizeof side->m_uceRedirInfo);
    // The copied bytes count as part of the message only with this presence bit, which the SETUP
    // may not have had.
    setup->m_existingMsgParameters |= UCE_MSGPARAM_REDIRECTING_INFO;
    UceRWcontext->setRedirectingParty(side->m_savedRedirectingParty);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRestoreRedirInfoForONS: Redirecting Info restored to Setup and UCE ctx");
    svcUtility::displayRedirectingParty();
    return true;
}
