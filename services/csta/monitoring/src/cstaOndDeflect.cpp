// A deflect of a one-number-service user's call prepared for the inbound
// one-number service: to one of the user's devices (bound to the user's
// number, the mobile client's marks) or back to the user's number, the
// diversion or its absence, then the request to the service.
#include <cstring>
#include <string>

#include "CstaContext.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaFlags.h"
#include "CstaInfo.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaResponses.h"
#include "CstaServiceRequests.h"
#include "CstaSetupAdjust.h"
#include "CstaSst.h"
#include "CstaTrace.h"
#include "SdalSvcData.h"
#include "SvcCstaUtility.h"
#include "SvcOnsDevices.h"
#include "SvcUtility.h"
#include "UceDisplay.h"
#include "UceDistributor.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaOndDeflect";

constexpr int32_t kOdRequestAutoAnswer = CSTA_REQ_DEFLECT_AUTO_ANSWER;
constexpr int32_t kOdRequestNoReOffer = 34;
constexpr int32_t kOdCauseRedirected = 17;
constexpr int32_t kOdRedirectReasonDeflect = 5;
constexpr uint64_t kOdDeflectToOns = 1ull << 37;  // second flag word: back to the user's number
constexpr uint64_t kOdInd2RenegotiateSdpOnAnswer = 0x80000000ull;  // status indication word 2
constexpr uint64_t kOdInd3CfProgressNeeded = 0x100;                // status indication word 3
constexpr size_t kOdKeyMax = 15;

bool odRefuse(const char* text)
{
    CstaSendNegAckResponseMsg(CSTA_RESULT_OPERATION_ERRORS, text);
    return false;
}

std::string odOndText(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

// The deflecting subscriber's one-number service must be active and
// inbound-outbound; a refusal answers the request.
bool odOnsServiceUsable(const sCstaaPcSpecificData& side)
{
    const std::string dn(std::string(side.m_device[CSTA_B_PARTY].deviceID.getDn()).substr(0, kOdKeyMax));
    SDAL::sOndSvcData record;
    std::memset(record.m_hdr.m_dn, 0, sizeof record.m_hdr.m_dn);
    std::memcpy(record.m_hdr.m_dn, dn.data(), std::min(dn.size(), sizeof record.m_hdr.m_dn - 1));
    record.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
    const int rc = dn.empty() ? SDAL::SDAL_BAD_ARGUMENT : SDAL::SdalSvcDataModifier::readOnsServiceData(record);
    if (rc != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaProcessDeflectWithOnd: SDAL error=%d, unable to read ONS service data.", rc);
        return odRefuse("privilegeViolationSpecifiedDevice");
    }
    if (record.m_status != SDAL::SDAL_ONS_STATUS_ACTIVE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: ONSB service not active.");
        return odRefuse("privilegeViolationSpecifiedDevice");
    }
    if (record.m_serviceType != SDAL::SDAL_ONS_TYPE_INBOUND_OUTBOUND)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: ONSB service type not Inbound-Outbound.");
        return odRefuse("privilegeViolationSpecifiedDevice");
    }
    return true;
}

void odSetupBit(cUceSetup& setup, uint32_t bit, bool on)
{
    setup.m_existingMsgParametersExt2 |= UCE_MSGPARAM_EXT2_BITWISEDATA;
    if (on)
        setup.m_setupOptionBits |= bit;
    else
        setup.m_setupOptionBits &= ~bit;
}

// The deflect to one of the user's devices: the device as the B side's
// associated device, bound to the user's number, the mobile client's marks,
// the new destination's OND and the request's destination contact. False
// when refused (answered).
bool odToDevice(sCstaaPcSpecificData& side, cUceSetup& setup, const sUceDisplayInfo& display, int32_t request,
                bool rejectOnBindingFailure)
{
    sOndGenericAddressElement ond{};
    CstaGetOndDeviceFromUceDisplay(&display, ond);
    CstaSetUCEAssociatedDevice(display, 1);
    const std::string ondText = odOndText(ond);
    if (!svcUtility::CheckForMLHGPilot(ondText.c_str()))
    {
        char key[129] = {};
        ond.getFQNorURI(key, sizeof key);
        cMsgPubDn ons;
        ons.setDn(side.m_remoteAddr.getDest());
        if (!CstaStoreOndToOnsMappingInSSAL(key, ons, nullptr) && rejectOnBindingFailure)
            return odRefuse("invalidDeviceID");
    }
    const std::string remoteOnd(side.m_remoteAddr.getOnd(false));
    sSvcDn wifi;
    const bool mobile =
        (svcUtility::getOnsMobileWiFiDevice(std::string(side.m_remoteAddr.getDest()).c_str(), wifi) &&
         std::string_view(wifi.m_dn).substr(0, 128) == std::string_view(remoteOnd).substr(0, 128)) ||
        (g_pCstaSvcCommonCtx &&
         std::string_view(g_pCstaSvcCommonCtx->m_yrvoOnsOnd,
                          strnlen(g_pCstaSvcCommonCtx->m_yrvoOnsOnd, sizeof g_pCstaSvcCommonCtx->m_yrvoOnsOnd))
                 .substr(0, 32) == std::string_view(remoteOnd).substr(0, 32) &&
         !remoteOnd.empty());
    if (mobile)
    {
        side.m_flags2 |= CSTA2_DEFLECT_TO_YRVO;
        if (request == kOdRequestAutoAnswer)
        {
            setup.m_3pccIndicator |= UCE_3PCC_INDICATOR_AUTO_ANSWER;
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaProcessDeflectWithOnd: Set AutoAnswer for Deflect alerting to ONS|YRVO or Virtual Desk");
        }
    }
    side.m_device[CSTA_NEW_DESTINATION].OND = ond;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: B-side OND is translated and set=%s.", ondText.c_str());
    if (side.m_flags2 & CSTA2_DEFLECT_TO_YRVO)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Deflecting to Yrvo Ond");
        if (request == kOdRequestAutoAnswer && odOndText(side.m_device[CSTA_B_PARTY].OND).empty())
        {
            side.m_flags2 |= CSTA2_YRVO_NO_MISSEDCALL;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Deflect with AutoAnswer from Desk to Yrvo. Setting "
                                        "CSTA2_YRVO_NO_MISSEDCALL");
        }
        UceRWcontext->setStatusIndication2(kOdInd2RenegotiateSdpOnAnswer);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Setting UCE_IND2_RENEGOTIATE_SDP_ON_ANSWER for deflect in "
                                    "alerting to Yrvo Dn");
    }
    const cCstaRequest* current = CstaGetCurrMsgCstaReq();
    if (current && !CstaCheckDestinationContactUuidInRequest(&setup, current))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflectWithOnd: Destination Uuid couldn't be validated. Reject request.");
        return odRefuse("invalidDestination");
    }
    return true;
}
}  // namespace

bool CstaProcessDeflectWithOnd(void* distributor, sUceDisplayInfo& display, int32_t request, XLA::XlaTransReplyMsg& reply,
                               bool unregistered, bool rejectOnBindingFailure)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd.");
    sCstaaPcSpecificData* sidePtr = g_pCstaSvcCtx;
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    if (!sidePtr || !setup)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaProcessDeflectWithOnd: NULL Setup");
        return false;
    }
    sCstaaPcSpecificData& side = *sidePtr;
    side.m_flags2 &= ~CSTA2_DEFLECT_TO_YRVO;
    if (!odOnsServiceUsable(side))
        return false;
    bool secondRequest = false;
    if (side.m_remoteAddr.isOnsOnd)
    {
        if (!odToDevice(side, *setup, display, request, rejectOnBindingFailure))
            return false;
    }
    else if (side.m_flags2 & kOdDeflectToOns)
    {
        if (request == kOdRequestAutoAnswer)
        {
            setup->m_3pccIndicator |= UCE_3PCC_INDICATOR_AUTO_ANSWER;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Set AutoAnswer for Deflect alerting to ONS|ONS");
            secondRequest = g_pCstaSvcCommonCtx && g_pCstaSvcCommonCtx->m_no_ReOffer;
        }
        CstaClearUCEAssociatedDevice(1);
        clearCalledOndAddress(setup);
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Cleared B-side OND, call is deflected back to the ONS.");
    }

    if (side.m_flags2 & (kOdDeflectToOns | CSTA2_DEFLECT_TO_YRVO))
    {
        CstaRestoreRedirInfoForONS();
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: No Diversion header Deflect to YRVO or ONS");
        UceRWcontext->clearStatusIndication3(kOdInd3CfProgressNeeded);
        side.m_flags2 |= CSTA2_NO_DIVERSION_HEADER;
        const bool hunt = (side.m_flags & (CSTA_YRVO_AUTOPILOT_HUNT_AGT | CSTA_YRVO_PREFER_DESK_HUNT_AGT)) &&
                          request == kOdRequestAutoAnswer;
        odSetupBit(*setup, UCE_SETUP_BITS_ACD_DISTRIBUTION, hunt);
        CSTA_FAIL(CSTA_LVL_FLOW, "%s",
                  hunt ? "CstaProcessDeflectWithOnd: Deflect to Yrvodn. Setting m_huntCall in Setup"
                       : "CstaProcessDeflectWithOnd: Unsetting m_huntCall in Setup");
    }
    else
    {
        cMsgSubDn subscriber;
        subscriber.setDn(side.m_device[CSTA_B_PARTY].deviceID.getDn());
        svcUtility::setRedirInfoForSubs(subscriber, kOdRedirectReasonDeflect, false);
    }
    if (side.m_flags2 & CSTA2_DEFLECT_TO_YRVO)
    {
        const bool unregisteredDesk = (side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED) != 0;
        odSetupBit(*setup, UCE_SETUP_BITS_DESK_UNREGISTERED, unregisteredDesk);
        if (unregisteredDesk)
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Deflect to Yrvodn during AutoPilot. Setting "
                                        "m_yrvoDeskUnregistered in Setup");
        else
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaProcessDeflectwithOnd: Unsetting m_yrvoDeskUnregistered in Setup");
    }
    CstaSetDeflectFwdFields(distributor);
    CstaSetInBothContexts(CSTA_DEFLECT);
    side.m_flags |= CSTA_FORWARD_IN_PROGRESS;
    CstaPrintContextFlags();
    side.m_forwardType = kOdCauseRedirected;

    auto* d = static_cast<UceDistributor*>(distributor);
    CstaSendReqToOnsInbound(d, request, reply, unregistered);
    if (secondRequest)
        CstaSendReqToOnsInbound(d, kOdRequestNoReOffer);
    if ((side.m_flags & CSTA_SRS_IN_PROGRESS) && !(side.m_flags2 & CSTA2_YRVO_DESK_UNREGISTERED))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: SRS_IN_PROGRESS was set, clearing.");
        CstaUnsetInBothContexts(CSTA_SRS_IN_PROGRESS);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaProcessDeflectWithOnd: Sent deflect request to ONSB");
    return true;
}
