// Checks of a DEFLECT request's destination: translation, the system's
// restrictions, the parties of the call and the deflects taken while
// offered.
#include <cstring>
#include <string>
#include <string_view>

#include "CstaCause.h"
#include "CstaDeflect.h"
#include "CstaDevices.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaStrFunctions.h"
#include "CstaTrace.h"
#include "SvcCstaUtility.h"
#include "SvcRouting.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace
{
constexpr const char* kSrc = "cstaDeflectDestination";
constexpr int32_t kCauseInvalidDestination = 16;
constexpr int32_t kCauseUnregistered = 18;
constexpr int32_t kCauseRestricted = 104;
constexpr int32_t kCauseSameDevice = 6;
constexpr int32_t kCauseConvertToAccept = 23;
constexpr int32_t kVerticalServiceRoute = 4;
constexpr int32_t kE911Service = 139;
constexpr int32_t kRcfService = 48;
constexpr int32_t kHuntGroupAgentDevice = 2;  // the B side was routed to an agent of a hunt group

bool refuse(eCstaResult& result, int32_t& cause, eCstaResult r, int32_t c)
{
    result = r;
    cause = c;
    return false;
}

bool accept(eCstaResult& result, int32_t& cause, int32_t c)
{
    result = CSTA_RESULT_ACCEPTED;
    cause = c;
    return true;
}

bool routedToAgent()
{
    sAssociatedDevice device;
    device.init();
    return UceRWcontext && UceRWcontext->getAssociatedDevice(device, 1) != 0 && device.m_type == kHuntGroupAgentDevice;
}

std::string ondText(const sOndGenericAddressElement& ond)
{
    char text[129] = {};
    ond.getDnUri(text, sizeof text);
    return text;
}

bool same(std::string_view a, std::string_view b) { return a.substr(0, 128) == b.substr(0, 128); }
}  // namespace

bool CstaCheckDeflectDestination(sUceDisplayInfo& newDestination, eCstaResult& result, int32_t& cause,
                                 XLA::XlaTransReplyMsg& reply, bool& ondIsHome)
{
    sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDeflectDestination: Entered");
    ondIsHome = false;
    bool validated = false;
    bool unregistered = false;
    sUceGenericAddressElement address;
    address.init();
    if (!side)
        return refuse(result, cause, CSTA_RESULT_INVALIDDESTINATION, kCauseInvalidDestination);
    const int32_t priority = svcUtility::readResourcePriority();
    const bool precedence = priority != -1 && priority != 0;
    const sCstaCldDn& remote = side->m_remoteAddr;
    if (remote.isNull())
    {
        CSTA_FAIL(CSTA_LVL_ERROR,
                  "CstaCheckDeflectDestination: Deflect Call request rejected due to blank newDestination ONS field.");
        return refuse(result, cause, CSTA_RESULT_INVALIDDESTINATION, kCauseInvalidDestination);
    }
    const std::string dest(remote.getDest());
    auto translatedDn = [&] { return std::string(newDestination.m_number.m_numInfo.m_number.getDn()); };
    if (!remote.isOnsOnd)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDeflectDestination: No RemoteAddr.Ond");
        address.set(dest);
        if (!CstaTranslateDeflectDest(address, newDestination, unregistered, reply))
        {
            CSTA_FAIL(CSTA_LVL_ERROR,
                      " No remoteAddr.ond. Deflect Call request rejected because newDestination cannot be translated.");
            return refuse(result, cause, CSTA_RESULT_INVALIDDESTINATION, kCauseInvalidDestination);
        }
        if (unregistered && (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING))
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDeflectDestination: DN is unregistered");
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDeflectDestination: state =%s", CstaCurrentStateName());
            return accept(result, cause, kCauseUnregistered);
        }
        const std::string home(side->m_device[CSTA_B_PARTY].deviceID.getDn());
        if (CstaIsDestinationRestricted(home.c_str(), &reply, dest.c_str()))
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaCheckDeflectDestination: Destination DN is restricted. Reject Deflect request");
            return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
        }
        if (precedence && destinationIsMLHGorVM(reply))
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaCheckDeflectDestination: Precedence call and destination DN is VM or MLHG. "
                                     "Reject Deflect request");
            return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
        }
        if (routedToAgent() && svcUtility::isFwdToPartyMarvox(reply))
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaCheckDeflectDestination: Destination DN is VM for agent. Reject Deflect request");
            return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
        }
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, newDestination.m_number, nullptr, false);
    }
    else
    {
        const std::string ond(remote.getOnd(false));
        address.set(ond);
        ondIsHome = CstaIsOndHomeDn(dest.c_str(), ond.c_str());
        if (ondIsHome && address.m_addressType == UCE_ADDRESS_TYPE_E164)
            address.m_e164.m_addressType = 1;  // the home number of the one-number service
        if (!CstaTranslateDeflectDest(address, newDestination, unregistered, reply))
        {
            CSTA_FAIL(CSTA_LVL_ERROR,
                      "CstaCheckDeflectDestination: Deflect Call request rejected because newDestination OND cannot be "
                      "translated.");
            return refuse(result, cause, CSTA_RESULT_INVALIDDESTINATION, kCauseInvalidDestination);
        }
        const XLA::XlaRoute* route = reply.m_routeList.getNumRoutes() > 0 ? reply.m_routeList.getRoute(0) : nullptr;
        if (route && !same(translatedDn(), dest) && route->getType() == kVerticalServiceRoute)
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaCheckDeflectDestination: OND translates to vertical service");
            if (route->getId() == kE911Service || route->getId() == kRcfService)
            {
                CSTA_FAIL(CSTA_LVL_ERROR,
                          "CstaCheckDeflectDestination: Rejecting deflect request as OND is E911 or RCF vertical service");
                return refuse(result, cause, CSTA_RESULT_INVALIDDESTINATION, kCauseInvalidDestination);
            }
        }
        if (unregistered)
        {
            CSTA_TRACE(CSTA_LVL_DETAIL, "Deflect target is unregistered");
            return accept(result, cause, kCauseUnregistered);
        }
        if (CstaIsDestinationRestricted(dest.c_str(), &reply, ond.c_str()))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaCheckDeflectDestination: Destination DN is restricted. Reject Deflect request");
            return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
        }
        if (precedence && destinationIsMLHGorVM(reply))
        {
            CSTA_FAIL(CSTA_LVL_FLOW, "CstaCheckDeflectDestination: Precedence call and destination OND is VM or MLHG. "
                                     "Reject Deflect request");
            return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
        }
        if (routedToAgent())
        {
            if (svcUtility::CheckForMLHGPilot(translatedDn().c_str()))
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDeflectDestination: Destination DN is a pilot from a distributed "
                                            "Call. Reject Deflect request");
                return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
            }
            if (svcUtility::isFwdToPartyMarvox(reply))
            {
                CSTA_FAIL(CSTA_LVL_FLOW,
                          "CstaCheckDeflectDestination: Destination DN is VM for agent OND. Reject Deflect request");
                return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseRestricted);
            }
        }
        if (same(translatedDn(), dest))
        {
            // The OND leads back to the one-number service number.
            if (side->m_currentState == CSTA_B_OFFERED)
            {
                CSTA_TRACE(CSTA_LVL_DETAIL, "CstaCheckDeflectDestination: Deflect ONS|ONS in Offered. Setting "
                                            "result/cause to convert to AcceptCall");
                return refuse(result, cause, CSTA_RESULT_INVALID_DEVICE_IDENTIFIER, kCauseConvertToAccept);
            }
            validated = true;
        }
        CstaSetDeviceInfo(CSTA_NEW_DESTINATION, remote.m_pair.m_ons, nullptr, nullptr);
    }

    if (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
        return accept(result, cause, CSTA_CAUSE_NORMAL);
    if (!validated)
    {
        std::string text;
        if (newDestination.m_number.m_numInfo.m_outOfArea == 1)
            text = !newDestination.m_sipUri.isNull() ? std::string(newDestination.m_sipUri.getUri())
                                                      : std::string(side->m_device[CSTA_NEW_DESTINATION].getDnUri(false));
        else
            text = translatedDn();
        if (!CstaValidateNewDestination(text.c_str()))
            return refuse(result, cause, CSTA_RESULT_INVALID_DEVICE_IDENTIFIER, kCauseSameDevice);
    }
    if (side->m_currentState == CSTA_B_OFFERED && g_pCstaSvcCommonCtx)
    {
        uint16_t& count = g_pCstaSvcCommonCtx->m_forwardCount;
        if (count >= CSTA_MAX_OFFERED_DEFLECTS)
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaCheckDeflectDestination: Deflect Call request rejected due to number of "
                                      "forwards in Offered state being exceeded.");
            return refuse(result, cause, CSTA_RESULT_REJECTED, kCauseSameDevice);
        }
        ++count;
    }
    return accept(result, cause, CSTA_CAUSE_NORMAL);
}

bool CstaValidateNewDestination(const char* destination)
{
    const sCstaaPcSpecificData* side = g_pCstaSvcCtx;
    if (!side || !destination)
        return false;
    if (side->m_flags2 & CSTA2_YRVO_STATIC_ROUTING)
        return true;
    const std::string_view dest(destination);
    const sCstaDeviceInfo& a = side->m_device[CSTA_A_PARTY];
    const sCstaDeviceInfo& b = side->m_device[CSTA_B_PARTY];
    const bool transferring = (side->m_flags & (CSTA_BLIND_TRANSFER_IN_PROGRESS | CSTA_RING_TRANSFER_IN_PROGRESS)) != 0 ||
                              (side->m_flags2 & CSTA2_SEAMLESS_HANDOVER) != 0;
    if (!transferring)
    {
        if (a.OND.isNull() && same(dest, a.getDnUri(false)))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaValidateNewDestination: Deflect Call request rejected because newDestination "
                                      "is the same as the calling party");
            return false;
        }
        if (!a.OND.isNull() && same(dest, ondText(a.OND)))
        {
            CSTA_FAIL(CSTA_LVL_ERROR, "CstaValidateNewDestination: Deflect Call request rejected because newDestination "
                                      "is the same as the calling party OND");
            return false;
        }
    }
    if (same(dest, b.getDnUri(false)))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaValidateNewDestination: Deflect Call request rejected because newDestination is "
                                  "the same as the called party");
        return false;
    }
    if (!b.OND.isNull() && same(dest, ondText(b.OND)))
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaValidateNewDestination: Deflect Call request rejected because newDestination is "
                                  "the same as the called party OND");
        return false;
    }
    return true;
}
