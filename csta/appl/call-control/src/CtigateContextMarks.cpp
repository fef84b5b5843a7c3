// Owed acknowledgements of two-call services and the marks on the other
// parties' contexts.
#include "CtigateContextMarks.h"

#include "CstaCallContext.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateCallElements.h"
#include "CtigateEvent.h"
#include "CtigateEventServices.h"
#include "CtigateOutgoing.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Gives the binary reported call id the text form that the store's lookups take and that
// applications receive as callID.
std::string rcidText(const cCstaCallContext& c)
{
    char text[33];
    cCstaCallContext::reportedCallIdBinToString(c.m_reportedCallId, text);
    return text;
}

// Works on a copy, so the caller's writer keeps its display setting.
DeviceInSFRFormatWriter noDisplay(const DeviceInSFRFormatWriter& w)
{
    DeviceInSFRFormatWriter copy = w;
    copy.SetDisplay(false);
    return copy;
}

void cancelEngineTimer(const char* ctxId)
{
    VytTmTimerId timer{};
    const VytTmTimerId none{};
    // An all-zero timer id means that no timer is running, so there is nothing to cancel.
    if (cCstaCallContext::getTimerId(ctxId, timer) != 0 || std::memcmp(&timer, &none, sizeof timer) == 0)
        return;
    CstaCancelKeyedTimer(timer);
    cCstaCallContext::putTimerId(ctxId, nullptr);
}

// Sets bits in the second flag word, which the last argument selects; the CCFLAG2 values must go
// through here and not through the two-argument form used for first-word flags.
void markSecond(const char* ctxId, int32_t bits)
{
    int32_t b = bits;
    cCstaCallContext::setCstaFlagAsync(ctxId, b, true);
}
} // namespace

// Sends the answer still owed to the application of device a. The context with the pending mark
// supplies the request type, which picks the response, and the invoke id and handle that address
// it. Without such a context nothing happens, so a caller need not know whether an answer is due.
void CheckForSendAck(const DeviceInSFRFormatWriter& a, const DeviceInSFRFormatWriter& b, cCtigateEvent*,
                     const char* callId)
{
    cCstaCallContext ctx;
    if (cCstaCallContext::getCstaContextWithFlag(a.Dn().c_str(), CCFLAG_SEND_ACK_PENDING, ctx) != 0)
        return;
    // Stopped before the response is chosen, so the timer ends even for a request type that gets
    // no response here.
    cancelEngineTimer(ctx.m_cstaCtxId);
    std::unique_ptr<cElementBase> response;
    switch (ctx.m_cstaRequestType)
    {
    case EvCstaConferenceRequest:
    {
        cConferenceCallResponse r;
        // A conference answer names device a, without display; the transfer answers below name
        // device b as its writer stands.
        r.element()->SetData("conferenceCall/deviceID", noDisplay(a).Text());
        r.element()->SetData("conferenceCall/callID", callId != nullptr ? callId : "");
        response = r.release();
        break;
    }
    case EvCstaSingleStepTransferRequest:
    case EvCstaTransferRequest:
    {
        cCtigateElement r(ctx.m_cstaRequestType == EvCstaTransferRequest ? "TransferCallResponse"
                                                                         : "SingleStepTransferCallResponse");
        if (r.element() != nullptr)
        {
            r.element()->SetData("transferredCall/deviceID", b.Text());
            r.element()->SetData("transferredCall/callID", callId != nullptr ? callId : "");
        }
        response = r.release();
        break;
    }
    // Another request type leaves the response null: nothing is sent and the service request
    // stays, but the pending mark is still removed at the end.
    default:
        break;
    }
    // A failed send is only logged. The service request and the mark are cleared all the same, so
    // the answer is not tried a second time.
    if (response != nullptr &&
        !CstaVytMessage::CstaSendXMLToApplication(*response, ctx.m_connHdl, CSTA_APP_RESPONSE, ctx.m_invokeID,
                                                  a.Dn().c_str(), -1, nullptr))
        CSTA_ERR("Failed to send Transfer ack for %s", a.Dn().c_str());
    if (response != nullptr)
        cCtigateEvent::clearServiceRequest(ctx.m_cstaCtxId, true);
    int32_t bits = CCFLAG_SEND_ACK_PENDING;
    cCstaCallContext::removeCstaFlag(ctx.m_cstaCtxId, bits);
}

// Completes a handover between two legs of the same device: the application gets its answer with
// the partner leg's call id, then the old leg and the other parties are marked and reported to the
// monitors. The order matters, as each record is marked and read again before its call information
// goes out.
void HandleSeamlessHandoverResponse(const char* cstaCtxId, const char* partnerUceCtx)
{
    cCstaCallContext c, partner;
    // The device number is passed twice because the partner leg is on the same device; the engine
    // context tells the two legs apart. With a null id the lookups are skipped and the log shows
    // the blank context.
    if (cstaCtxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(cstaCtxId, c) != 0 ||
        cCstaCallContext::getCstaCtxFromPartnerDevice(c.m_deviceDN, partnerUceCtx, c.m_deviceDN, partner) != 0)
    {
        CSTA_ERR("HandleSeamlessHandoverResponse: could not find partner context for dev=%s partnerUceCtx=%s "
                 "partnerDev=%s",
                 c.m_deviceDN, partnerUceCtx != nullptr ? partnerUceCtx : "", partner.m_deviceDN);
        return;
    }
    cCtigateElement r("SingleStepTransferCallResponse");
    if (r.element() != nullptr)
    {
        std::unique_ptr<DeviceInSFRFormatWriter> w(cCstaCallContext::CreateXMLWriter(partner, nullptr));
        w->SetDisplay(false);
        r.element()->SetData("transferredCall/deviceID", w->Text());
        r.element()->SetData("transferredCall/callID", rcidText(partner));
        CtigateSetPrivateItem(*r.element(), "seamlessHandover", "true");
        if (!CstaVytMessage::CstaSendXMLToApplication(*r.element(), c.m_connHdl, CSTA_APP_RESPONSE, c.m_invokeID,
                                                      c.m_deviceDN, -1, nullptr))
            CSTA_ERR("Failed to send Handover ack for %s", c.m_deviceDN);
    }
    cCtigateEvent::clearServiceRequest(c.m_cstaCtxId, true);
    markSecond(c.m_cstaCtxId, CCFLAG2_HANDOVER_TRANSFERRING);
    // The local copy dates from before the mark, so it is refreshed for the call information sent
    // next.
    cCstaCallContext::getCstaCallContextFromSharedMemory(c.m_cstaCtxId, c);
    SendCallInformationForContext(c, nullptr, CTIGATE_ALL_MONITORS, nullptr);
    std::vector<cCstaCallContext> others;
    const std::string rcid = rcidText(c);
    // Finds the other contexts with the old leg's reported call id, leaving out that leg itself.
    // If there are none, the handover ends here with the answer already sent.
    if (!cCstaCallContext::getCstaCallContextsForReportedCallId(others, rcid.c_str(), c.m_cstaCtxId) || others.empty())
    {
        CSTA_INF("HandleSeamlessHandoverResponse: no transferred device for repCallId %s", rcid.c_str());
        return;
    }
    for (cCstaCallContext& o : others)
    {
        markSecond(o.m_cstaCtxId, CCFLAG2_HANDOVER_TRANSFERRED);
        cCstaCallContext::getCstaCallContextFromSharedMemory(o.m_cstaCtxId, o);
        SendCallInformationForContext(o, nullptr, CTIGATE_ALL_MONITORS, nullptr);
    }
}

void SetPartnerContextDeliverFlag(const char* cstaCtxId, bool set)
{
    cCstaCallContext c;
    if (cstaCtxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(cstaCtxId, c) != 0)
        return;
    std::vector<cCstaCallContext> others;
    if (!cCstaCallContext::getCstaCallContextsForReportedCallId(others, rcidText(c).c_str(), c.m_cstaCtxId) ||
        others.empty())
        return;
    // Only the first context found is changed: in a call with three contexts, one besides the
    // given one is touched and the third keeps its flag as it was.
    int32_t bits = CCFLAG_DELIVERED;
    if (set)
        cCstaCallContext::setCstaFlagAsync(others.front().m_cstaCtxId, bits);
    else
        cCstaCallContext::removeCstaFlagAsync(others.front().m_cstaCtxId, bits);
}

// Spreads the alternate mark from the device's own contexts to the other parties of those calls.
// The device's contexts must already carry the mark when this is called, since unmarked ones are
// passed over.
void setCallContextsForAlternate(const char* cstaCtxId)
{
    cCstaCallContext c;
    if (cstaCtxId == nullptr || cCstaCallContext::getCstaCallContextFromSharedMemory(cstaCtxId, c) != 0)
    {
        CSTA_ERR("setCallContextsForAlternate: could not find contextId=%s", cstaCtxId != nullptr ? cstaCtxId : "");
        return;
    }
    std::vector<cCstaCallContext> records;
    cCstaCallContext::getOtherCallRecordsList(&c, records, true);
    if (records.empty())
        CSTA_ERR("setCallContextsForAlternate: NO CALLS FOUND FOR device %s ctxid %s", c.m_deviceDN, c.m_cstaCtxId);
    for (const cCstaCallContext& r : records)
    {
        CSTA_DET("inloop for context %s", r.m_cstaCtxId);
        if ((r.m_flags2 & CCFLAG2_ALTERNATE_INPROGRESS) == 0)
            continue;
        std::vector<cCstaCallContext> same;
        // The record itself is left out of the search, as it has the mark already.
        cCstaCallContext::getCstaCallContextsForReportedCallId(same, rcidText(r).c_str(), r.m_cstaCtxId);
        for (const cCstaCallContext& s : same)
            if (!is_sba_connection_inactive_mode(&s))
                markSecond(s.m_cstaCtxId, CCFLAG2_ALTERNATE_INPROGRESS);
    }
}

// Marks the contexts of the call named in the consultation request. An event without a request
// element, or with a missing or empty call id, marks nothing.
void setCallContextsForConsultation(const cCtigateEvent& event)
{
    std::string callId;
    if (event.m_pElement == nullptr || !event.m_pElement->GetData("existingCall/callID", callId) || callId.empty())
        return;
    std::vector<cCstaCallContext> all;
    // No context is excluded here, so the consulting device's own record of the call is marked
    // along with the other parties.
    cCstaCallContext::getCstaCallContextsForReportedCallId(all, callId.c_str(), nullptr);
    for (const cCstaCallContext& c : all)
        markSecond(c.m_cstaCtxId, CCFLAG2_CONSULT_INPROGRESS);
}
