// Cause and error conversions.
#include <cstdio>
#include <cstring>
#include <string>

#include "CstaCause.h"
#include "CstaConvert.h"
#include "CstaEnums.h"
#include "CstaFlags.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "RssSubscriber.h"
#include "SvcCalledParty.h"
#include "SvcNumberNames.h"
#include "SvcRouting.h"
#include "SvcCstaUtility.h"
#include "UceDisplay.h"
#include "UceEnums.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaGetSetConvertFunctions";

struct sCauseRow
{
    int32_t uceCause;
    int32_t cstaCause;
};

const sCauseRow kReleaseCauses[] = {
    {1, CSTA_CAUSE_NUMBER_UNALLOCATED},      {16, CSTA_CAUSE_NORMAL_CLEARING}, {31, CSTA_CAUSE_NORMAL_CLEARING},
    {44, CSTA_CAUSE_NORMAL_CLEARING},        {17, CSTA_CAUSE_BUSY},            {34, CSTA_CAUSE_BUSY},
    {18, CSTA_CAUSE_CALL_NOT_ANSWERED},      {19, CSTA_CAUSE_CALL_NOT_ANSWERED}, {20, CSTA_CAUSE_DEST_OUT_OF_ORDER},
    {41, CSTA_CAUSE_DEST_OUT_OF_ORDER},      {21, CSTA_CAUSE_CALL_CANCELLED},  {46, CSTA_CAUSE_CALL_CANCELLED},
    {23, CSTA_CAUSE_REDIRECTED},             {47, CSTA_CAUSE_CALL_FORWARD},    {65, CSTA_CAUSE_NOT_SUPPORTED_BEARER_SERVICE},
    {88, CSTA_CAUSE_INCOMPATIBLE_DESTINATION}, {102, CSTA_CAUSE_NETWORK_OUT_OF_ORDER},
};

constexpr int32_t kCmsIndProgressB = 4;
}  // namespace

int32_t CstaGetCause(int32_t uceCause, int32_t releaseReason, bool releaseFlag)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCause");
    if (releaseFlag && uceCause == 31)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCause: Cause set to CSTA_CAUSE_NETWORKCONGESTION");
        return CSTA_CAUSE_NETWORKCONGESTION;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCause: uceCause=%d, uceReleaseReason=%d", uceCause, releaseReason);
    if (releaseReason == UCE_RELEASE_REASON_DO_NOT_DISTURB && uceCause == 18)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCause: Cause set to CSTA_CAUSE_DONOTDISTURB");
        return CSTA_CAUSE_DONOTDISTURB;
    }
    int32_t result = CSTA_CAUSE_UNKNOWN;
    for (const sCauseRow& row : kReleaseCauses)
        if (row.uceCause == uceCause)
            result = row.cstaCause;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaGetCause: Cause set to %s", CstaCauseIdToStr(result));
    return result;
}

int32_t CstaRedirReasonToCstaCause(int32_t reason)
{
    cUceSetup* setup = nullptr;
    if (UceRWcontext)
        UceRWcontext->getBufferedOutgoingSetupMsg(setup);
    int32_t result = CSTA_CAUSE_REDIRECTED;
    switch (reason)
    {
    case 1: result = CSTA_CAUSE_CALL_FORWARD_BUSY; break;
    case 2: result = CSTA_CAUSE_CALL_FORWARD_NO_ANSWER; break;
    case 3:
    case 13: result = CSTA_CAUSE_CALL_FORWARD_IMMEDIATE; break;
    case 5:
        result = setup && svcUtility::isHandoverToRemoteOnd(setup) ? CSTA_CAUSE_SINGLE_STEP_TRANSFER : CSTA_CAUSE_REDIRECTED;
        break;
    case 6:
    case 12: result = CSTA_CAUSE_CALL_FORWARD_DND; break;
    case 11: result = CSTA_CAUSE_UNKNOWN; break;
    case 14: {
        const int32_t event = g_pCstaSvcCtx ? g_pCstaSvcCtx->m_currentEvent : -1;
        int32_t indication = 0;
        // The indication field: 16 bytes into the body, read only when the
        // message is that long.
        constexpr size_t kIndicationOffset = 88;
        if (event == EvUCECmsInfo && UceCurrentMsg && UceCurrentMsglen >= kIndicationOffset + sizeof indication)
            std::memcpy(&indication, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + kIndicationOffset, sizeof indication);
        const bool progress = event == EvUCEProgressB || event == EvUCERoutingResponse ||
                              (event == EvUCECmsInfo && indication == kCmsIndProgressB);
        result = progress ? CSTA_CAUSE_CALL_NOT_ANSWERED : CSTA_CAUSE_REDIRECTED;
        break;
    }
    case 15: result = CSTA_CAUSE_DISTRIBUTED; break;
    case 16:
    case 17: result = CSTA_CAUSE_UNKNOWN_OVERFLOW; break;
    case 18: result = CSTA_CAUSE_NETWORKCONGESTION; break;
    case 20:
        // A deflection: the side remembers it (the flag change is traced).
        result = CSTA_CAUSE_REDIRECTED;
        CstaSetFlag(CSTA_DEFLECT, true);
        break;
    default: break;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaRedirReasonToCstaCause: redirectingReason=%d convert to %s", reason,
               CstaCauseIdToStr(result));
    return result;
}

int32_t CstaGetNetworkCause(int32_t proposed)
{
    if (!g_pCstaSvcCtx)
        return proposed;
    if (g_pCstaSvcCtx->m_forwardType == CSTA_CAUSE_NETWORKCONGESTION)
        return CSTA_CAUSE_NETWORKCONGESTION;
    if (g_pCstaSvcCtx->m_forwardType == CSTA_CAUSE_NETWORK_OUT_OF_ORDER)
        return CSTA_CAUSE_NETWORK_OUT_OF_ORDER;
    return proposed;
}

int32_t CstaGetErrorCodeFromSilm(int32_t code, char* text)
{
    const char* value = "generic";
    int32_t category = CSTA_RESULT_OPERATION_ERRORS;
    switch (code)
    {
    case 1:
    case 4: value = "privilegeViolationSpecifiedDevice"; break;
    case 2: value = "resourceLimitExceeded"; category = CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS; break;
    case 3:
    case 9: value = "invalidDeviceState"; category = CSTA_RESULT_STATEINCOMPATIBILITY_ERRORS; break;
    case 5: value = "featureAlreadySet"; break;
    case 6: value = "requestIncompatibleWithDevice"; break;
    case 7: value = "resourceBusy"; category = CSTA_RESULT_SYSTEMRESOURCEAVAILIBILITY_ERRORS; break;
    default: break;
    }
    if (text)
        std::snprintf(text, 64, "%s", value);
    return category;
}

namespace
{
// Service prefix access codes whose digits name a service only after a second
// translation: ACID (the first digit of the rest is an index to drop) and CIDSS.
constexpr int32_t kAcidEndpoint = 255;
constexpr int32_t kCidssEndpoint = 21;
// The translation's return code of a number of this switch reached as an
// internal number.
constexpr int32_t kInternalNumberCode = 21;
constexpr int kNoTranslation = 3;
// Longest origin subscriber number the subscriber-service key takes.
constexpr size_t kOriginKeyMax = RSS::RSS_SUBSCRIBER_ID_SIZE - 1;

// The first route of a reply is a service-prefix route without a subscriber
// behind its destination.
bool isServicePrefixRoute(const XLA::XlaTransReplyMsg& reply)
{
    const XLA::XlaRoute* route = reply.m_routeList.getRoute(0);
    return route != nullptr && route->getType() == XLA::XLA_ROUTE_SVC && reply.m_callInfo.m_subscriberIndex == 0;
}

int32_t firstRouteEndpoint(const XLA::XlaTransReplyMsg& reply)
{
    const XLA::XlaRoute* route = reply.m_routeList.getRoute(0);
    if (route == nullptr)
        return 0;
    return route->getType() == XLA::XLA_ROUTE_ENDPOINT ? static_cast<const XLA::XlaEndpointRoute*>(route)->m_epId
                                                        : route->getId();
}

int32_t firstRouteProfile(const XLA::XlaTransReplyMsg& reply)
{
    const XLA::XlaRoute* route = reply.m_routeList.getRoute(0);
    return route != nullptr && route->getType() == XLA::XLA_ROUTE_ENDPOINT
               ? static_cast<const XLA::XlaEndpointRoute*>(route)->m_profileId
               : 0;
}

std::string destDigits(const XLA::XlaTransReplyMsg& reply)
{
    return std::string(uceGetText(reply.m_callInfo.m_destDn, sizeof reply.m_callInfo.m_destDn));
}

int translate(const XLA::XlaOrigInfo& orig, const sUceGenericAddressElement& address, XLA::XlaTransReplyMsg& reply)
{
    XLA::XlaTransResult result;
    return xlaUtility::translateAddress(orig, address, reply, result);
}

// The origin device of the translation: the entry of the role, or for the
// current party (role 17) the A party on the A side of a call that was not
// set up by forwarding, else the B party.
const sCstaDeviceInfo& originEntry(int32_t role, bool& aParty)
{
    if (role == CSTA_LAST_DEVICE)
    {
        const bool forwarded = (UceRWcontext != nullptr && UceRWcontext->isInitiatedViaFwd()) ||
                               (g_pCstaSvcCtx->m_flags & CSTA_FORWARD_IN_PROGRESS) != 0;
        aParty = g_pCstaSvcCtx->m_localSide == 0 && !forwarded;
        return g_pCstaSvcCtx->m_device[aParty ? CSTA_A_PARTY : CSTA_B_PARTY];
    }
    return g_pCstaSvcCtx->m_device[role];
}
}  // namespace

int CstaTranslateDNForFQN(sUceGenericAddressElement address, XLA::XlaTransReplyMsg& reply, sUceDisplayInfo& display,
                          bool /*calling*/, int32_t role)
{
    if (address.isNull())
        return kNoTranslation;
    if (g_pCstaSvcCtx == nullptr || (!CstaIsValidRole(role) && role != CSTA_LAST_DEVICE))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTranslateDNForFQN: no origin for role %d", role);
        return kNoTranslation;
    }
    char text[129] = {};
    address.get(text, sizeof text);

    bool aParty = false;
    // An entry without a number gives the empty text: it is a valid key of
    // no subscriber, so the number is translated with the default origin.
    const std::string origin(originEntry(role, aParty).getDnUri(false));
    if (origin.size() > kOriginKeyMax)
    {
        CSTA_FAIL(CSTA_LVL_WARN, "CstaTranslateDNForFQN: copyCstrValid source too long");
        return kNoTranslation;
    }
    if (role == CSTA_LAST_DEVICE)
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN: using %s=%s to translate dn=%s",
                   aParty ? "A_PARTY" : "B_PARTY", origin.c_str(), text);
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN: using %s to translate dn=%s", CstaDeviceRoleToStr(role),
                   text);

    XLA::XlaOrigInfo orig;
    RSS::SubscriberSvc subscriber;
    std::memcpy(subscriber.m_SubscriberID, origin.data(), origin.size());
    if (RSS::SubSvcTblModifier::readSubSvcEntry(subscriber) == RSS::RSS_OK)
    {
        cMsgSubDn dn{};
        dn.setDn(origin);
        xlaUtility::setOrigInfo(dn, orig);
    }
    else
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN:  Calling Party is not a Subscriber_ID");

    if ((g_pCstaSvcCtx->m_flags & CSTA_OND_RECALL) != 0 || CstaSetHomeDnForOnsYrvoTranslation())
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN: Setting HOMEDN_ROUTE flag in origInfo");
        orig.m_transFlags |= XLA::XLA_TRANSFLAG_HOMEDN_ROUTE;
    }

    display.init();
    if (svcUtility::isUrl(text))
        display.m_sipUri.setUri(text);
    else
        display.m_number.m_numInfo.m_number.setDn(text);

    int result = translate(orig, address, reply);
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN: translateResult=%d, translationReplyMsg=%d.", result,
               reply.m_returnCode);

    if (result == 0 && reply.m_returnCode == 0 && isServicePrefixRoute(reply))
    {
        const int32_t endpoint = firstRouteEndpoint(reply);
        if (endpoint == kAcidEndpoint || endpoint == kCidssEndpoint)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN: The prefix access code is either ACID or CIDSS. "
                                        "Need to do another XLA to get serviceID");
            std::string digits = destDigits(reply);
            if (endpoint == kAcidEndpoint)
            {
                digits.erase(0, digits.empty() ? 0 : 1);
                CSTA_TRACE(CSTA_LVL_DETAIL,
                           "CstaTranslateDNForFQN:  After removing the 1st digit of the index of ACID, the "
                           "remaining digits=%s",
                           digits.c_str());
            }
            sUceGenericAddressElement second;
            second.init();
            second.set(digits);
            result = translate(orig, second, reply);
            CSTA_TRACE(CSTA_LVL_DETAIL,
                       "CstaTranslateDNForFQN: 2nd translation result for ACID or CIDSS -- translateResult=%d, "
                       "translationReplyMsg=%d.",
                       result, reply.m_returnCode);
        }
    }

    if (result == 0 && reply.m_returnCode == 0)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL,
                   "CstaTranslateDNForFQN: XLA results: epid=%d, epprofile=%d, destDn.digits=%s, destDn.dnAttr.noa=%d.",
                   firstRouteEndpoint(reply), firstRouteProfile(reply), destDigits(reply).c_str(),
                   reply.m_callInfo.m_destNoa);
        if (isServicePrefixRoute(reply))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDNForFQN:  DN with Service Prefix Access Code.");
            display.m_number.m_numInfo.m_number.setDn(text);
        }
        else if (!svcUtility::getDisplayInfo(reply, display))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaTranslateDNForFQN:  getDisplayInfo failed.");
            display.m_number.m_numInfo.m_number.setDn(destDigits(reply));
        }
    }
    else if (result == 0 && reply.m_returnCode == kInternalNumberCode)
    {
        std::string internal = destDigits(reply);
        if (reply.m_callInfo.m_destNoa == UCE_NOA_SUBSCRIBER)
            internal.insert(0, uceGetText(reply.m_callInfo.m_destAttr, 6));
        cMsgSubDn dn{};
        dn.setDn(internal);
        // The services library's display builders show the number the same
        // way for a calling and a called device; their flag hides the number.
        if (!svcUtility::getInternalDisplayInfo(dn.m_dn, false, display))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaTranslateDNForFQN:  getDisplayInfo failed.");
            display.m_number.m_numInfo.m_number.setDn(destDigits(reply));
        }
    }
    else
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaTranslateDNForFQN:  Invalid translation result.");

    CSTA_TRACE(CSTA_LVL_DETAIL,
               "CstaTranslateDNForFQN:  getDisplayInfo returned:  dn = %s, noa = %s, npi = %s, npid = %d, restricted = "
               "%s, outofarea = %s",
               std::string(display.m_number.m_numInfo.m_number.getDn()).c_str(),
               svcUtility::eGenericPartyNOA_Cstr(display.m_number.m_numInfo.m_noa),
               svcUtility::eNumberingPlan_Cstr(display.m_number.m_numInfo.m_numberingPlan), display.m_number.m_npId,
               display.m_number.m_numInfo.m_priv ? "true" : "false",
               display.m_number.m_numInfo.m_outOfArea ? "true" : "false");

    g_pCstaSvcCtx->m_flags &= ~CSTA_OND_RECALL;
    CstaPrintContextFlags();
    return result;
}

int CstaTranslateDNForFQN(const char* text, XLA::XlaTransReplyMsg& reply, sUceDisplayInfo& display, bool calling,
                          int32_t role)
{
    sUceGenericAddressElement address;
    address.init();
    if (text != nullptr && text[0] != '\0')  // an empty text stays an empty element
        address.set(text);
    return CstaTranslateDNForFQN(address, reply, display, calling, role);
}
