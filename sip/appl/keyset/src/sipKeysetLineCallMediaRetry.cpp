// A device refuses the offer of a keyset line call's INVITE for its media
// (415, 488 and the other 4xx the base classes as media refusals): the
// keyset call sends the INVITE again on that device's dialog with a reduced
// offer, without a location body, instead of the basic call's resend.
#include "sipKeysetLineCall.h"
#include "sipKeysetLineCallSupport.h"

#include "RmReservation.h"
#include "cSdpNegotiator.h"
#include "sipCmnControl.h"
#include "sipContextInfo.h"
#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipMsg.h"
#include "sipSdp.h"
#include "sipTrace.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The body buffer's first size, and the most SDP text taken from an offer.
constexpr std::size_t kRetryBodyStart = 5000;
constexpr std::size_t kRetrySdpMax = 20480;

// The offer's text: the buffer starts at 5000 bytes and doubles while the
// text does not fit; when doubling is not enough it becomes the text's
// length plus 11. At most kRetrySdpMax bytes are taken.
std::string offerText(const cSdpNegotiator& offer)
{
    const std::size_t raw = offer.getRawSdpSize();
    std::size_t size = kRetryBodyStart;
    while (size <= raw && size < kRetrySdpMax)
        size *= 2;
    if (size <= raw)
        size = raw + 11;
    auto text = std::make_unique<char[]>(size);
    text[0] = '\0';
    offer.getSDP(text.get(), size);
    std::string out(text.get(), ::strnlen(text.get(), size));
    if (out.size() > kRetrySdpMax)
        out.resize(kRetrySdpMax);
    return out;
}
} // namespace

int cSipKeysetLineCall::postProcessInvite4xxMediaResponse(cSipEvent& event)
{
    cSipContext* ctx = getCallContext();
    cSipDialogBase* dialog = getDialogFromEvent(event);
    if (ctx == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pCtx is NULL!");
        return 1;
    }
    if (dialog == nullptr)
    {
        SIP_TRACE(SIP_TRC_ERROR, "pD is NULL!");
        return 1;
    }
    // The new INVITE goes without the location body.
    ctx->m_pidfLoBody = 0;

    cMidDialogSendMsgData data;
    data.m_methodOrCode = "INVITE";
    data.m_host = dialog->getRemoteTargetHost();
    const int32_t port = dialog->getRemoteTargetPort();
    if (port > 0)
        data.m_port = static_cast<uint16_t>(port);
    data.m_transport = dialog->m_transportType;

    // The offer: the bandwidth reservation's SDP, else the context's, else
    // the set-up's (whose extra headers then go along).
    const cSdpNegotiator* chosen = nullptr;
    bool fromSetup = false;
    uRmId rmId{};
    eRmResponseCode rmCode = eRmResponseSuccess;
    cSdpNegotiator* rmSdp = nullptr;
    const char* domain = dialog->m_locationDomain[0] != '\0' ? dialog->m_locationDomain : nullptr;
    const std::string remoteHost = dialog->getRemoteTargetHost();
    if (ctx->isCacReservationAllowed(remoteHost.c_str(), domain, rmId, rmCode, &rmSdp) && rmSdp != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Use IRM modified sdp");
        chosen = rmSdp;
    }
    else if (ctx->getSdpMsg() != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Use context sdp");
        chosen = &ctx->getSdpMsg()->m_uceSideSdp;
    }
    else if (m_setupData != nullptr && m_setupData->sdp != nullptr)
    {
        SIP_TRACE(SIP_TRC_INFO, "Use setup sdp");
        chosen = m_setupData->sdp.get();
        fromSetup = true;
    }
    else
    {
        SIP_TRACE(SIP_TRC_ERROR, "Unable to get sdp fr setupMsg or ctx. Fail reINVITE");
        return 1;
    }
    if (!chosen->isSdpPresent())
        return 1;
    // The reduced offer is a copy: the stored offer stays as it was.
    auto offer = std::make_unique<cSdpNegotiator>();
    offer->clear();
    offer->setObject(*chosen);
    // The set-up's lines for every device and this device's own.
    std::string extra;
    if (fromSetup)
    {
        extra = m_setupData->extraHeaders;
        if (const auto own = m_setupData->deviceHeaders.find(dialog->getKey());
            own != m_setupData->deviceHeaders.end())
            extra += own->second;
    }

    if (ctx->m_bits.m_offerAnswerState != kOfferRcvdAnswerPending)
    {
        SIP_TRACE(SIP_TRC_DETAIL, "clear mLineIndices");
        dialog->clearMLineIndices();
        dialog->m_beSrtpIwSdpText[0] = '\0';
        bool modified = false;
        if (offer->getSdpSecurityType() == SDP_SECURITY_MIXED)
        {
            // Best-effort SRTP: the device gets plain RTP; the call type's
            // security part goes when nothing secure is left.
            dialog->setSRTPSupport(false);
            dialog->setSRTPSDESSupport(false);
            handleBestEffortSRTPRequest(offer.get(), extra, modified, dialog, true);
        }
        if (offer->isAnatPresent())
        {
            dialog->setANATSupport(false);
            handleANATRequest(offer.get(), modified, ctx, dialog);
        }
        if (dialog->getDisableSrtp() && offer->getSdpSecurityType() == SDP_SECURITY_MIXED)
            handleBestEffortSRTPRequest(offer.get(), extra, modified, dialog, true);
        if (dialog->getDisableSrtp() && offer->isSingleLineSDP() && offer->isSDESPresent() &&
            offer->sdpDisableSDESCryptoMedia() == 0)
            modified = true;
        if (modified && dialog->keepModifiedOffer(*offer))
            SIP_TRACE(SIP_TRC_INFO, "Save Modified SDP");
    }

    const std::string body = offerText(*offer);
    // The common lines leave out what the set-up's own lines already carry
    // (a Max-Forwards among them is the one the request takes).
    cSipHeaderBitMap written;
    if (fromSetup)
        written.parse_headers(extra.c_str());
    std::string headers;
    buildCommonRequestHeaders(headers, ctx, dialog, "INVITE", &written, nullptr);
    headers += "Content-Type: application/sdp\r\n";
    headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (fromSetup)
        headers += extra;
    data.m_headers = headers;
    data.setBody(body.c_str(), body.size());

    // A device that refused the first INVITE of the call has no dialog
    // yet: the new INVITE goes without the refusal's To tag (a request
    // carrying it would be answered 481), as after a 422.
    if (dialog->getDialogState() < DIALOG_CONFIRMED)
        dialog->setRemoteTag("");
    uint32_t traceId = 0;
    bool traced = false;
    getTraceValues(traceId, traced);
    data.m_traceId = static_cast<int32_t>(traceId);
    data.m_traceIdSet = traceId != 0;
    data.m_detailedTrace = traced;
    generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, this);
    return 0;
}
