// Message waiting.
#include "CstaMwi.h"

#include "CstaConnectionRecord.h"

#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateApplEvent.h"
#include "CtigateOutgoing.h"
#include "MwiInterface.h"
#include "SdalSvcData.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{
// Serves application requests to read or set a device's message-waiting indication, and turns an
// internal indication message into an event for the applications. A request gets an object of its
// own for the length of one call: the constructor picks the request element by message type, and
// the switch then runs the matching path. Reading takes the indication from the device's
// voice-mail record, while setting and clearing go through the MWI interface. Both paths report
// failure through one error sender, which works out which request it is answering. The event path
// uses no request and takes its data from the message's payload.
constexpr int MWI_TAG_GET_MWI = 2046;
constexpr int MWI_TAG_SET_MWI = 2084;
constexpr int MWI_TAG_GET_MWI_RESPONSE = 2047;
constexpr int MWI_TAG_SET_MWI_RESPONSE = 2085;
constexpr int MWI_TAG_MWI_EVENT = 2102;
constexpr const char* MWI_DEVICE = "device";
constexpr const char* MWI_ON = "messageWaitingOn";
constexpr const char* MWI_EVENT_DEVICE = "targetDevice";
constexpr const char* MWI_TEXT = "messageWaitingText";

// Gives the device as the application wrote it, which is the form the replies use. A null request
// gives an empty string, so the senders can call this without a check.
std::string mwiRequestDevice(const cElementBase* request)
{
    std::string v;
    if (request != nullptr)
        request->GetData(MWI_DEVICE, v);
    return v;
}

// The DN of the request's device, at most 15 characters.
std::string mwiServiceDn(const cElementBase* request)
{
    VString id{std::string_view(mwiRequestDevice(request))};
    CstaGetServiceID(id);
    // The cut comes after the conversion, so the limit applies to the DN and not to the device
    // text: a DN of 17 characters loses its last two, a shorter one passes whole.
    return std::string(id.c_str()).substr(0, 15);
}
} // namespace

// The request element is only borrowed: w keeps it, so w must outlive this object, as it does in
// processIncomingMsg. At most one of the two pointers is set here, and sendError relies on that to
// find its request.
cCstaMwi::cCstaMwi(tsMessageWrapper& w) : m_invokeId(w.m_invokeId), m_connectionHandle(w.m_connHandle)
{
    if (w.m_msgType == MWI_TAG_SET_MWI)
        m_setRequest = w.m_element.get();
    else if (w.m_msgType == MWI_TAG_GET_MWI)
        m_getRequest = w.m_element.get();
}

// A null wrapper is ignored, and a message of another type is only logged, without a reply.
void cCstaMwi::processIncomingMsg(tsMessageWrapper* w)
{
    if (w == nullptr)
        return;
    cCstaMwi mwi(*w);
    switch (w->m_msgType)
    {
    case MWI_TAG_SET_MWI:
        CSTA_INF("SetMWI Request");
        mwi.performMsgWaitingIndication();
        break;
    case MWI_TAG_GET_MWI:
        CSTA_INF("GetMWI Request");
        mwi.processGetMsgWaitingIndicator();
        break;
    default: CSTA_ERR("MessageWaiting(Invalid Msg : %d)", w->m_msgType); break;
    }
}

void cCstaMwi::processGetMsgWaitingIndicator()
{
    auto response = cElementBase::Create(MWI_TAG_GET_MWI_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
    // No CSTA service is asked for: the indication belongs to the device's
    // mailbox, which devices the applications do not control have too.
    const std::string dn = mwiServiceDn(m_getRequest);
    SDAL::sVoiceMailSvcData rec;
    // The record is both question and answer: the DN and the service number have to be in its
    // header before the read.
    std::snprintf(rec.m_hdr.m_dn, sizeof rec.m_hdr.m_dn, "%s", dn.c_str());
    rec.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_VOICE_MAIL;
    // A response element that could not be made is tested first, so no read is done for it. The
    // null passed on below makes sendGetMwiResponse send an error.
    if (response == nullptr || SDAL::SdalSvcDataModifier::readServiceData(&rec, sizeof rec, 0) != SDAL::SDAL_OK)
    {
        CSTA_INF("MWI: setParentMwiFlag, SDAL read failed for DN %s", dn.c_str());
        return sendGetMwiResponse(nullptr);
    }
    // Either of the two lowest bits counts as on: 1, 2 and 3 give true, 0 and 4 give false.
    const bool on = (rec.m_mwiBits & 0x3) != 0;
    if (on)
        CSTA_INF("MWI status is true");
    response->SetData(MWI_ON, on ? "true" : "false");
    sendGetMwiResponse(response.get());
}

void cCstaMwi::performMsgWaitingIndication()
{
    // As for the get request, no CSTA service is asked for.
    const std::string dn = mwiServiceDn(m_setRequest);
    sUceGenericAddressElement device;
    device.init();
    device.set(dn);
    cMWIRequest request(device);
    request.m_notifyAlways = 1;
    std::string flag;
    if (m_setRequest != nullptr)
        m_setRequest->GetData(MWI_ON, flag);
    // Only these two spellings switch the indication on. Any other text, "TRUE" and an empty flag
    // included, leads to the clearing branch.
    const bool on = flag == "true" || flag == "1";
    int rc = 0;
    if (on)
    {
        CSTA_INF("Set Message Waiting Indication...");
        const std::string text = m_setRequest != nullptr ? CtigateGetPrivateItem(*m_setRequest, MWI_TEXT) : "";
        if (!text.empty())
        {
            // The text becomes a line of the message-summary body: a line
            // break of the application's would add lines of its own.
            if (text.find_first_of("\r\n") != std::string::npos)
            {
                CSTA_ERR("The privateData in setMWI holds a line break: refused");
                // Leaves before MWIOperate, so the indication stays as it was and this error is
                // the only reply.
                return sendError("invalidParameterValue");
            }
            // A gateway speaking its XML variant sends the count of new
            // voice messages alone.
            if (CstaConnectionRecord::isConnectionHandleForPelantrova(m_connectionHandle))
            {
                CSTA_INF("The privateData =%s in setMWI is from Pelantrova", text.c_str());
                // A private text of "3" becomes "Voice-Message: 3/0".
                request.m_messageText = "Voice-Message: " + text + "/0";
                CSTA_INF("The number of unread waiting messages sent to MWI: %s", request.m_messageText.c_str());
            }
            else
            {
                request.m_messageText = text;
                CSTA_INF("The privateData '%s' in setMWI is NOT from Pelantrova--No modification to be done",
                         text.c_str());
            }
        }
        // Reached with an empty text too: the indication is then switched on with m_messageText
        // left as the request was built.
        rc = cMWIInterface::MWIOperate(request, nullptr);
    }
    else
    {
        CSTA_INF("Clear Message Waiting Indication...");
        rc = cMWIInterface::MWIRemove(request, nullptr);
    }
    if (rc != 0)
    {
        CSTA_ERR("Set Message Waiting Indication not successful.");
        return sendSetMwiResponse(false);
    }
    CSTA_INF("Set Message Waiting Indication successful.");
    sendSetMwiResponse(true);
}

void cCstaMwi::sendSetMwiResponse(bool ok)
{
    if (!ok)
        return sendError("generic");
    auto response = cElementBase::Create(MWI_TAG_SET_MWI_RESPONSE, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (response != nullptr)
        CstaVytMessage::CstaSendXMLToApplication(*response, m_connectionHandle, CSTA_APP_RESPONSE, m_invokeId,
                                                 mwiRequestDevice(m_setRequest).c_str(), -1, nullptr);
}

void cCstaMwi::sendGetMwiResponse(cElementBase* response)
{
    if (response == nullptr)
        return sendError("generic");
    CstaVytMessage::CstaSendXMLToApplication(*response, m_connectionHandle, CSTA_APP_RESPONSE, m_invokeId,
                                             mwiRequestDevice(m_getRequest).c_str(), -1, nullptr);
}

void cCstaMwi::sendError(const char* value)
{
    // The error names the device in the application's own form, not the shortened DN used for the
    // look-up.
    const cElementBase* request = m_setRequest != nullptr ? m_setRequest : m_getRequest;
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, m_invokeId, m_connectionHandle, cstatag::Operation,
                                                   mwiRequestDevice(request).c_str());
}

void cCstaMwi::processIncomingEvent(tsMessageWrapper* w)
{
    // The flag is the byte at offset MWI_INDICATION_ON_AT, so the payload must be longer than that
    // offset: at a length equal to it, the byte would lie just past the end.
    if (w == nullptr || w->m_payload == nullptr || w->m_payloadLength <= MWI_INDICATION_ON_AT)
        return;
    sUceGenericAddressElement address;
    std::memcpy(&address, w->m_payload, sizeof address);
    char device[16] = {};
    address.get(device, sizeof device);
    const bool on = static_cast<const unsigned char*>(w->m_payload)[MWI_INDICATION_ON_AT] != 0;
    auto event = cElementBase::Create(MWI_TAG_MWI_EVENT, GetCSTATags(), XMLNS_ECMA323_ED4);
    if (event == nullptr)
        return;
    char fqn[64] = {};
    CstaGetInternationalNumFormat(device, fqn, nullptr, true, nullptr);
    DeviceInSFRFormatWriter writer;
    writer.SetDevice(fqn, fqn, nullptr);
    writer.SetDn(device);
    writer.SetDisplay(false);
    writer.WriteTo(*event, MWI_EVENT_DEVICE);
    event->SetData(MWI_ON, on ? "true" : "false");
    cCtigateApplEvent out(device, "", -1);
    // The move leaves event empty, so the device and the flag have to be written before it.
    out.setCstaEvResponsePtr(std::move(event));
    out.send(nullptr, 0);
}
