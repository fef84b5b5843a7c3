// SDP holdings of the call context beyond the records themselves: the
// offer/answer state, the UPDATE support of both sides and the per-request
// data taken from every SIP message of the call.
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipBaseCallpAppl.h"
#include "sipCmnControl.h"
#include "sipCmnVytComSepList.h"
#include "sipContextInfo.h"
#include "sipEncodeDecode.h"
#include "sipEpInfo.h"
#include "sipSdp.h"
#include "sipTrace.h"
#include "sipViaParts.h"

#include <cstdio>
#include <string>

#include <strings.h>

namespace
{
// Values of m_offerAnswerState, written by the five setters below. A setter overwrites whatever
// state was there without checking it, so the order of the offer/answer steps is up to the caller.
enum : uint32_t
{
    kOaNotExchanged = 0,
    kOaSentPending = 1,
    kOaRcvdPending = 2,
    kOaExchanged = 3,
};

const char* trueFalse(bool on) { return on ? "true" : "false"; }
} // namespace

#define CTX_TRACE(level, fmt, ...) SIP_CALL_TRACE((level), isCallTraced(), m_traceId, fmt, ##__VA_ARGS__)

// Writes the state and the offer-expected bit together, so an expectation left by setOfferExpected
// is cleared by the next change to another state.
void cSipContext::markOfferAnswer(uint32_t state, bool offerExpected, const char* trace)
{
    m_bits.m_offerAnswerState = state;
    m_bits.m_offerExpected = offerExpected ? 1 : 0;
    CTX_TRACE(SIP_TRC_DETAIL, "%s", trace);
}

void cSipContext::setOfferSentAnswerPending()
{
    markOfferAnswer(kOaSentPending, false, "setOfferSentAnswerPending to TRUE");
}
void cSipContext::setOfferRcvdAnswerPending()
{
    markOfferAnswer(kOaRcvdPending, false, "setOfferRcvdAnswerPending(TRUE)");
}
// Shares state 2 with setOfferRcvdAnswerPending; m_offerExpected alone tells them apart, 1 here
// and 0 there, so a reader that must distinguish them needs both fields.
void cSipContext::setOfferExpected() { markOfferAnswer(kOaRcvdPending, true, "setOfferExpected(TRUE)"); }
void cSipContext::setOfferAnswerExchanged() { markOfferAnswer(kOaExchanged, false, "setOfferAnswerExchanged(TRUE)"); }
void cSipContext::setOfferAnswerNotExchanged()
{
    markOfferAnswer(kOaNotExchanged, false, "setOfferAnswerNotExchanged(TRUE)");
}

void cSipContext::setSdpState(bool on)
{
    m_bits.m_sdpState = on ? 1 : 0;
    CTX_TRACE(SIP_TRC_DETAIL, "setSdpState to: %d", on ? 1 : 0);
}

void cSipContext::setDelayedMediaStream(bool on)
{
    m_bits.m_delayedMediaStream = on ? 1 : 0;
    CTX_TRACE(SIP_TRC_DETAIL, "SetDelayedMediaStream to: %d", on ? 1 : 0);
}

void cSipContext::sipDeleteUceSideSdp()
{
    cSdp* record = sdpRecordMade();
    CTX_TRACE(SIP_TRC_INFO, "INFO: Deleting Uce Side Sdp in Context");
    if (record != nullptr)
        record->m_uceSideSdp.clear();
}

void cSipContext::setUpdateAllowedThisSide(bool on)
{
    // With UPDATE support switched off this returns before the write, so even a false leaves the
    // stored value as it was. setUpdateAllowedOtherSide stores a 0 in that case.
    if (!sipCmnControl.m_sipUpdateSupported)
        return;
    m_updateSupported.updateAllowedThisSide = on ? 1 : 0;
    CTX_TRACE(SIP_TRC_INFO, "setUpdateAllowedThisSide to %s", on ? "TRUE" : "FALSE");
}

void cSipContext::setUpdateAllowedOtherSide(bool on)
{
    const bool value = on && sipCmnControl.m_sipUpdateSupported;
    m_updateSupported.updateAllowedOtherSide = value ? 1 : 0;
    CTX_TRACE(SIP_TRC_DETAIL, "INFO: setUpdateAllowedOtherSide = [%s]", trueFalse(value));
}

// The flags are raised here but not cleared: a later message without UPDATE in its Allow header
// keeps what an earlier one granted.
void cSipContext::setUpdateAllowedDisplay(cSip* msg)
{
    if (msg == nullptr)
        return;
    if (msg->allowExists() && msg->isAllowed(SIP_TOKEN_UPDATE))
        m_updateSupported.allowedNameAndNumber = 1;
    cSipParserInfo* pi = msg->getParserInfo();
    // Security is looked at once name and number are allowed, by this message or an earlier one.
    // The header must be present, parsed with result 0 and marked secure.
    if (m_updateSupported.allowedNameAndNumber != 0 && pi != nullptr)
    {
        if (pi->xBrandelCallType.parsed == 0)
            msg->parseXbrandelCallType();
        if (pi->xBrandelCallType.present != 0 && pi->xBrandelCallType.result == 0 &&
            pi->xBrandelCallType.object.stSecure != 0)
            m_updateSupported.allowedSecurity = 1;
    }
    CTX_TRACE(SIP_TRC_DETAIL, "INFO: setUpdateAllowedDisplay - allowedNameAndNumber [%s], allowedSecurity [%s]",
              trueFalse(m_updateSupported.allowedNameAndNumber != 0), trueFalse(m_updateSupported.allowedSecurity != 0));
}

// The result reads the other way round: true means no endpoint record was found, false means the
// record was changed and its sync started.
bool cSipContext::updateSessionSessionTimerInfo(bool supported)
{
    std::string key;
    cUagateEndPointInfo* rec = findEndPoint(key);
    if (rec == nullptr)
        return true;
    rec->setSessionTimerSupported(supported);
    rec->m_syncOperation = eOpSendEpInfoData;
    rec->setUpEndpointSync();
    return false;
}

void cSipContext::sipUpdateNewInfo(cSip* msg, const cSdpNegotiator* sdp, int32_t msgId, bool takeSdp)
{
    if (msg == nullptr || msg->getParserInfo() == nullptr)
        return;
    cSipParserInfo* pi = msg->getParserInfo();
    msg->parseMaxforwards();
    if (pi->maxForwards.present)
        m_maxForwards = static_cast<uint8_t>(pi->maxForwards.value);
    msg->parseVia();
    const sipp_via* top = sipparts::via(*msg, 0);
    // An UPDATE leaves the stored branch alone, so the one taken from an earlier message of the
    // call stays available.
    if (msgId != SIP_MSG_UPDATE)
    {
        const std::string_view branch = top != nullptr ? sipparts::view(top->branch) : std::string_view("", 0);
        sipCopyView(m_topViaBranch, static_cast<int>(sizeof m_topViaBranch), branch);
    }
    if (sdp != nullptr && sdp->isSdpPresent() && m_bits.m_sdpState != 0 && takeSdp)
    {
        // A tag the request came with: one the dialog layer gave a request
        // that opened its dialog does not make it a re-INVITE.
        const bool withToTag = !msg->getReceivedToTag().empty();
        const bool reInvite = withToTag && msg->isRequestMethod(SIP_TOKEN_INVITE, "INVITE");
        // The backup has to run before sipUpdateNetworkSideSdp takes over the SDP of the
        // re-INVITE.
        if (reInvite)
            sipUpdateSdpBackup(true);
        sipUpdateNetworkSideSdp(sdp);
        cSipBaseCallpAppl* appl = getSipAppl();
        // The cached copy is renewed by a request with a received To tag, or on the client side up
        // to eCompleted, and not while a dummy-SDP re-INVITE is marked.
        if (appl != nullptr && appl->getXlaEpAttrDoNotSendInviteWithoutSDP() &&
            (withToTag || (m_uaType == UA_CLIENT && m_state <= eCompleted)) && m_bits.m_dummySdpReinvite == 0)
            sipUpdateCachedSdp(sdp);
    }
    // These range tests depend on the numeric order of the message ids: an id added inside a range
    // also changes the peer port. Other messages keep the stored port.
    if ((msgId >= SIP_MSG_INVITE && msgId <= SIP_MSG_REGISTER) || (msgId >= SIP_MSG_INFO && msgId <= SIP_MSG_MESSAGE))
    {
        if (top == nullptr)
            m_peerPort = 5060;
        else if (top->host.port != 0)
            m_peerPort = static_cast<uint16_t>(top->host.port);
        else
            m_peerPort = sipparts::text(top->transport) == "TLS" ? 5061 : 5060;
    }
}
