// Offered events that no application will answer, or a call with a
// precedence level that meets another active call of the user: ctigate
// answers them itself, accepting the call, deflecting it to the one-number
// device of the other call, or asking the call engine's CSTA service to
// route it statically to the user's mobile-client devices.
#include "CtigateOfferedAuto.h"

#include "CstaCallContext.h"
#include "CstaMarshalled.h"
#include "CstaMessage.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaParser.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CtigateApplEvent.h"
#include "CtigateCallElements.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The connection handle of a monitor without an application connection.
constexpr int32_t OA_MONITOR_WITHOUT_APPLICATION = -1;
// The static-routing request of the CSTA service and its models.
constexpr int32_t OA_REQ_START_STATIC_ROUTING = 39;
constexpr int32_t OA_MODEL_A = 119;
constexpr int32_t OA_MODEL_B = 120;
// Second flag word of the calling party's context: its Offered event was
// answered by ctigate.
constexpr int32_t OA_FLAG2_BLOCK_OFFERED = 0x40;

CtigateInternalRequestSink g_internalRequestSink;

std::string oaCallIdOf(const cElementBase& offered)
{
    std::string id;
    offered.GetData("offeredConnection/callID", id);
    return id;
}

void oaIssue(cElementBase& request, const char* cstaCtxId)
{
    CtigateIssueRequest(request, cstaCtxId, CSTA_NO_INVOKE_ID, CTIGATE_INTERNAL_REQUEST_HANDLE);
}

void oaAccept(const cCtigateApplEvent& out, const cElementBase& offered)
{
    std::unique_ptr<cElementBase> accept = CtigateNewEventElement("AcceptCall");
    if (accept == nullptr)
        return;
    accept->SetData("callToBeAccepted/callID", oaCallIdOf(offered));
    accept->SetData("callToBeAccepted/deviceID", out.reportingDevice());
    CSTA_INF("cCtigateApplEvent::HandleOfferedEvent() : sending AcceptCall for %s", out.reportingDevice());
    oaIssue(*accept, out.callContextId().c_str());
}

void oaDeflect(const cCtigateApplEvent& out, const cElementBase& offered, const std::string& ond)
{
    std::unique_ptr<cElementBase> deflect = CtigateNewEventElement("DeflectCall");
    if (deflect == nullptr)
        return;
    deflect->SetData("callToBeDiverted/callID", oaCallIdOf(offered));
    deflect->SetData("callToBeDiverted/deviceID", out.reportingDevice());
    // The target is the reporting device's one-number device: the device
    // text with the OND in the attribute the request handlers read.
    deflect->SetData("newDestination", out.reportingDevice());
    pugi::xml_node target = deflect->GetNode("newDestination");
    if (!target)
        return;
    target.append_attribute("ond") = ond.c_str();
    // The deflection goes to the user's own one-number device: the engine
    // must not offer the call here again (the request handler then skips
    // its endpoint check of the target).
    CtigateSetPrivateItem(*deflect, "noReOffer", "");
    CSTA_INF("cCtigateApplEvent::HandleOfferedEvent() : sending DeflectCall to %s;ond=%s", out.reportingDevice(),
             ond.c_str());
    oaIssue(*deflect, out.callContextId().c_str());
}

void oaStaticRouting(const cCstaCallContext& ctx)
{
    CSTA_INF("Offered event is only monitored by one YRVO client, tell CSTA-SVC to static-route call");
    cCstaRequest request;
    request.setRequestId(0);
    request.setRequest(OA_REQ_START_STATIC_ROUTING);
    if (CstaVytMessage::CstaSendRequestToUce(ctx.m_uceAlias, ctx.m_cstaCtxId, ctx.m_uceCallContextId,
                                             ctx.m_callSide == 0 ? OA_MODEL_A : OA_MODEL_B, request) != 0)
        CSTA_ERR("Could not send CSTA_REQ_YRVO_START_STATIC_ROUTING to CSTA-SVC in uceAlias %s", ctx.m_uceAlias);
}

enum eOfferedChoice
{
    OA_SEND,
    OA_ACCEPT,
    OA_DEFLECT,
    OA_STATIC_ROUTING,
};
} // namespace

void CtigateIssueRequest(cElementBase& request, const char* cstaCtxId, const char* invokeId, int32_t connHandle)
{
    std::string frame;
    if (!cstaParser::buildOutgoingXML(frame, invokeId, request, true, true))
        return;
    if (g_internalRequestSink)
        g_internalRequestSink(frame.substr(8));
    char* text = static_cast<char*>(std::malloc(frame.size() + 1));
    if (text == nullptr)
        return;
    std::memcpy(text, frame.data(), frame.size());
    text[frame.size()] = '\0';
    auto* w = new tsMessageWrapper;
    w->TakeText(text);
    w->m_payloadLength = static_cast<int32_t>(frame.size());
    w->m_msgType = request.GetTagId();
    w->m_connHandle = connHandle;
    w->m_receiveTime = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    cMessage message;
    message.SetData(new tsMessageWrapperParameter(w), sizeof *w);
    cParserThread parser;
    parser.messageHandler(message, nullptr);
    if (w->m_element == nullptr)
        return;
    CstaCopyText(w->m_callContextId, sizeof w->m_callContextId, cstaCtxId);
    message.SetData(request.GetTagId(), cstaCtxId, message.m_parameter, message.m_length);
    cCtigateCpThread::messageHandler(message);
}

void SetCtigateInternalRequestSink(CtigateInternalRequestSink sink)
{
    g_internalRequestSink = std::move(sink);
}

bool CtigateHandleOfferedEvent(const cCtigateApplEvent& out, const std::list<CstaMonitorRecord>& monitors,
                               int32_t count, cCtigateEvent* event)
{
    const cElementBase* offered = out.element();
    cCstaCallContext ctx;
    if (offered == nullptr ||
        cCstaCallContext::getCstaCallContextFromSharedMemory(out.callContextId().c_str(), ctx) != 0)
        return false;
    eOfferedChoice choice = OA_SEND;
    std::string ond;
    if (out.resourcePriority() != -1 && out.resourcePriority() != 0)
    {
        std::vector<cCstaCallContext> others;
        const int found = cCstaCallContext::getOtherCallRecordsList(&ctx, others, true);
        CSTA_DET("cCtigateApplEvent::HandleOfferedEvent() : getOtherCallRecordsList returned %d for ctx %s dn %s", found,
                 ctx.m_cstaCtxId, ctx.m_deviceDN);
        for (const cCstaCallContext& o : others)
        {
            if (o.m_keyId[0] != '\0')
            {
                CSTA_DET("cCtigateApplEvent::HandleOfferedEvent() : skipping ctx %s because of keyId=%s", o.m_cstaCtxId,
                         o.m_keyId);
                continue;
            }
            if (o.m_connectionState == CSTA_NULL || o.m_connectionState == CSTA_FAILED)
            {
                CSTA_DET("cCtigateApplEvent::HandleOfferedEvent() : skipping ctx %s because state = %d", o.m_cstaCtxId,
                         o.m_connectionState);
                continue;
            }
            CSTA_DET("cCtigateApplEvent::HandleOfferedEvent() : found ctx %s with ond=%s origOnd=%s", o.m_cstaCtxId,
                     o.m_onsDevice, o.m_originallyDialedOND);
            if (o.m_onsDevice[0] == '\0')
            {
                choice = OA_ACCEPT;
                break;
            }
            ond = o.m_originallyDialedOND;
            choice = OA_DEFLECT;
        }
    }
    if (choice == OA_SEND)
    {
        bool unattended = count == 0;
        for (const CstaMonitorRecord& m : monitors)
        {
            if (m.m_connHandle == OA_MONITOR_WITHOUT_APPLICATION)
                unattended = true;
            else if (!CstaMonitor::EventBlocked(offered->GetTagId(), m.m_filter1, m.m_filter2, m.m_filter3))
                return false;  // an application will answer it
        }
        choice = unattended ? OA_STATIC_ROUTING : OA_ACCEPT;
    }
    switch (choice)
    {
    case OA_ACCEPT: oaAccept(out, *offered); break;
    case OA_DEFLECT: oaDeflect(out, *offered, ond); break;
    case OA_STATIC_ROUTING:
        // The device is unattended: no application would answer the Offered
        // event, so a request that did not leave is traced and the event is
        // still kept from the monitors.
        oaStaticRouting(ctx);
        break;
    case OA_SEND: break;
    }
    if (event != nullptr)
    {
        char calling[17] = {};
        const std::string callingOnd = [&] {
            char text[160] = {};
            event->m_callingDevice.OND.getDnUri(text, sizeof text);
            return std::string(text);
        }();
        if (cCstaCallContext::getCstaCallContextIDFromReportedID(ctx.m_reportedCallId,
                                                                 event->m_callingDevice.deviceID.m_dn, calling,
                                                                 callingOnd.c_str(), nullptr, false) == 0)
        {
            int32_t bits = OA_FLAG2_BLOCK_OFFERED;
            cCstaCallContext::setCstaFlag(calling, bits, true);
        }
    }
    return true;
}
