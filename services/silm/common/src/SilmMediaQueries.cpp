// Queries of the call's security, media-server circuits and collected
// digits, and of the business group's supervisor limit.
#include "SilmQueries.h"

#include <cstring>
#include <memory>
#include <string>

#include "SilmCallData.h"
#include "SilmSettings.h"
#include "SilmSupervisorContext.h"
#include "SilmTrace.h"
#include "SvcCallState.h"
#include "SvcSccAddRequests.h"
#include "SvcServicesContext.h"
#include "UceGlobals.h"
#include "UceMsgParam.h"
#include "UceSetup.h"
#include "XlaTranslate.h"
#include "cUceRWCallContext.h"

namespace silmService
{
namespace
{
// The message's parameter word 2 holds the secure-RTP mark.
bool secureRtpMarked(const void* msg, size_t length)
{
    constexpr size_t kWord2 = 88;
    uint64_t word = 0;
    if (msg == nullptr || length < kWord2 + sizeof word) return false;
    std::memcpy(&word, static_cast<const uint8_t*>(msg) + kWord2, sizeof word);
    if ((word & UCE_MSGPARAM_EXT2_SECURE_RTP_CALL) == 0) return false;
    SilmTraceInfo("EXT2_SECURE_RTP_CALL is set in message parameters");
    return true;
}

// The call's media-server circuit, when the call has one of that kind.
bool circuitOfType(int32_t type, bool needActive)
{
    if (UceRWcontext == nullptr) return false;
    if (needActive && !UceRWcontext->isMediaServerActive()) return false;
    cSvcMsContext* ms = nullptr;
    if (UceRWcontext->getMediaServerContext(ms) == 0 || ms == nullptr) {
        if (!needActive) SilmTraceError("Unable to get the MS context");
        return false;
    }
    return ms->m_circuitType == type;
}
}  // namespace

bool SilmIsSecureRtpCallinUceSetup()
{
    SilmTraceInfo("Entering SilmIsSecureRtpCallinSetup");
    cUceSetup* setup = nullptr;
    if (!SilmGetBufferedSetupMsg(setup)) {
        SilmTraceError("Could not get buffered setup message");
        return false;
    }
    return secureRtpMarked(setup, sizeof(cUceSetup));
}

bool SilmIsSecureRtpCallinMediaInfo()
{
    SilmTraceInfo("Entering SilmIsSecureRtpCallinMediaInfo");
    if (UceCurrentMsg == nullptr || UceCurrentMsglen < sizeof(cUceBaseMsg) ||
        UceCurrentMsg->m_messageId != UCE_MSGTYPE_MEDIAINFO) {
        SilmTraceError("Current Message is not media info");
        return false;
    }
    return secureRtpMarked(UceCurrentMsg, UceCurrentMsglen);
}

bool SilmIsSecureSdp(int side, bool fromMediaServer)
{
    // A leg record that cannot be had counts as not secure, and is traced so.
    bool secure = false;
    if (UceRWcontext != nullptr && fromMediaServer) {
        cSvcMsContext* ms = nullptr;
        if (UceRWcontext->getMediaServerContext(ms) != 0 && ms != nullptr) {
            auto leg = std::make_unique<sMsGatewayInfo>();
            secure = ms->getLegInfo(*leg, side) == cSvcMsContext::kLegOk && leg->m_sdpNegotiator.isSecureCall();
        }
    } else if (UceRWcontext != nullptr) {
        auto leg = std::make_unique<sLocalContextInfo::sGatewayInfo>();
        secure = UceRWcontext->getLegGwInfo(side, *leg) == 0 && leg->sdp.isSecureCall();
    }
    SilmTraceInfo("SDP in %s context for %s side is %s", fromMediaServer ? "MS" : "UCE RW", side == 0 ? "A" : "B",
                  secure ? "SECURE" : "NOT SECURE");
    return secure;
}

bool SilmIsSupervisorSecureConnection()
{
    if (m_gpSilmSupervisorContext == nullptr) {
        SilmTraceError("m_gpSilmSupervisorContext is NULL");
        return false;
    }
    const sSilmSupervisorCommon& sup = m_gpSilmSupervisorContext->sup();
    const bool ownSecure = sup.m_supervisorHasSecurePdu && sup.m_supervisorHasSecureSdp;
    const std::string supervisor = SilmSupervisorCtxGetSupervisorDn();
    bool secure = false;
    if (SilmSettings::SilmSupervisorAffectsSecurity(supervisor.c_str()) && sup.m_agentInfo.m_contactId != 0) {
        secure = sup.m_agentInfo.m_callSecure;
    } else {
        secure = ownSecure;
        if (secure) SilmTraceInfo("Supervisor with secure rtp and sdp");
    }
    SilmTraceInfo("SilmIsSupervisorSecureConnection returns %d", secure ? 1 : 0);
    return secure;
}

bool SilmIsAnnCircuitActive()
{
    const bool on = circuitOfType(cSvcMsContext::kCircuitAnnouncement, true);
    if (on) SilmTraceInfo("Ann circuit is active.");
    return on;
}

bool SilmIsConfCircuitActive()
{
    const bool on = circuitOfType(cSvcMsContext::kCircuitConference, true);
    if (on) SilmTraceInfo("Conf circuit is active.");
    return on;
}

bool SilmIsSurveillanceCircuitActive()
{
    return circuitOfType(cSvcMsContext::kCircuitSurveillance, false);
}

bool SilmIsCollectedDigitsValid(const char* digits)
{
    if (digits == nullptr || digits[0] == '\0' || UceRWcontext == nullptr) return false;
    XLA::XlaOrigInfo orig{};
    if (const XLA::XlaOrigInfo* last = UceRWcontext->getLastOrigInfo()) orig = *last;
    auto reply = std::make_unique<XLA::XlaTransReplyMsg>();
    XLA::XlaTransResult result;
    reply->m_returnCode = XLA::XLA_RC_FAILURE;
    return xlaUtility::translateAddress(orig, digits, *reply, result) == 0 && reply->m_returnCode == XLA::XLA_RC_SUCCESS;
}

bool SilmMaxSupervisorsReached(int32_t count)
{
    cServicesContext* services = nullptr;
    if (UceRWcontext == nullptr || UceRWcontext->getServicesContext(services) != 0 || services == nullptr) return true;
    sBgPcData bg;
    services->getBgPcData(bg);
    if (bg.m_callingBgId <= 0) return true;
    int32_t maxSupervisors = 0;
    if (!SilmServiceDataReader().readBgMaxSupervisors(bg.m_callingBgId, maxSupervisors)) return true;
    SilmTraceInfo("SILM Max Supervisor limit (%d) ", maxSupervisors);
    return maxSupervisors <= count;
}

bool SilmIsMediaRenegotiationHappening()
{
    return svcUtility::activeMediaRenegotiation();
}

bool SilmIsFeatureActivationInProgress()
{
    return SilmIsHandoverCall();
}

bool SilmIsSccAddReqInProgress(int side)
{
    return svcUtility::isSccAddReqInProgress(side);
}
}  // namespace silmService
