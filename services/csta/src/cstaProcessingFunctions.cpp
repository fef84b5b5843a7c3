// Translation of deflect destinations and the call-restriction check of a
// destination, shared by deflects, transfers and handovers; what the service
// writes about a one-number device.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CstaClearConnection.h"
#include "CstaDeflect.h"
#include "CstaFqn.h"
#include "CstaOnsTable.h"
#include "CstaPcData.h"
#include "CstaProcessing.h"
#include "CstaQuery.h"
#include "CstaStates.h"
#include "CstaTrace.h"
#include "RssSubscriber.h"
#include "SdalSvcData.h"
#include "SsalOneNumberSvc.h"
#include "SvcContextIds.h"
#include "SvcReachRules.h"
#include "UceAddress.h"
#include "UceDisplay.h"
#include "UceGlobals.h"
#include "UceRelease.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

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

bool CstaUpdateOndPortIPinSSAL(const char* ond, cMsgHostAddressPort address)
{
    SSAL::sOneNumberSvc entry;
    if (ond)
        std::strncpy(entry.m_ond, ond, sizeof entry.m_ond - 1);
    if (SSAL::SsalOneNumberSvcModifier::readOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateOndPortIPinSSAL: Failed: This OND is not in SSAL");
        return false;
    }
    if (entry.m_ondAddressSet && entry.m_ondHost[0] != '\0')
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "CstaUpdateOndPortIPinSSAL: OND Port IP already exists in SSAL Port %u",
                   static_cast<unsigned>(entry.m_ondPort));
        return true;
    }
    entry.m_ondAddressSet = 1;
    entry.m_ondHostKind = address.m_host.m_kind;
    std::memset(entry.m_ondHost, 0, sizeof entry.m_ondHost);
    const std::string_view host = address.m_host.getHostAddressText();
    std::memcpy(entry.m_ondHost, host.data(), std::min(host.size(), sizeof entry.m_ondHost - 1));
    entry.m_ondPort = address.m_port;
    if (SSAL::SsalOneNumberSvcModifier::writeOneNumberSvcEntry(entry) != SSAL::SSAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaUpdateOndPortIPinSSAL: Failed to add OND Port IP to SSAL");
        return false;
    }
    return true;
}

bool CstaAssignONDCItoOND(const char* ond)
{
    RSS::SubscriberSvc subscriber;
    const size_t length = ond ? std::strlen(ond) : 0;
    if (length == 0 || length >= sizeof subscriber.m_SubscriberID)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: Failed to assign ONDCI to external OND %s", ond ? ond : "");
        return false;
    }
    std::memcpy(subscriber.m_SubscriberID, ond, length);
    if (RSS::SubSvcTblModifier::readSubSvcEntry(subscriber) != RSS::RSS_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: Failed to assign ONDCI to external OND %s", ond);
        return false;
    }
    if (SDAL::SdalSvcDataModifier::isServiceAssignedToDn(ond, CSTA_SVC_ONDCI, 0))
        return true;
    // Placed after the services the number already has.
    SDAL::ServicesAssigned assigned;
    std::strncpy(assigned.m_key, ond, sizeof assigned.m_key - 1);
    const int position = SDAL::SdalSvcDataModifier::readServicesAssignedToDn(assigned) == SDAL::SDAL_OK ? assigned.m_count : 0;
    if (length >= SDAL::SDAL_KEY_SIZE || SDAL::sdalSeedServiceAssigned(ond, 0, position, CSTA_SVC_ONDCI) != SDAL::SDAL_OK)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "CstaAssignONDCIToOND: Failed to assign ONDCI to %s", ond);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Catch-all, established-release and answer-time-out handlers.

namespace
{
constexpr int32_t kReasonNoAnswer = 18;  // internal release reason of the answer timer
constexpr int32_t kCauseNoAnswer = 19;   // Q.850: no answer from user (user alerted)

// The RELEASE of the event: the current message when it is one, else the
// call's buffered RELEASE.
const cUceRelease* releaseOfEvent(const char* handler)
{
    if (UceCurrentMsg && UceCurrentMsg->m_messageId == UCE_MSGTYPE_RELEASE)
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Handling current release message", handler);
        return reinterpret_cast<const cUceRelease*>(UceCurrentMsg);
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Handling buffered release message", handler);
    cUceRelease* buffered = nullptr;
    if (UceRWcontext && UceRWcontext->getBufferedReleaseMsg(buffered) == 0)
        return buffered;
    return nullptr;
}

int establishedReleaseA(const char* handler, const char* transition)
{
    const cUceRelease* release = releaseOfEvent(handler);
    if (!release || release->m_messageId != UCE_MSGTYPE_RELEASE || !g_pCstaSvcCtx)
    {
        CSTA_FAIL(CSTA_LVL_ERROR, "%s: Error in current message", handler);
        return CSTA_NO_STATE_CHANGE;
    }
    sCommonContextId aLeg{};
    const bool haveLeg = UceRWcontext && UceRWcontext->getLegContextID(0, aLeg) == 0;
    const bool fromALeg = haveLeg && svcUtility::isSameContext(aLeg, release->m_sourceContext);
    const sCstaaPcSpecificData& side = *g_pCstaSvcCtx;
    if (fromALeg || !(side.m_flags2 & CSTA2_SEAMLESS_HANDOVER) || (side.m_flags & CSTA_SECOND_CALL))
    {
        CSTA_TRACE(CSTA_LVL_DETAIL, "%s: %s", handler, transition);
        return CSTA_RELEASING;
    }
    CSTA_TRACE(CSTA_LVL_DETAIL, "%s: Seamless Handover in 1st ctx", handler);
    return CSTA_NO_STATE_CHANGE;
}
}  // namespace

int CstaHandleUnexpected(void* /*event*/, void* /*distributor*/)
{
    return CSTA_NO_STATE_CHANGE;
}

int CstaAEstablishedReleaseA(void* /*event*/, void* /*distributor*/)
{
    return establishedReleaseA("CstaAEstablishedReleaseA", "Transition to Releasing state");
}

int CstaBEstablishedReleaseA(void* /*event*/, void* /*distributor*/)
{
    return establishedReleaseA("CstaBEstablishedReleaseA", "Transitioning to Releasing state");
}

int CstaBEstablishedReleaseB(void* /*event*/, void* /*distributor*/)
{
    CSTA_TRACE(CSTA_LVL_DETAIL, "CstaBEstablishedReleaseB: Transitioning to Releasing state");
    return CSTA_RELEASING;
}

int CstaAHandleAnswerTimeout(void* /*event*/, void* distributor)
{
    CSTA_FAIL(CSTA_LVL_FLOW, "CstaAHandleAnswerTimeout: Raising ReleaseReqS on AS.");
    cUceRelease release;
    release.m_smType = UCE_NO_SM;
    release.m_internalReleaseReason = kReasonNoAnswer;
    release.m_causeValue = kCauseNoAnswer;
    release.m_existingMsgParameters |= UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    // A release that cannot be raised leaves the call ringing: the side
    // stays delivered rather than waiting in Releasing for nothing.
    if (!CstaRaiseReleaseOnAssociator(release, distributor, "CstaAHandleAnswerTimeout"))
        return CSTA_NO_STATE_CHANGE;
    return CSTA_RELEASING;
}
