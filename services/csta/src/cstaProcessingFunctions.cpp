// Translation of deflect destinations and the call-restriction check of a
// destination, shared by deflects, transfers and handovers.
#include <cstring>
#include <string>

#include "CstaDeflect.h"
#include "CstaFqn.h"
#include "CstaPcData.h"
#include "CstaQuery.h"
#include "CstaTrace.h"
#include "SvcReachRules.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "XlaTranslate.h"

namespace
{
constexpr const char* kSrc = "cstaProcessingFunctions";
constexpr int32_t kNotRegistered = 21;  // translation return code: a subscriber not registered
}  // namespace

bool CstaTranslateDeflectDest(sUceGenericAddressElement& address, sUceDisplayInfo& display, bool& unregistered,
                              XLA::XlaTransReplyMsg& reply)
{
    char text[129] = {};
    address.get(text, sizeof text);
    const int rc = CstaTranslateDNForFQN(address, reply, display, false, CSTA_LAST_DEVICE);
    const bool onsOnd = g_pCstaSvcCtx && g_pCstaSvcCtx->m_remoteAddr.isOnsOnd;
    const std::string translated(display.m_number.m_numInfo.m_number.getDn());
    if (rc == 0 && (reply.m_returnCode == 0 || (reply.m_returnCode == kNotRegistered && !onsOnd)))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDeflectDest: DestDN=%s translatedDn=%s.", text, translated.c_str());
        if (reply.m_returnCode == kNotRegistered)
        {
            unregistered = true;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDeflectDest: This is an unregistered ONS");
        }
        return true;
    }
    if (rc == 0 && reply.m_returnCode == kNotRegistered && g_pCstaSvcCtx)
    {
        cMsgPubDn bParty{};
        bParty.setDn(g_pCstaSvcCtx->m_device[CSTA_B_PARTY].deviceID.getDn());
        if (IsONSIOActive(bParty) && (IsCstaMonitored(bParty) || IsOnsAssociatedWithYrvoDn(bParty)))
        {
            unregistered = true;
            CSTA_TRACE(CSTA_LVL_DETAIL, "CstaTranslateDeflectDest: Unregistered OND translated=%s, XLAreturnCode=%d.",
                       translated.c_str(), reply.m_returnCode);
            return true;
        }
    }
    CSTA_FAIL(CSTA_LVL_ERROR, "CstaTranslateDeflectDest: deflectDest=%s, XLAreturnCode=%d, XLAMsgHandlingCompleteInd=%d.",
              text, reply.m_returnCode, rc);
    return false;
}

bool CstaIsDestinationRestricted(const char* homeDn, const XLA::XlaTransReplyMsg* reply, const char* destination)
{
    CSTA_FAIL(CSTA_LVL_DETAIL, "CstaIsDestinationRestricted, Entered");
    if (homeDn == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIsDestinationRestricted, Null homeDn");
        return false;
    }
    if (reply == nullptr)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaIsDestinationRestricted, Null routingReplyMsg");
        return false;
    }
    sCallRestrictionData query;
    query.init();
    query.m_checkDestination = 1;
    if (destination)
        std::strncpy(query.m_destination, destination, sizeof query.m_destination - 1);
    query.m_callInfo = reply->m_callInfo;
    cMsgSubDn home{};
    home.setDn(homeDn);
    return svcUtility::isCallRestricted(home, query, true);
}
