// The parser stage.
#include "CstaParser.h"

#include "CstaConnectionRecord.h"
#include "CstaDataFlowManager.h"
#include "CstaInternalService.h"
#include "CstaParserChecks.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "OpRtt.h"
#include "QuvVytCom.h"

#include <cstring>

namespace
{
// Takes one received frame through decoding, checking and either acceptance or refusal. The
// handler reads the invoke id and the frame length, relays internal service messages untouched,
// and parses anything else into an XML element kept in the message's wrapper. The device checks,
// the call-context look-up and the route conversion then run in that order, each one only while
// m_lastError is still an empty string. A non-empty m_lastError drops the element, clears the
// context ids and sends the application a CSTA error.
constexpr const char* ERR_INVALID_MSG_ID = "invalidMsgID";
constexpr const char* ERR_PRIVILEGE = "privilegeViolationSpecifiedDevice";

// Tag ids of the device requests that may not carry a key id.
constexpr int KEY_ID_REJECTED[] = {1739, 2046, 2055, 2071, 2084, 2088, 2095, 2117, 2136, 2140, 2147, 2156, 2158};

// Where a device carries its key id.
constexpr const char* KEY_ID_ATTRIBUTE = "keyId";

// The incoming text in the trace: a phone's request over SIP as its XML
// written again, any other frame from its invoke id on.
void traceMessage(const tsMessageWrapper& w, const char* frame, std::size_t length)
{
    if (w.m_connHandle != CstaConnectionRecord::SIP_HANDLE || w.m_element == nullptr)
    {
        // The length is unsigned, so it has to be above 4 before 4 is taken off; a shorter frame
        // would wrap to a huge count. Such frames are not traced.
        if (frame != nullptr && length > 4)
            CstaTraceIncomingMessage(w.m_connHandle, frame + 4, static_cast<int32_t>(length - 4));
        return;
    }
    std::string xml;
    w.m_element->BuildToXML(xml, w.m_element->WasLongTags());
    CSTA_TRACE_AT(CSTA_TRC_INT, "INT",
                  "Incoming TTUD (from CSTAOVERSIP) message conHdl=%d, msglen=%zu, lip=0.0.0.0, lport=0, "
                  "rip=0.0.0.0, rport=0, ttudAlias=uagate, uce_ctx=%s, message=%s%s",
                  w.m_connHandle, xml.size() + 4, CstaVytMessage::uceCtxStr, w.m_invokeId, xml.c_str());
}

} // namespace

bool cParserThread::isRequestWithKeyIdRejected(int tagId)
{
    // The device checks use this answer twice: to refuse a key id on the main device, and to
    // demand a valid device id there even when no key id is given.
    for (int id : KEY_ID_REJECTED)
        if (id == tagId)
            return true;
    return false;
}

void cParserThread::messageHandler(cMessage& message, char* sender)
{
    // Without a platform message the receive trace further down is skipped; everything else runs
    // the same way.
    messageHandler(message, nullptr, sender);
}

void cParserThread::messageHandler(cMessage& message, VytComMsg_t* platformMessage, const char* /*sender*/)
{
    m_lastError = "";
    tsMessageWrapper* w = WrapperOf(message);
    if (w == nullptr)
        return;
    // Drops the element of an earlier message, so that the trace and later stages cannot mistake
    // it for this one when parsing fails.
    w->m_element.reset();
    const char* frame = w->m_text;
    const std::size_t received = w->m_text != nullptr && w->m_payloadLength > 0
                                     ? static_cast<std::size_t>(w->m_payloadLength)
                                     : 0;

    // Frame and invoke id.
    cDataFlowManager::parseIncomingInvokeID(frame, received, w->m_invokeId);
    // Bytes 2 and 3 hold the whole frame length, high byte first: 0x01 0x2C gives 300. The casts
    // keep bytes above 0x7F from being sign-extended. With fewer than 4 bytes received the length
    // is 0, and the frame is reported as not fitting.
    const std::size_t total = received >= 4 ? (static_cast<unsigned char>(frame[2]) << 8) |
                                                  static_cast<unsigned char>(frame[3])
                                            : 0;
    std::unique_ptr<cElementBase> element;
    std::string sub;
    // The service id of the device a call-control request acts on: the
    // device its refusal names.
    std::string requestDevice;
    // The length tests come first because the service check reads the bytes behind the header.
    // Bytes received beyond the frame's own length are ignored.
    if (total >= CSTA_FRAME_HEADER_SIZE && total <= received &&
        CstaIsInternalServiceMessage(frame + CSTA_FRAME_HEADER_SIZE, total - CSTA_FRAME_HEADER_SIZE, sub))
    {
        // Relayed as it stands; nothing further handles it.
        CstaTraceIncomingMessage(w->m_connHandle, frame + 4, static_cast<int32_t>(total - 4));
        w->m_callContextId[0] = '\0';
        message.m_contextKey[0] = '\0';
        CstaRelayInternalServiceMessage(*w, frame, total, sub);
        return;
    }
    if (total < CSTA_FRAME_HEADER_SIZE || total > received)
    {
        CSTA_ERR("frame length %zu does not fit the %zu bytes received on connection %d", total, received,
                 w->m_connHandle);
    }
    else
    {
        sXmlLimits limits;
        const int32_t maxBytes = CstaVytData::GetInt(cstakey::MaxXmlDocumentBytes);
        // A configured limit of zero or less leaves the default of sXmlLimits in place.
        limits.maxBytes = maxBytes > 0 ? static_cast<std::size_t>(maxBytes) : limits.maxBytes;
        const eXmlStatus s = cElementBase::Parse(frame + CSTA_FRAME_HEADER_SIZE, total - CSTA_FRAME_HEADER_SIZE,
                                                 GetCSTATags(), limits, element);
        if (s != XML_OK)
        {
            CSTA_ERR("could not create an element for %.*s", static_cast<int>(total - CSTA_FRAME_HEADER_SIZE),
                     frame + CSTA_FRAME_HEADER_SIZE);
            CSTA_DET("XML library status: %s", XmlStatusName(s));
        }
    }
    UpdateCallTraceId(element.get());
    if (platformMessage != nullptr && platformMessage->data != nullptr)
        QuvVytComTraceRcvMsg(platformMessage, &cDataFlowManager::getInstance()->m_msgInfo, OpRttCstaCallTrid);
    // Both ids start empty for each message. The look-up fills them when it finds a call, so a
    // request that concerns no call carries none.
    w->m_callContextId[0] = '\0';
    message.m_contextKey[0] = '\0';
    if (element == nullptr)
        m_lastError = ERR_INVALID_MSG_ID;
    else
    {
        const int tag = element->GetTagId();
        CSTA_DET("Decoded the cstaXMLMessage to a %d(%s).", tag, element->GetName());
        const pugi::xml_node monitored = element->GetNode("monitorObject/deviceObject");
        w->m_msgType = tag;
        // Ownership moves to the wrapper and the local pointer becomes null, so the code below
        // goes through w->m_element. The node taken above stays valid because the element itself
        // does not move.
        w->m_element = std::move(element);
        // A missing node or attribute reads as an empty string, so other requests and monitor
        // starts without a key id take the else branch.
        if (tag == cstatag::MonitorStart && *monitored.attribute(KEY_ID_ATTRIBUTE).value() != '\0')
        {
            CSTA_DET("Decoded the monitorstart and device is %s while key id is %s", monitored.text().get(),
                     monitored.attribute(KEY_ID_ATTRIBUTE).value());
            CSTA_INF("Monitor start contains key id,reject it");
            m_lastError = ERR_PRIVILEGE;
        }
        else
        {
            // The device checks come before the look-up because they rewrite device texts and key
            // ids in the element, and the look-up reads those rewritten values.
            m_lastError = CstaParserCheckDevices(*w, *w->m_element);
            if (*m_lastError == '\0')
                m_lastError = CstaParserFindCallContext(message, *w, *w->m_element, requestDevice);
            if (*m_lastError == '\0' && std::strncmp(w->m_element->GetName(), "Route", 5) == 0)
                CstaParserConvertRouteSelect(*w, *w->m_element);
        }
    }
    // Runs before a refusal drops the element, since a SIP request is traced from it. That trace
    // shows the request as the checks have rewritten it.
    traceMessage(*w, frame, total <= received ? total : received);
    if (*m_lastError != '\0')
    {
        // A refused request goes no further.
        w->m_element.reset();
        // The look-up may have stored a context id before it refused the request, as it can for a
        // conference, so the ids are cleared again.
        w->m_callContextId[0] = '\0';
        message.m_contextKey[0] = '\0';
        // The reasons are string literals and outlive the element. The device is still empty if
        // the request was refused before the look-up ran.
        if (CstaVytMessage::CstaSendCSTAErrorToApplication(m_lastError, w->m_invokeId, w->m_connHandle,
                                                           cstatag::Operation, requestDevice.c_str()) != 0)
            CSTA_ERR("Failed to send error to TTUD");
    }
}
