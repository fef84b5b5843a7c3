// Handlers of the Idle state of the CSTA sides.
#include <cstring>
#include <string>

#include "CstaCallCharacteristics.h"
#include "CstaCallId.h"
#include "CstaMessageAccess.h"
#include "CstaCallData.h"
#include "CstaClearConnection.h"
#include "CstaBtSecondCall.h"
#include "CstaContext.h"
#include "CstaDevices.h"
#include "CstaMlhg.h"
#include "CstaEnums.h"
#include "CstaEventBuilder.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaInfo.h"
#include "CstaMedia.h"
#include "CstaPcData.h"
#include "CstaProgressEvents.h"
#include "CstaResponses.h"
#include "CstaSetupStates.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "SvcOnsDevices.h"
#include "SvcRouting.h"
#include "SvcCalledParty.h"
#include "CstaOnsTable.h"
#include "SvcOndOrigination.h"
#include "SvcOriginatingCall.h"
#include "UceParameterManagement.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaFsmIdle";
constexpr int32_t kA3pccCallTypeCsta = 2;

constexpr uint64_t kInd3CallMergedASide = 0x4000000;  // status indication 3
constexpr int32_t kCauseTransferSync = 95;
constexpr int32_t kOndConsultRequestId = 8;
constexpr int32_t kOndConsultCause = 5;
constexpr int32_t kBundlingSendAtOnce = 3;
constexpr int32_t k3pccCallBack = 1;
// The home-number mark of the translation (first flag word): the next
// translation of a number takes the home-DN route and clears it.
constexpr uint64_t kSrqHomeDnTranslation = CSTA_OND_RECALL;
constexpr int32_t kCauseOndNotBound = 91;
constexpr int32_t kReleaseNormal = 16;

bool isBroadcastReceiver(const cUceSetup& setup)
{
    return hasParam(setup, UCE_MSGPARAM_EXT3_INTERCOM) && setup.m_broadcastCall != 0;
}

// The OND of an OND consultation: taken from the SETUP, translated, and
// stored as the A side's associated device and as the A party's OND.
void takeOndConsultation(const cUceSetup& setup, sCstaaPcSpecificData& side)
{
    side.m_request = CSTA_REQ_OND_CONSULTCALL;
    side.m_requestId = kOndConsultRequestId;
    side.m_sourceContext = setup.m_ondcContext;
    g_pCstaSvcCommonCtx->m_reportedCallId = UceCurrCtxname;
    char ond[129] = {};
    setup.m_ondcDialableOnd.get(ond, sizeof ond);
    side.m_remoteAddr.isOnsOnd = 1;
    side.m_remoteAddr.m_pair.m_ond.set(ond, std::strchr(ond, '@') != nullptr);
    g_pCstaSvcCommonCtx->m_ondA_orig_dialable = setup.m_ondcDialableOnd;
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const std::string uri(side.m_remoteAddr.m_pair.m_ond.get());
    // The translation's result is not needed: the display holds what it found.
    CstaTranslateDNForFQN(uri.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    CstaSetUCEAssociatedDevice(display, 0);
    CstaSetOndDeviceInDeviceRole(CSTA_A_PARTY, &display);
    CstaSendPosAckResponseMsg(kOndConsultCause);
}

// The originating OND named by the SETUP becomes the OND of the remote
// address and the call's dialable originating OND.
std::string takeSetupOnd(const cUceSetup& setup, sCstaaPcSpecificData& side)
{
    const std::string ond(setup.m_ondNumber.m_text, strnlen(setup.m_ondNumber.m_text, sizeof setup.m_ondNumber.m_text));
    side.m_remoteAddr.setOnd(ond);
    g_pCstaSvcCommonCtx->m_ondA_orig_dialable.init();
    g_pCstaSvcCommonCtx->m_ondA_orig_dialable.set(side.m_remoteAddr.getOnd(false));
    return ond;
}

// An OND internal consultation: the OND translated with the home-DN route
// and stored as the A side's associated device and the A party's OND.
void takeOndciConsultation(const cUceSetup& setup, sCstaaPcSpecificData& side)
{
    takeSetupOnd(setup, side);
    side.m_flags |= kSrqHomeDnTranslation;
    XLA::XlaTransReplyMsg reply{};
    sUceDisplayInfo display;
    display.init();
    const std::string dn(side.m_remoteAddr.getOndDn());
    CstaTranslateDNForFQN(dn.c_str(), reply, display, false, CSTA_LAST_DEVICE);
    CstaSetUCEAssociatedDevice(display, 0);
    CstaSetOndDeviceInDeviceRole(CSTA_A_PARTY, &display);
}

// A call the ONS user's mobile client initiated: the OND with its display
// and fully qualified number, bound to the user; false when the binding fails.
bool takeMobileClientCall(const cUceSetup& setup, sCstaaPcSpecificData& side)
{
    const std::string ond = takeSetupOnd(setup, side);
    sUceDisplayInfo display;
    display.init();
    if (!svcUtility::getInternalDisplayInfo(ond.c_str(), true, display))
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAIdleSetup: No internal display for the mobile client %s.", ond.c_str());
    if (display.m_number.m_numInfo.m_number.getDn().empty())
        display.m_number.m_numInfo.m_number.setDn(ond);
    // The display's number becomes the device's fully qualified number, so
    // that the associated device and the A party's OND carry it; a device
    // without one is kept by its number.
    char fqn[129] = {};
    if (svcUtility::getFullyQualifiedNumber(ond.c_str(), fqn, sizeof fqn) && fqn[0] != '\0')
        display.m_number.m_numInfo.m_number.setDn(fqn);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAIdleSetup: Could not get FQN for yrvo subscriber");
    CstaSetUCEAssociatedDevice(display, 0);
    CstaSetOndDeviceInDeviceRole(CSTA_A_PARTY, &display);
    char bound[129] = {};
    side.m_device[CSTA_A_PARTY].OND.getFQNorURI(bound, sizeof bound);
    if (CstaStoreOndToOnsMappingInSSAL(bound, side.m_device[CSTA_A_PARTY].deviceID, nullptr))
        return true;
    const std::string ons(side.m_device[CSTA_A_PARTY].deviceID.getDn());
    CSTA_FAIL(CSTA_LVL_WARN, "CstaAIdleSetup:Clearing call. YRVO dn=%s cannot be bound to ONS=%s", bound, ons.c_str());
    return false;
}

// The second or third call of a transfer; true when it is taken over
// silently (recall, route to intercept, park recall).
bool takeTransferCall(cUceSetup& setup, sCstaaPcSpecificData& side)
{
    const int32_t type = setup.m_bt.m_ctSecondCallType;
    if (type != CSTA_SECOND_CALL_PARK_RECALL)
        CstaGenerateTransferCallId(setup.m_bt.m_firstCallContext, static_cast<int>(setup.m_bt.m_callIdIndex));
    if (!(side.m_flags & CSTA_FORWARD_IN_PROGRESS))
        CstaBTInfoSetIn2ndCtx(0);
    if (type == CSTA_SECOND_CALL_INTERCEPT || type == CSTA_SECOND_CALL_RECALL || type == CSTA_SECOND_CALL_PARK_RECALL)
    {
        g_pCstaSvcCommonCtx->m_bundlingState = kBundlingSendAtOnce;
        if (hasParam(setup, UCE_MSGPARAM_EXT2_ORIG_CALLING_PARTY_INFO))
            CstaSetDeviceInfo(CSTA_A_PARTY, &setup.m_origCallingPartyInfo);
        return true;
    }
    // A transfer from an ACD's call-distribution device is marked in the SETUP.
    const std::string transferring(side.m_device[CSTA_TRANSFERRING_DEVICE].getDnUri(false));
    if (CstaIsACDCallDistributionDevice(transferring, false))
    {
        setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
        setup.m_setupOptionBits |= UCE_SETUP_BITS_ACD_DISTRIBUTION;
    }
    side.m_currentCstaCause = kCauseTransferSync;
    CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_TRANSFERRING_DEVICE);
    cCstaEvtTransferred transferred(side.m_localSide);
    if (!transferred.sendCstaEventMsg(CSTA_STATE_NULL))
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetup: TRANSFERRED not sent.");
    return false;
}
}  // namespace

int CstaAIdleSetup(void* event, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (!side || !g_pCstaSvcCommonCtx || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetup: pSetupMsg NULL.");
        return CSTA_NO_STATE_CHANGE;
    }
    if (isBroadcastReceiver(*setup))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaAIdleSetup: Broadcast Call - Csta-A in the context of the receivers should be terminated.");
        return CSTA_IDLE;
    }
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    if (picModel != 3)
        return CSTA_NO_STATE_CHANGE;
    if (svcUtility::isHdHomeOriginatedCall())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetup: Hot Desking active, cannot start CSTA.");
        return CSTA_IDLE;
    }
    if (setup->isLocalRecording())
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetup: Local Recording active, cannot start CSTA.");
        return CSTA_IDLE;
    }

    // Basic filling.
    CstaSetDeviceInfoFromSide(CSTA_A_PARTY, 0);
    CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
    if (hasParam(*setup, UCE_MSGPARAM_EXT2_SECURE_RTP_CALL))
        SetCallCharacteristics(CC_ENCRYPTEDCALL);
    else
        UnSetCallCharacteristics(CC_ENCRYPTEDCALL);
    if (const char* epid = setup->getEpidFromContactHdr())
    {
        std::strncpy(side->m_epidFromContactHdr, epid, sizeof side->m_epidFromContactHdr - 1);
        side->m_epidFromContactHdr[sizeof side->m_epidFromContactHdr - 1] = '\0';
    }
    if (IsDirectCall(setup))
        g_pCstaSvcCommonCtx->m_callCharacteristics |= CC_DIRECTAGENT;
    side->m_flags2 &= ~CSTA2_GATEWAY_REROUTE;

    // Originating one-number devices.
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_OND_CONSULTATION))
        takeOndConsultation(*setup, *side);
    else if (svcUtility::isOndciConsultation(setup))
        takeOndciConsultation(*setup, *side);
    else if (svcUtility::isYrvoInitiatedCall(setup) && !takeMobileClientCall(*setup, *side))
    {
        side->m_currentCstaCause = kCauseOndNotBound;
        CstaProcessClearConnection(event, distributor, kReleaseNormal);
        return CSTA_RELEASING;
    }

    // Called number and media.
    if (setup->m_calledParty.m_addressType == 1)
    {
        char called[129] = {};
        setup->m_calledParty.get(called, sizeof called);
        side->m_device[CSTA_B_PARTY].deviceID.setDn(called);
    }
    side->m_blindTransferTarget = setup->m_calledParty;
    // A device's call: the media type of its session description; a call
    // an application made keeps the media type it asked for.
    side->m_mediaType = UceRWcontext->get3pccCallType() == kA3pccCallTypeCsta
                            ? CstaGetSetupMediaType3PCC(setup)
                            : static_cast<int32_t>(CstaGetSetupMediaType1PCC(setup));

    // Second or third call of a transfer.
    if (!UceRWcontext->checkStatusIndication3(kInd3CallMergedASide) && hasParam(*setup, UCE_MSGPARAM_EXT1_BT_IND) &&
        takeTransferCall(*setup, *side))
        return CSTA_A_SVC_INITIATED;

    // Reported call id and keyset line.
    if (!(side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) &&
        g_pCstaSvcCommonCtx->m_reportedCallId.contextName[0] == 0)
        g_pCstaSvcCommonCtx->m_reportedCallId = UceCurrCtxname;
    char prime[32] = {};
    if (side->m_device[CSTA_A_PARTY].OND.isNull() && UceRWcontext->getPrimeDn(prime, sizeof prime, 0) != 0 &&
        prime[0] != '\0')
    {
        const std::string aParty(side->m_device[CSTA_A_PARTY].getDnUri(false).substr(0, 128));
        if (aParty != prime)
        {
            cMsgSubDn primeDn;
            primeDn.setDn(prime);
            CstaSetDeviceInfo(CSTA_NEW_DESTINATION, primeDn, nullptr, nullptr);
        }
        CstaSetKeyId(CSTA_A_PARTY, prime);
    }

    // Call-back, pickup and the initiated event.
    int32_t cause = 0;
    if (UceRWcontext->get3pccCallType() == k3pccCallBack)
    {
        CstaSetInBothContexts(CSTA_CALLBACK);
        cause = CSTA_CAUSE_CALLBACK_CALL;
    }
    setup->m_existingMsgParametersExt |= UCE_MSGPARAM_EXT1_CALL_TYPE;
    if (hasParam(*setup, UCE_MSGPARAM_EXT3_DIRECTED_PICKUP))
        CstaSetInBothContexts(CSTA_DIRECTEDPICKUPCALL);
    if (!(side->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_DIRECTEDPICKUPCALL)) &&
        !(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) && !hasParam(*setup, UCE_MSGPARAM_EXT3_SUPPRESS_INITIATED))
    {
        CstaSetDeviceInfo(CSTA_ACTIVE, CSTA_A_PARTY);
        side->m_currentCstaCause = cause;
        cCstaEvtServiceInitiated initiated(0);
        if (!initiated.sendCstaEventMsg(CSTA_STATE_INITIATED))
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetup: SERVICEINITIATED not sent.");
    }
    CstaPrintContextFlags();

    // Next state.
    if ((side->m_flags & CSTA_BLIND_TRANSFER_IN_PROGRESS) && !(side->m_flags & CSTA_TRANSFERTOVM))
        return CSTA_TERMINATING;
    if (!(side->m_flags2 & CSTA2_SEAMLESS_HANDOVER))
        return CSTA_A_SVC_INITIATED;
    side->m_flags2 &= ~(CSTA2_SEAMLESS_HANDOVER | CSTA2_HANDOVER_TO_OND);
    side->m_flags &= ~CSTA_HANDOVER_TO_ONS;
    return CSTA_IDLE;
}

// ---------------------------------------------------------------------------
// The SETUP REQUEST of a call a service sets up for the monitored device.

namespace
{
constexpr int32_t kSrq3pccCallBackRecall = 1;
constexpr int32_t kSrq3pccCsta = 2;
constexpr uint32_t kSrqCallBackRecallToYrvo = UCE_SETUP_BITS_CALLBACK_RECALL_TO_YRVO;  // bit-wise data of the SETUP
constexpr uint64_t kSrqNewDestinationMark = 0x40;        // third indicator word
constexpr uint32_t kSrqNewDestinationPresent = 0x100;
constexpr int32_t kSrqOnsA = 195;

bool bitwise(const cUceSetup& setup, uint32_t bit)
{
    return hasParam(setup, UCE_MSGPARAM_EXT2_BITWISEDATA) && (setup.m_setupOptionBits & bit) != 0;
}

// The recall goes to the desk phone: the recall mark of the SETUP is
// cleared and the A side's one-number service stops.
void recallToDesk(cUceSetup& setup, UceDistributor* d)
{
    setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    setup.m_setupOptionBits &= ~kSrqCallBackRecallToYrvo;
    if (d->stop_service(kSrqOnsA) != 0)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaAIdleSetupRequest: ONSA not stopped.");
}

// The requested called party, kept as the number the call was dialled to:
// its kind, the digits (a SIP URL's user part) and a SIP URL's host. The
// displays of the called roles start from it.
void keepOrigDialed(sCstaaPcSpecificData& side, const sUceGenericAddressElement& called)
{
    side.m_origDialedDigitsType = called.m_addressType;
    std::memset(side.m_origDialedDigits, 0, sizeof side.m_origDialedDigits);
    std::memset(side.m_origDialedUri, 0, sizeof side.m_origDialedUri);
    if (called.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        static_assert(sizeof called.m_e164.m_digits <= sizeof side.m_origDialedDigits);
        std::memcpy(side.m_origDialedDigits, called.m_e164.m_digits, sizeof called.m_e164.m_digits);
    }
    else if (called.m_addressType == UCE_ADDRESS_TYPE_SIPURL)
    {
        static_assert(sizeof called.m_url.m_user <= sizeof side.m_origDialedDigits);
        static_assert(sizeof called.m_url.m_host <= sizeof side.m_origDialedUri);
        std::memcpy(side.m_origDialedDigits, called.m_url.m_user, sizeof called.m_url.m_user);
        std::memcpy(side.m_origDialedUri, called.m_url.m_host, sizeof called.m_url.m_host);
    }
    side.m_origDialedDigits[sizeof side.m_origDialedDigits - 1] = '\0';
    side.m_origDialedUri[sizeof side.m_origDialedUri - 1] = '\0';
}
}  // namespace

int CstaAIdleSetupRequest(void* /*event*/, void* distributor)
{
    auto* d = static_cast<UceDistributor*>(distributor);
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !UceRWcontext || !d)
        return CSTA_NO_STATE_CHANGE;
    cUceSetup* request = CstaGetCurrMsgSetup();
    uceModelID_t picModel = 0;
    eUceEventID picEvent = EvUCENull;
    d->getPIC(picModel, picEvent);
    if (picModel != 3)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetupRequest: Request received at incorrect PIC=%d.", picModel);
        return CSTA_NO_STATE_CHANGE;
    }
    if (!request)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetupRequest: pSetupMsg NULL.");
        return CSTA_A_MAKECALL;
    }
    CstaSetDeviceInfoFromSide(CSTA_A_PARTY, 0);
    CstaSetDeviceInfo(CSTA_CALLING, CSTA_A_PARTY);
    side->m_blindTransferTarget = request->m_calledParty;
    keepOrigDialed(*side, request->m_calledParty);
    if (request->m_calledParty.m_addressType == UCE_ADDRESS_TYPE_E164)
    {
        char called[129] = {};
        request->m_calledParty.get(called, sizeof called);
        side->m_device[CSTA_ORIG_CALLED].deviceID.setDn(called);
    }
    const int32_t callType = UceRWcontext->get3pccCallType();
    cUceSetup* outgoing = nullptr;
    UceRWcontext->getBufferedOutgoingSetupMsg(outgoing);
    if (callType == kSrq3pccCsta)
    {
        if (!outgoing)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetupRequest: buffered pSetupOutMsg NULL.");
            return CSTA_A_MAKECALL;
        }
        int32_t alertTimer = 0;
        if (!UceParameterManagement || !UceParameterManagement->getParameterIntegerValue("Quv/Sip/AlertTimer", alertTimer))
            alertTimer = 0;
        side->m_answerTimeout = alertTimer;
        side->m_flags &= ~CSTA_INITIATED_SENT;
        if (bitwise(*outgoing, UCE_SETUP_BITS_CSTA_CONSULTATION))
        {
            side->m_flags |= CSTA_ONS_CONSULTATION;
            CstaPrintContextFlags();
            return CSTA_A_MAKECALL;
        }
        if (side->m_request == CSTA_REQ_CALLBACKNONCALLRELATED)
        {
            char prime[32] = {};
            if (UceRWcontext->getPrimeDn(prime, sizeof prime, 0) != 0 && prime[0] != '\0')
            {
                CstaSetKeyId(CSTA_A_PARTY, prime);
                CstaSetKeyId(CSTA_CALLING, prime);
            }
            // The call-completion service answers in the call-back wait.
            CstaProcessCallBackNonCallRelatedSetupReq(request, distributor);
            side->m_flags |= CSTA_CONSUME;
            CstaPrintContextFlags();
            return CSTA_A_CALLBACK_WAIT_FOR_CCS_RESPONSE;
        }
        CstaPrintContextFlags();
        return CSTA_A_MAKECALL;
    }
    if (callType != kSrq3pccCallBackRecall)
        return CSTA_A_MAKECALL;
    if (bitwise(*request, kSrqCallBackRecallToYrvo))
    {
        if (!outgoing)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetupRequest: pSetupOutMsg NULL.");
            return CSTA_A_MAKECALL;
        }
        sSvcDn mobile;
        const std::string aParty(side->m_device[CSTA_A_PARTY].getDnUri(false));
        if (svcUtility::getOnsMobileWiFiDevice(aParty.c_str(), mobile))
        {
            side->m_flags |= kSrqHomeDnTranslation;
            XLA::XlaTransReplyMsg reply{};
            sUceDisplayInfo display;
            display.init();
            const int rc = CstaTranslateDNForFQN(mobile.m_dn, reply, display, true, CSTA_LAST_DEVICE);
            if (rc == 0 && reply.m_returnCode == 0)
            {
                // The recall rings the mobile client first: the user's own
                // mobile number (at most 31 digits), marked as a home number.
                // Nothing else of the element is set; in particular no URI
                // format is chosen for it (the element starts cleared, so no
                // byte of an earlier destination stays).
                sUceGenericAddressElement& target = outgoing->m_newDestination;
                target.init();
                target.m_addressType = UCE_ADDRESS_TYPE_E164;
                std::memcpy(target.m_e164.m_digits, mobile.m_dn,
                            strnlen(mobile.m_dn, sizeof target.m_e164.m_digits - 1));
                target.m_e164.m_numberingPlan = UCE_NP_UNKNOWN;
                target.m_e164.m_natureOfAddress = UCE_NOA_UNKNOWN;
                target.m_e164.m_addressType = UCE_E164_ADDRESS_TYPE_HOME_DN;
                outgoing->m_newDestinationFlags |= kSrqNewDestinationPresent;
                outgoing->m_existingMsgParametersExt2 |= kSrqNewDestinationMark;
                outgoing->m_calledParty = target;
                side->m_flags2 |= CSTA2_CALLBACK_RECALL_START_YRVO;
            }
            else
            {
                CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetupRequest: Failed to translate YRVO and Don't route callback "
                                          "recall to YRVO. Unsetting m_callBackRecallToYrvo in Setup");
                side->m_flags &= ~kSrqHomeDnTranslation;
                recallToDesk(*outgoing, d);
            }
        }
        else
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaAIdleSetupRequest: Cannot get YRVO and don't route callback recall to YRVO. "
                                      "Unsetting m_callBackRecallToYrvo in Setup");
            recallToDesk(*outgoing, d);
        }
    }
    CstaSetInBothContexts(CSTA_CALLBACK);
    return CSTA_A_MAKECALL;
}
