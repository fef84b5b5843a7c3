// uaCSTA message objects: records built and checked, requests to phones,
// the phones' answers, events both ways.
#include "CtigateUagateMsg.h"

#include "CstaCallContext.h"
#include "CstaControl.h"
#include "CstaMessage.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "CtigateApplEvent.h"
#include "CtigateCpThread.h"
#include "CtigateEvent.h"
#include "CtigateEventElements.h"
#include "CtigateUagateHandler.h"
#include "CtigateUceTimeout.h"
#include "OpLog.h"
#include "SdalSvcData.h"
#include "CstaVString.h"
#include "VytPaths.h"
#include "XlaEpInfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// This id is stored as the UCE call id of a context by the constructor that takes a cCtigateEvent,
// and uaDeletePlaceholderContext() searches for the same text. Both uses must keep the same value,
// or placeholder contexts would stay behind after a rejected call.
constexpr const char* PLACEHOLDER_CONTEXT = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
// Set on the context together with PLACEHOLDER_CONTEXT, for MakeCall and ConsultationCall
// requests.
constexpr int32_t CCFLAG_UACSTA_PLACEHOLDER = 0x8;
// Compared with the provisioned phone type in CheckForCstaOverSipSupport(). A device of another
// type can still qualify there through its desk number or its mobile-client data.
constexpr int32_t CSTA_TYPE_CSTA_OVER_SIP = 2;

// Null input gives an empty field, and text that is too long is cut so that the terminator still
// fits: a field of 5 bytes keeps at most 4 characters. Callers get no sign that text was cut.
void uaCopyField(char* out, std::size_t size, const char* in)
{
    std::snprintf(out, size, "%s", in != nullptr ? in : "");
}

// The id is looked up by name on each call, so request kinds can be compared as integers without
// fixed numbers in this code.
int uaTag(const char* name)
{
    return GetCSTATags().GetIdFromString(name);
}

// Characters are dropped wherever they stand, not just at the ends. With the set "()- " the text
// "(089) 722-1" becomes "0897221".
std::string uaWithoutChars(const std::string& text, const char* chars)
{
    std::string out;
    for (char c : text)
        if (std::strchr(chars, c) == nullptr)
            out += c;
    return out;
}

// True means that the service text was read into the caller's buffer. A null DN, or one that would
// leave no room for the terminator in the key, is refused before the data store is asked.
bool uaReadSvcText(const char* dn, int32_t service, char* text, int size)
{
    char key[SDAL::SDAL_DN_SIZE] = {};
    if (dn == nullptr || std::strlen(dn) >= sizeof key)
        return false;
    // The key was zeroed and the length is below its size, so the copied DN stays terminated.
    std::memcpy(key, dn, std::strlen(dn));
    return SDAL::sdalReadServiceText(key, service, text, size) == SDAL::SDAL_OK;
}

// The uagate group that serves an endpoint: the group of the uagate
// instance its registration came through (instance keys 11 and 12 are
// group 1, 21 and 22 group 2). An endpoint with no serving instance known
// is taken as served by this node's own group.
const char* uaGroupAliasOf(int32_t servingInstance)
{
    switch (servingInstance)
    {
    case 11:
    case 12: return "uagate_G1";
    case 21:
    case 22: return "uagate_G2";
    // Node 2 stands for group 2 and all other node ids for group 1, so an unknown instance still
    // gets a usable alias.
    default: return vyt::nodeId() == 2 ? "uagate_G2" : "uagate_G1";
    }
}

// The result is copied into a string of its own, and both a null DN and a missing service id come
// back as empty text. Callers therefore test for emptiness, not for null.
std::string uaServiceIdOf(const char* dn)
{
    VString d(dn != nullptr ? dn : "");
    const char* id = CstaGetServiceID(d);
    return id != nullptr ? std::string(id) : std::string();
}

// The placeholder call context of a uaCSTA MakeCall or ConsultationCall of
// the device is deleted.
void uaDeletePlaceholderContext(const char* dn)
{
    // The ids are collected first and the contexts deleted afterwards. A device may have several
    // placeholder contexts, and all that are found go.
    std::vector<std::string> placeholders;
    cCstaCallContext::getCstaContextIdsInCall(dn, PLACEHOLDER_CONTEXT, placeholders);
    for (const std::string& id : placeholders)
        cCstaCallContext::delCstaCallContextFromSharedMemory(id.c_str());
}

// Finds the context by device and invoke id and blanks its invoke id, so that a later lookup by
// this id no longer finds it. The context itself stays, unlike in uaDeleteContextOf(). With no
// matching context nothing happens.
void uaClearInvokeIdOfContext(const char* dn, const char* invokeId)
{
    char ctx[17] = {};
    if (cCstaCallContext::getCstaContextIdForDevice(dn, invokeId, ctx))
        cCstaCallContext::setInvokeID(ctx, "");
}

// Removes the whole context that the invoke id leads to, for a call that will not come about. It
// must run while the context still carries the id, so not after uaClearInvokeIdOfContext() for the
// same request.
void uaDeleteContextOf(const char* dn, const char* invokeId)
{
    char ctx[17] = {};
    if (cCstaCallContext::getCstaContextIdForDevice(dn, invokeId, ctx))
        cCstaCallContext::delCstaCallContextFromSharedMemory(ctx);
}

// The phone's answer to the application, behind a fresh frame header.
void uaPassAnswerToApplication(const cUaCstaMsg& answer, const cCtigateUagateRequest& pending)
{
    // An invoke id that cannot be formatted is replaced by the "no id" value, so the application
    // still gets the answer's body.
    char id[5];
    if (!CstaFormatInvokeId(answer.m_info.m_invokeId, id))
        uaCopyField(id, sizeof id, CSTA_NO_INVOKE_ID);
    std::string frame;
    if (!CstaBuildFrame(id, answer.m_xml, frame))
    {
        CSTA_ERR("answer of the phone %s does not fit a frame", answer.m_info.m_dn);
        return;
    }
    // The connection comes from the pending request, because a record built from a phone's frame
    // carries -1 as its handle. The pending request must have a record here; ProcessMessage()
    // checks that before it calls.
    CstaVytMessage::CstaSendBufferToApplication(frame.data(), frame.size(), pending.record()->m_info.m_connHandle,
                                                CSTA_APP_RESPONSE, pending.requestingDn());
}

// Reports the digits the phone has accepted, using the characters and call id that the request
// kept when it was built, since the phone's answer is not searched for them. Called from
// ProcessMessage() for a positive GenerateDigits answer.
void uaSendDigitsGenerated(const cCtigateUagateRequest& pending, const cUaCstaMsg& answer)
{
    const char* r = pending.requestingDn();
    CSTA_INF("Sending DigitGeneratedEvent; requestingDN=%s, targetDN=%s, charToSend=%s, callId=%s", r,
             answer.m_info.m_dn, pending.charsToSend(), pending.callId());
    auto e = CtigateNewEventElement("DigitsGeneratedEvent");
    if (e == nullptr)
        return;
    // The connection names R; the request's own DN (a one-number device's
    // service id) stands in when R is not known, and the prime DN of a
    // keyset line goes with it as its key id.
    const cUaCstaMsg* record = pending.record();
    const char* recordDn = record != nullptr ? record->m_info.m_dn : "";
    const char* prime = record != nullptr ? record->m_info.m_primeDn : "";
    DeviceInSFRFormatWriter device;
    const std::string requesting = r != nullptr && r[0] != '\0' ? CtigateNumberText(r) : "";
    // The request's own DN is given apart from R only when the two differ. With R 4711 and a
    // record DN of 4711 it stays empty; with a record DN of 4799 the writer gets 4711 and 4799.
    const std::string own = std::strcmp(recordDn, r != nullptr ? r : "") != 0 ? CtigateNumberText(recordDn) : "";
    device.SetDevice(requesting.empty() ? own.c_str() : requesting.c_str(), own.c_str(), nullptr);
    device.SetDisplay(false);
    if (prime[0] != '\0')
        device.SetKeyId(CtigateNumberText(prime).c_str());
    e->SetData("connection/callID", pending.callId() != nullptr ? pending.callId() : "");
    device.WriteTo(*e, "connection/deviceID");
    device.WriteMarksTo(*e, "connection/deviceID");
    e->SetData("digitGeneratedList", pending.charsToSend());
    cCtigateApplEvent event(r, nullptr, -1);
    // The element's ownership moves into the event here, so all data must be written to it before
    // this line.
    event.setCstaEvResponsePtr(std::move(e));
    event.send(nullptr, 0);
}

// Each name is looked up until one matches, which keeps the lists of request kinds readable at the
// places where they are used.
bool uaIsOneOf(int32_t tag, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (tag == uaTag(n))
            return true;
    return false;
}
} // namespace

// Codes without a case of their own fall under the last value. ProcessUagateError() derives the
// error category by comparing with that very text, so a change of wording here has to be made
// there too.
const char* UaCstaErrorValue(int32_t reason)
{
    switch (reason)
    {
    case UACSTA_ERR_GENERIC: return "generic";
    case UACSTA_ERR_DISABLED: return "requestIncompatibleWithDevice";
    default: return "otherResourceOutOfService";
    }
}

std::string CstaWithoutXmlDeclaration(const std::string& text)
{
    // Searching backwards from position 0 makes this a plain prefix test. Text without a
    // declaration, or with one that is not closed, is returned unchanged; white space after the
    // declaration is kept.
    if (text.rfind("<?xml", 0) != 0)
        return text;
    const std::size_t end = text.find("?>");
    return end == std::string::npos ? text : text.substr(end + 2);
}

// ---- SIP form of a tree ----------------------------------------------------------------------

void recurseRemoveElementsForSIP(cElementBase& element)
{
    // Reduces the tree in place to bare element names and text: prefixes and attributes go, two
    // kinds of child are removed, and the entries of service lists are emptied. Callers that still
    // need the full tree must pass a clone, as BuildUagateMessage() does.
    const NameSpaceLookupTable& tags = GetCSTATags();
    const char* drop1 = tags.GetStringFromId(135);
    const char* drop2 = tags.GetStringFromId(17);
    // The local name is copied out first: it lies inside the name being
    // replaced.
    auto local = [](pugi::xml_node n) {
        const char* colon = std::strchr(n.name(), ':');
        if (colon != nullptr)
            n.set_name(std::string(colon + 1).c_str());
    };
    // An explicit stack replaces recursion, so the depth of the tree does not use up the call
    // stack. The order of visits does not matter, as each node is treated on its own.
    std::vector<pugi::xml_node> stack{element.Root()};
    while (!stack.empty())
    {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        local(n);
        // Removing the first attribute until none is left also takes the namespace declarations,
        // which the names no longer need once their prefixes are gone.
        while (n.first_attribute())
            n.remove_attribute(n.first_attribute());
        for (const char* d : {drop1, drop2})
            if (d != nullptr)
            {
                // At most one child of each of the two names is removed per node. This happens
                // before the children are pushed, so a removed subtree is not visited.
                pugi::xml_node c = n.child(d);
                if (c)
                    n.remove_child(c);
            }
        const std::string name = n.name();
        // In these lists the entry's name carries the information, so each entry is kept as an
        // empty element and its content is dropped. The test works on the bare name, which is why
        // the prefix is removed from the node first.
        if (name == "callControlServices" || name == "callAssociatedServices" || name == "extendedServicesPermitted")
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element)
                {
                    local(c);
                    while (c.first_child())
                        c.remove_child(c.first_child());
                }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
}

// ---- records -------------------------------------------------------------------------------

cCtigateUagateMsg::cCtigateUagateMsg() : cCtigateOutgoingMsg("", "", -1), m_alias(CSTA_UAGATE_ALIAS) {}

// Returns 1 when uagate took the record, and 0 when there is no record or sending failed.
// cCtigateUagateRequest::send() depends on this 0 to report a refused request; both parameters are
// unused.
int cCtigateUagateMsg::send(cCtigateEvent*, int64_t)
{
    if (m_record == nullptr)
        return 0;
    if (CstaVytMessage::CstaSendVytMsgToUagate(*m_record, m_alias.c_str()) != 0)
    {
        CSTA_ERR("Call to CstaVytMessage::CstaSendVytMsgToUagate() failed.");
        return 0;
    }
    return 1;
}

// Makes a record of its own, so the source may go away afterwards. The endpoint key and the error
// code are not copied: the request's copy constructor adds the first and the response constructor
// the second.
std::unique_ptr<cUaCstaMsg> cCtigateUagateMsg::BuildUagateMessage(const cUaCstaMsg& source)
{
    auto r = std::make_unique<cUaCstaMsg>();
    r->m_type = source.m_type;
    uaCopyField(r->m_info.m_dn, sizeof r->m_info.m_dn, source.m_info.m_dn);
    uaCopyField(r->m_info.m_invokeId, sizeof r->m_info.m_invokeId, source.m_info.m_invokeId);
    uaCopyField(r->m_info.m_primeDn, sizeof r->m_info.m_primeDn, source.m_info.m_primeDn);
    r->m_info.m_serviceCode = source.m_info.m_serviceCode;
    r->m_info.m_connHandle = source.m_info.m_connHandle;
    r->m_xml = source.m_xml;
    return r;
}

// Builds a record from a raw frame sent by a phone. For an answer the DN serves to find the
// pending request, which then supplies the requesting DN, alias, service code and endpoint key;
// for an event the DN is taken as it is. A frame shorter than its header still gives a record,
// with neither id nor body read from it.
std::unique_ptr<cUaCstaMsg> cCtigateUagateMsg::BuildUagateMessage(int32_t kind, const char* frame, std::size_t length,
                                                                  const char* dn)
{
    auto r = std::make_unique<cUaCstaMsg>();
    if (frame != nullptr && length >= CSTA_FRAME_HEADER_SIZE)
    {
        char id[5] = {};
        // The invoke id is the second group of four bytes in the header. The fifth byte of the
        // buffer stays zero and ends the string.
        std::memcpy(id, frame + 4, 4);
        uaCopyField(r->m_info.m_invokeId, sizeof r->m_info.m_invokeId, id);
    }
    if (kind == UACSTA_RESPONSE)
    {
        r->m_type = UACSTA_RESPONSE;
        // The invoke id has to be read from the frame before this lookup, which needs it to tell
        // the request apart.
        const cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest(dn, r->m_info.m_invokeId);
        if (pending != nullptr && pending->record() != nullptr)
        {
            uaCopyField(r->m_info.m_dn, sizeof r->m_info.m_dn, pending->requestingDn());
            m_alias = pending->alias();
            r->m_info.m_serviceCode = pending->record()->m_info.m_serviceCode;
            r->m_epKey = pending->record()->m_epKey;
            uaCopyField(r->m_info.m_primeDn, sizeof r->m_info.m_primeDn, pending->record()->m_info.m_primeDn);
        }
    }
    else
    {
        r->m_type = UACSTA_EVENT;
        uaCopyField(r->m_info.m_dn, sizeof r->m_info.m_dn, dn);
        m_alias = CSTA_UAGATE_ALIAS;
    }
    r->m_info.m_connHandle = -1;
    if (frame != nullptr && length >= CSTA_FRAME_HEADER_SIZE)
    {
        const char* x = frame + CSTA_FRAME_HEADER_SIZE;
        // The body ends at the first zero byte or at the end of the frame, whichever comes first,
        // so the frame need not be terminated. With 10 bytes behind the header and a zero at the
        // seventh offset, 7 characters are taken.
        r->m_xml.assign(x, strnlen(x, length - CSTA_FRAME_HEADER_SIZE));
    }
    return r;
}

std::unique_ptr<cUaCstaMsg> cCtigateUagateMsg::BuildUagateMessage(const cElementBase& element, int32_t kind,
                                                                  const char* dn, const char* invokeId,
                                                                  const std::string& requestText,
                                                                  const char* primeDn)
{
    // The id "0000" marks an event, which answers no request, so no pending one is looked up for
    // it.
    const bool event = invokeId != nullptr && std::strcmp(invokeId, "0000") == 0;
    const cCtigateUagateRequest* pending = event ? nullptr : cUagateMessageHandler::getPendingRequest(dn, invokeId);
    auto r = std::make_unique<cUaCstaMsg>();
    r->m_type = kind;
    char id[5] = {};
    // At most four characters are copied into a zeroed buffer of five, so a longer id is cut and
    // still terminated.
    if (invokeId != nullptr)
        std::memcpy(id, invokeId, strnlen(invokeId, 4));
    uaCopyField(r->m_info.m_invokeId, sizeof r->m_info.m_invokeId, id);
    uaCopyField(r->m_info.m_dn, sizeof r->m_info.m_dn, dn);
    if (primeDn != nullptr && *primeDn != '\0')
        uaCopyField(r->m_info.m_primeDn, sizeof r->m_info.m_primeDn, primeDn);
    r->m_info.m_connHandle = -1;

    // Chooses between the long and the reduced tag form. A pending request decides first, except
    // that a device with mobile-client data gets the reduced form; otherwise the form of the
    // request text decides. With neither, as for events, the long form stays.
    bool longTags = true;
    if (pending != nullptr)
        longTags = pending->longTags() && !CheckForYRVODevice(dn, nullptr);
    else if (!requestText.empty())
    {
        // Called for its output parameter: longTags is set from the form in which the request was
        // written, so that the answer matches it.
        IdentifyXML(requestText.data(), requestText.size(), longTags, GetCSTATags());
        CSTA_INF("Checking originalRequest found longTags=%s, %s", longTags ? "true" : "false", requestText.c_str());
    }
    std::string text;
    // Both branches below change the tree, so they work on a clone. The caller's element stays
    // whole and is used again for the forwarding check at the end.
    std::unique_ptr<cElementBase> copy = element.Clone();
    if (copy == nullptr)
        return nullptr;
    if (longTags)
    {
        // A forwarding answer keeps the one-number details to itself.
        if (copy->GetTagId() == uaTag("GetForwardingResponse"))
        {
            bool removed = copy->RemoveElement("extensions/privateData/private/staticOndActive");
            // The removal stands to the left of the "or" so that it runs even if the first item
            // was already removed.
            removed = copy->RemoveElement("extensions/privateData/private/staticOndDN") || removed;
            // The extensions are dropped only if something was removed and the private part has no
            // children left. Other private data keep them in place.
            if (removed && !copy->GetNode("extensions/privateData/private").first_child())
                copy->RemoveElement("extensions");
        }
        copy->BuildToXML(text, true);
    }
    else
    {
        // The reduced form is sent without prefixes, attributes and XML declaration.
        recurseRemoveElementsForSIP(*copy);
        copy->BuildToXML(text, false);
        text = CstaWithoutXmlDeclaration(text);
    }
    r->m_xml = text;
    if (pending != nullptr && pending->record() != nullptr)
    {
        r->m_info.m_serviceCode = pending->record()->m_info.m_serviceCode;
        r->m_epKey = pending->record()->m_epKey;
        // The pending request's prime DN replaces the one passed in, so the parameter counts only
        // when no request is pending.
        uaCopyField(r->m_info.m_primeDn, sizeof r->m_info.m_primeDn, pending->record()->m_info.m_primeDn);
        CheckForwardingError(element, dn, invokeId, pending->record()->m_xml);
    }
    else if (!requestText.empty())
        CheckForwardingError(element, dn, invokeId, requestText);
    return r;
}

// Answers a phone's request with an error of one category and one value. False means that no
// message could be built, for example because the category tag has no name; true does not tell
// whether uagate took the message.
bool cCtigateUagateMsg::SendErrorMessageToUagate(int categoryTag, const char* value, const cUaCstaMsg& request,
                                                 const std::string& alias)
{
    auto e = cElementBase::Create(cstatag::CstaErrorCode, GetCSTATags(), XMLNS_ECMA323_ED4);
    const char* category = GetCSTATags().GetStringFromId(categoryTag);
    if (e == nullptr || category == nullptr)
        return false;
    e->SetData(category, value != nullptr ? value : "");
    cCtigateUagateMsg m;
    // The text of the request is passed along so that, with no request pending, the error goes out
    // in the tag form the phone used.
    m.m_record = m.BuildUagateMessage(*e, UACSTA_ERROR, request.m_info.m_dn, request.m_info.m_invokeId, request.m_xml,
                                      request.m_info.m_primeDn);
    if (m.m_record == nullptr)
        return false;
    // The endpoint key and the alias are set after the build, because the builder takes the key
    // only from a pending request and leaves the alias as it was.
    m.m_record->m_epKey = request.m_epKey;
    m.m_alias = alias;
    m.send(nullptr, 0);
    return true;
}

// Reports a failed SetForwarding to the trace and the operation log and changes nothing in the
// message. Elements other than an error code, and answers to other requests, pass without a word.
void cCtigateUagateMsg::CheckForwardingError(const cElementBase& element, const char* dn, const char* invokeId,
                                             const std::string& requestText)
{
    if (requestText.empty() || element.GetTagId() != cstatag::CstaErrorCode)
        return;
    bool longTags = false;
    if (IdentifyXML(requestText.data(), requestText.size(), longTags, GetCSTATags()) != uaTag("SetForwarding"))
        return;
    // The value lies in the text of the error's first child, which is where
    // SendErrorMessageToUagate() puts it. An error without children is logged with an empty
    // reason.
    const pugi::xml_node first = element.Root().first_child();
    const char* reason = first ? first.text().get() : "";
    CSTA_ERR("UACSTA Set Forwarding request failed for DN=%s invokeID=%s with reason=%s", dn, invokeId, reason);
    OpLogReport(__FILE__, __LINE__, 29, 1, 0x60019, "UACSTA Set Forwarding request failed for DN=%s invokeID=%s with reason=%s",
                dn, invokeId, reason);
}

bool cCtigateUagateMsg::CheckForCstaSupport(const char* dn)
{
    if (CstaServiceProvisionedForDN(dn))
        return true;
    CSTA_INF("CSTA is not provisioned for dn = %s", dn != nullptr ? dn : "");
    return false;
}

// Returns 0 for exactly one contact that is reported as single, 2 for one contact that is not, and
// 4 for all other counts, including none. ValidateUagateRequest() hands these numbers on
// unchanged, so they share a range with its own result codes.
int cCtigateUagateMsg::CheckForUaCstaSupport(const char* dn)
{
    bool single = false;
    const int n = GetNumberOfContacts(dn, single);
    if (n == 1)
        return single ? 0 : 2;
    return 4;
}

// Asks for the endpoint registered under the DN and derives the uagate group from the instance
// that serves it: instance 21, for example, leads to uagate_G2. The outputs are written only on
// success, so callers keep their earlier alias and key after a failure.
bool cCtigateUagateMsg::CheckForValidEndPointId(const char* dn, uint32_t& endpointId, std::string& alias,
                                                XLA::XlaEpInfoReplyMsg* data)
{
    XLA::XlaEpInfoReqMsg request;
    request.m_msgType = XLA::XLA_MSG_EP_INFO_REQ;
    uaCopyField(request.m_requester, sizeof request.m_requester, cstaControl.m_logicalName.c_str());
    XLA::XlaEpInfoReplyMsg reply;
    // The tests run from left to right, so the query goes out only after the DN was accepted as an
    // alias. Both the call's result and the return code in the reply must be good.
    if (dn == nullptr || !request.addAlias(dn) || XLA::xlaGetEpInfo(request, reply) != 1 || reply.m_returnCode != 0)
    {
        CSTA_ERR("xlaGetEpInfo() failed.");
        return false;
    }
    endpointId = static_cast<uint32_t>(reply.m_epId);
    alias = uaGroupAliasOf(reply.m_clusterNodeId);
    if (data != nullptr)
        *data = reply;
    CSTA_INF("Dn(%s) has valid endpoint Id; %s sending to %s", dn, (reply.m_transportBitmap & 4) != 0 ? "transport = TLS" : "",
             alias.c_str());
    return true;
}

// A device qualifies in one of three ways: its CSTA type is CSTA over SIP, it has a desk device
// number, or it has mobile-client data. The later checks run only if the earlier ones did not
// succeed.
bool cCtigateUagateMsg::CheckForCstaOverSipSupport(const char* dn, std::string* out)
{
    const std::string id = uaServiceIdOf(dn);
    SDAL::sCstaSvcData csta;
    // An id too long for the key field skips the first two checks, since a shortened id could
    // match another device's data.
    if (id.size() < sizeof csta.m_hdr.m_dn)
    {
        uaCopyField(csta.m_hdr.m_dn, sizeof csta.m_hdr.m_dn, id.c_str());
        csta.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_CSTA;
        if (SDAL::SdalSvcDataModifier::readCstaServiceData(csta) == SDAL::SDAL_OK)
        {
            // The service id is handed out as soon as the CSTA data are read, even if the type
            // does not match. The mobile-client check at the end replaces it with the desk number
            // if it succeeds.
            if (out != nullptr)
                *out = id;
            if (csta.m_phoneType == CSTA_TYPE_CSTA_OVER_SIP)
            {
                CSTA_DET("CSTA Type for DN %s is CSTA_TYPE_CSTA_OVER_SIP", dn);
                return true;
            }
            SDAL::sOndSvcData ons;
            uaCopyField(ons.m_hdr.m_dn, sizeof ons.m_hdr.m_dn, id.c_str());
            ons.m_hdr.m_serviceNumber = SDAL::SDAL_SVC_ONS_DESK_DEVICE;
            // The data must be readable and the desk number filled; a record with an empty number
            // does not qualify.
            if (SDAL::SdalSvcDataModifier::readOnsServiceData(ons) == SDAL::SDAL_OK && ons.m_deskNumber[0] != '\0')
                return true;
        }
    }
    return CheckForYRVODevice(id.c_str(), out);
}

bool cCtigateUagateMsg::CheckForYRVODevice(const char* dn, std::string* out)
{
    // The mobile-client data are kept under the device's service id (a
    // service id maps to itself).
    char desk[132] = {};
    // Being able to read the number is the whole test. The caller's string is changed only when
    // this succeeds.
    if (!uaReadSvcText(uaServiceIdOf(dn).c_str(), SDAL::SDAL_SVC_OND_ONS_NUMBER, desk, sizeof desk))
        return false;
    if (out != nullptr)
        *out = desk;
    return true;
}

// ---- requests --------------------------------------------------------------------------------

cCtigateUagateRequest::cCtigateUagateRequest(const cUaCstaMsg& record, const char* alias)
{
    m_record = BuildUagateMessage(record);
    uaCopyField(m_requestingDn, sizeof m_requestingDn, record.m_info.m_dn);
    // A missing or empty alias falls back to the general uagate alias, so the request has a
    // receiver in either case.
    m_alias = alias != nullptr && *alias != '\0' ? alias : CSTA_UAGATE_ALIAS;
    CSTA_INF("Setting UAGATE sender as %s", m_alias.c_str());
}

// Makes the copy that send() puts into the queue of pending requests. The record is duplicated, so
// the queued request does not depend on the life of the sent one. The mark that a response was
// sent is not carried over.
cCtigateUagateRequest::cCtigateUagateRequest(const cCtigateUagateRequest& source)
{
    if (source.m_record != nullptr)
    {
        m_record = BuildUagateMessage(*source.m_record);
        m_record->m_epKey = source.m_record->m_epKey;
    }
    uaCopyField(m_requestingDn, sizeof m_requestingDn, source.m_requestingDn);
    uaCopyField(m_charsToSend, sizeof m_charsToSend, source.m_charsToSend);
    uaCopyField(m_callId, sizeof m_callId, source.m_callId);
    m_timer = source.m_timer;
    m_timed = source.m_timed;
    m_alias = source.m_alias;
    m_fallBack = source.m_fallBack;
}

// Turns an application's request into the one sent to the phone: it picks the addressed device,
// looks up its endpoint, and writes a new element holding just what the phone needs. Nothing is
// sent here; the record, the kept digits and the call context are prepared for send() and for the
// answer.
cCtigateUagateRequest::cCtigateUagateRequest(cCtigateEvent& event)
{
    m_record = std::make_unique<cUaCstaMsg>();
    cUaCstaMsg& r = *m_record;
    r.m_type = UACSTA_REQUEST;
    uaCopyField(r.m_info.m_invokeId, sizeof r.m_info.m_invokeId, event.m_invokeId);
    r.m_info.m_connHandle = event.m_connHdl;
    uaCopyField(m_requestingDn, sizeof m_requestingDn, event.m_activeDevice.deviceID.m_dn);

    std::string lookup;
    // The prime DN is read only if the device is not given by a CSTA UID, because the same member
    // serves both kinds of value.
    const char* key = event.m_activeDevice.m_isCstaUID == 0 ? event.m_activeDevice.uKeyOrUID.primeDn : "";
    // Three cases set the DN in the record and the DN used for the endpoint lookup. A given ONS
    // device supplies its service id for both. A key id leaves the requesting DN in the record but
    // looks up the prime line's endpoint. Otherwise the requesting DN serves for both.
    if (!event.m_onsDevice.IsEmpty())
    {
        lookup = uaServiceIdOf(event.m_onsDevice.c_str());
        uaCopyField(r.m_info.m_dn, sizeof r.m_info.m_dn, lookup.c_str());
    }
    else if (key != nullptr && std::strlen(key) > 0)
    {
        CSTA_INF("cCtigateUagateRequest: Request received with KeyId: %s", key);
        lookup = uaServiceIdOf(key);
        uaCopyField(r.m_info.m_primeDn, sizeof r.m_info.m_primeDn, lookup.c_str());
        uaCopyField(r.m_info.m_dn, sizeof r.m_info.m_dn, m_requestingDn);
    }
    else
    {
        uaCopyField(r.m_info.m_dn, sizeof r.m_info.m_dn, m_requestingDn);
        lookup = m_requestingDn;
    }
    uint32_t endpoint = 0;
    std::string alias;
    // A failed lookup does not stop the construction. Whether the device has an endpoint is
    // decided by ValidateUagateRequest(), which asks again.
    if (CheckForValidEndPointId(lookup.c_str(), endpoint, alias, nullptr))
    {
        r.m_epKey = static_cast<int32_t>(endpoint);
        m_alias = alias;
    }
    else
        CSTA_INF("CheckForValidEndPointId failed for dn: %s", lookup.c_str());

    const cElementBase* request = event.m_pElement;
    const int tag = request != nullptr ? request->GetTagId() : 0;
    const std::string dn = r.m_info.m_dn;
    auto build = [&](const char* name) { return cElementBase::Create(uaTag(name), GetCSTATags(), XMLNS_ECMA323_ED4); };
    std::unique_ptr<cElementBase> e;
    // Marks the context so that a rejection can find and delete it through
    // uaDeletePlaceholderContext(). Used for the two requests that start a new call.
    auto placeholder = [&] {
        cCstaCallContext::setUceCallContextId(event.m_cstaCtxId, PLACEHOLDER_CONTEXT);
        int32_t bits = CCFLAG_UACSTA_PLACEHOLDER;
        cCstaCallContext::setCstaFlag(event.m_cstaCtxId, bits);
    };
    std::string value;
    // Each branch both tests the request kind and creates the element. If creation fails, the
    // remaining kinds do not match either and the request ends below as unsupported.
    if (tag == uaTag("AnswerCall") && (e = build("AnswerCall")))
        e->SetData("callToBeAnswered/deviceID", dn);
    else if (tag == uaTag("ClearConnection") && (e = build("ClearConnection")))
        e->SetData("connectionToBeCleared/deviceID", dn);
    else if (tag == uaTag("HoldCall") && (e = build("HoldCall")))
        e->SetData("callToBeHeld/deviceID", dn);
    else if (tag == uaTag("RetrieveCall") && (e = build("RetrieveCall")))
        e->SetData("callToBeRetrieved/deviceID", dn);
    else if (tag == uaTag("ConsultationCall") && (e = build("ConsultationCall")))
    {
        e->SetData("existingCall/deviceID", dn);
        request->GetData("consultedDevice", value);
        // Brackets, hyphens and spaces used to make numbers readable are not passed to the phone.
        value = uaWithoutChars(value, "()- ");
        CSTA_INF("final consulted dn: %s", value.c_str());
        e->SetData("consultedDevice", value);
        placeholder();
    }
    else if (tag == uaTag("MakeCall") && (e = build("MakeCall")))
    {
        e->SetData("callingDevice", dn);
        request->GetData("calledDirectoryNumber", value);
        // A value with a "sip:" prefix loses the prefix and is otherwise left alone, and one with
        // an "@" is kept whole, since punctuation may belong to such a name. So "sip:20-1" becomes
        // "20-1", while the plain number "20-1" becomes "201".
        value = value.rfind("sip:", 0) == 0 || value.find('@') != std::string::npos
                    ? (value.rfind("sip:", 0) == 0 ? value.substr(4) : value)
                    : uaWithoutChars(value, "()- ");
        e->SetData("calledDirectoryNumber", value);
        std::string autoOriginate;
        request->GetData("autoOriginate", autoOriginate);
        // Everything but an explicit "doNotPrompt", including a missing value, is sent as
        // "prompt".
        e->SetData("autoOriginate", autoOriginate == "doNotPrompt" ? "doNotPrompt" : "prompt");
        CtigateSetPrivateItem(*e, "uaCstaMakeCall", "true");
        placeholder();
    }
    else if (tag == uaTag("GenerateDigits") && (e = build("GenerateDigits")))
    {
        e->SetData("connectionToSendDigits/deviceID", dn);
        request->GetData("charactersToSend", value);
        // The "&" is taken out before the digits are sent and kept, so "12&3" is sent as "123" and
        // reported as "123" in the later event.
        value = uaWithoutChars(value, "&");
        e->SetData("charactersToSend", value);
        uaCopyField(m_charsToSend, sizeof m_charsToSend, value.c_str());
        std::string callId;
        request->GetData("connectionToSendDigits/callID", callId);
        uaCopyField(m_callId, sizeof m_callId, callId.c_str());
        CSTA_INF("GenerateDigits charToSend = %s, callId = %s", m_charsToSend, m_callId);
    }
    // The object is left with a record that has no request text or service code, and the context
    // does not get the invoke id.
    if (e == nullptr)
    {
        CSTA_ERR("Service request is not supported through uaCSTA");
        return;
    }
    // ProcessMessage() and ProcessUagateError() choose their treatment of the answer by this code.
    r.m_info.m_serviceCode = tag;
    std::string text;
    e->BuildToXML(text, true);
    // The text begins with the XML declaration.
    r.m_xml = text;
    CSTA_INF("Setting invokeID %s in context %s", event.m_invokeId, event.m_cstaCtxId);
    // Ties the context to the request. The steps that clear the id or delete the context after an
    // answer find it by device and this id.
    cCstaCallContext::setInvokeID(event.m_cstaCtxId, event.m_invokeId);
}

// Builds the microphone and speaker requests, which concern the device and not a call. There is no
// call context to mark, and the requesting DN and the addressed DN are the same.
cCtigateUagateRequest::cCtigateUagateRequest(const tsMessageWrapper& w, const char* dn)
{
    m_record = std::make_unique<cUaCstaMsg>();
    cUaCstaMsg& r = *m_record;
    r.m_type = UACSTA_REQUEST;
    uaCopyField(r.m_info.m_invokeId, sizeof r.m_info.m_invokeId, w.m_invokeId);
    uaCopyField(r.m_info.m_dn, sizeof r.m_info.m_dn, dn != nullptr ? dn : "");
    r.m_info.m_connHandle = w.m_connHandle;
    uaCopyField(m_requestingDn, sizeof m_requestingDn, r.m_info.m_dn);
    uint32_t endpoint = 0;
    std::string alias;
    if (CheckForValidEndPointId(r.m_info.m_dn, endpoint, alias, nullptr))
    {
        r.m_epKey = static_cast<int32_t>(endpoint);
        m_alias = alias;
    }
    else
        CSTA_INF("CheckForValidEndPointId failed for dn: %s", r.m_info.m_dn);

    const cElementBase* request = w.m_element.get();
    const int tag = request != nullptr ? request->GetTagId() : 0;
    // The value each Set request carries beside device and apparatus.
    struct sFeature
    {
        const char* name;
        const char* value;
    } const features[] = {
        {"GetMicrophoneMute", nullptr},
        {"GetSpeakerVolume", nullptr},
        {"SetMicrophoneMute", "microphoneMuteOn"},
        {"SetSpeakerVolume", "speakerVolume"},
    };
    std::unique_ptr<cElementBase> e;
    for (const sFeature& f : features)
    {
        // The request is created only after its tag matched. If none of the four matches, the
        // pointer stays empty and the request is reported as unsupported.
        if (tag != uaTag(f.name) || !(e = cElementBase::Create(tag, GetCSTATags(), XMLNS_ECMA323_ED4)))
            continue;
        e->SetData("device", r.m_info.m_dn);
        std::string value;
        // The apparatus is passed on only if the application named one.
        if (request->GetData("auditoryApparatus", value))
            e->SetData("auditoryApparatus", value);
        // The Get requests have no value name in the table and skip this. A Set request without
        // its value goes out without it.
        if (f.value != nullptr && request->GetData(f.value, value))
            e->SetData(f.value, value);
        break;
    }
    if (e == nullptr)
    {
        CSTA_ERR("Service request is not supported through uaCSTA");
        return;
    }
    r.m_info.m_serviceCode = tag;
    std::string text;
    e->BuildToXML(text, true);
    r.m_xml = text;
}

// The timer id is kept with the request so that whoever ends the request can cancel it; the flag
// tells a set timer from an empty id.
void cCtigateUagateRequest::setTimer(const VytTmTimerId& timer)
{
    m_timer = timer;
    m_timed = true;
}

void cCtigateUagateRequest::setRequestingDn(const char* dn)
{
    uaCopyField(m_requestingDn, sizeof m_requestingDn, dn);
}

// Keeps the application from being answered twice: both ways of handling a later answer test this
// mark before they pass one on.
void cCtigateUagateRequest::ResponseSent()
{
    CSTA_INF("Setting response sent flag for sipMsg %p", static_cast<const void*>(this));
    m_responseSent = true;
}

// Checks run in order and the first failure decides the result. Provisioning is tested for the DN
// itself, whereas contacts, endpoint and pending requests are tested for the device if one is
// given.
int cCtigateUagateRequest::ValidateUagateRequest(const char* dn, const char* device, bool sipUriNeeded)
{
    const char* d = device != nullptr && *device != '\0' ? device : dn;
    if (!CheckForCstaSupport(dn))
    {
        CSTA_INF("UACsta:CheckForCstaSupport failed for dn: %s", dn);
        return UACSTA_NO_CSTA;
    }
    // A nonzero number from the contact check is returned as it is.
    const int contacts = CheckForUaCstaSupport(d);
    if (contacts != 0)
        return contacts;
    uint32_t endpoint = 0;
    std::string alias;
    XLA::XlaEpInfoReplyMsg data;
    if (!CheckForValidEndPointId(d, endpoint, alias, &data))
    {
        CSTA_INF("UACsta:No valid endpointId for dn: %s", d);
        return UACSTA_NO_ENDPOINT;
    }
    // Tested only for requests that need a SIP URI, by an attribute bit from the endpoint reply.
    if (sipUriNeeded && (data.m_attributes4 & XLA::EP_ATTR4_NO_SIP_URI) != 0)
    {
        CSTA_INF("UACsta:dn: %s does not support sipUri", d);
        return UACSTA_NO_ENDPOINT;
    }
    // A device can have one request open at a time. This comes last, so a device that cannot take
    // requests is reported as such and not as busy.
    if (cUagateMessageHandler::IsRequestPending(d))
    {
        CSTA_INF("UACsta:Request pending for dn: %s", d);
        return UACSTA_REQUEST_PENDING;
    }
    return UACSTA_VALID;
}

// Without a record an empty DN is checked in its place.
int cCtigateUagateRequest::Validate()
{
    return ValidateUagateRequest(m_record != nullptr ? m_record->m_info.m_dn : "", nullptr, false);
}

// Queues a copy of the request with its timer, then sends the original. A result of 0 means that
// uagate did not take a queued request; 1 is also returned when there is no record or when the
// queue did not accept the copy.
int cCtigateUagateRequest::send(cCtigateEvent*, int64_t)
{
    if (m_record == nullptr)
        return 1;
    auto copy = std::make_unique<cCtigateUagateRequest>(*this);
    VytTmTimerId timer{};
    const bool timed = CstaCreateUagateRequestTimer(m_record->m_info.m_dn, REQUEST_TIMEOUT_MS, timer);
    // The timer must be in the copy before it is queued, as the queued copy is the one from which
    // it is later cancelled.
    if (timed)
        copy->setTimer(timer);
    // Queued before it is sent, so that a quick answer from the phone already finds its request.
    if (cUagateMessageHandler::AddUagateRequestToQueue(copy))
    {
        // Not sent (uagate's queue full): 0, and the caller ends the
        // pending request at once (cUagateMessageHandler::UagateRequestRefused)
        // once it has kept the application's request.
        if (cCtigateUagateMsg::send(nullptr, 0) == 0)
            return 0;
    }
    else if (timed)
        CstaCancelKeyedTimer(timer);
    return 1;
}

int cCtigateUagateRequest::ProcessMessage()
{
    // A phone's request runs through cUagateMessageHandler, which owns it.
    return 1;
}

// ---- responses -------------------------------------------------------------------------------

cCtigateUagateResponse::cCtigateUagateResponse(const cUaCstaMsg& record)
{
    m_record = BuildUagateMessage(record);
    // The general copy leaves the error code out, and ProcessUagateError() needs it to choose the
    // error value.
    m_record->m_errorCode = record.m_errorCode;
}

cCtigateUagateResponse::cCtigateUagateResponse(const char* dn, const char* frame, std::size_t length)
{
    m_record = BuildUagateMessage(UACSTA_RESPONSE, frame, length, dn);
}

// Builds the answer to a phone's pending request. If that request is not found, or the element is
// null, the object stays without a record and its send() returns 0.
cCtigateUagateResponse::cCtigateUagateResponse(std::unique_ptr<cElementBase> element, const char* dn,
                                               const char* invokeId)
{
    const cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest(dn, invokeId);
    if (pending == nullptr || pending->record() == nullptr || element == nullptr)
    {
        CSTA_ERR("Could not find the pending sipMsg for deviceId %s invokeId %s", dn, invokeId);
        return;
    }
    const std::string target = pending->record()->m_info.m_dn;
    const std::string prime = pending->record()->m_info.m_primeDn;
    m_alias = pending->alias();
    // The request text is left empty because the pending request already tells the tag form.
    m_record = BuildUagateMessage(*element, UACSTA_RESPONSE, target.c_str(), invokeId, std::string(), prime.c_str());
}

// Ends the phone's pending request and sends the answer to it, unless it was already answered. The
// request is taken out of the queue in both cases, so a second answer to it finds nothing and
// returns 0.
int cCtigateUagateResponse::send(cCtigateEvent*, int64_t)
{
    if (m_record == nullptr)
        return 0;
    std::unique_ptr<cCtigateUagateRequest> pending;
    {
        cCtigateUagateRequest* p = cUagateMessageHandler::getPendingRequest(m_record->m_info.m_dn, m_record->m_info.m_invokeId);
        if (p == nullptr)
        {
            CSTA_ERR("Could not find pending sipMsg for %s invokeId %s", m_record->m_info.m_dn, m_record->m_info.m_invokeId);
            return 0;
        }
        const std::string key = p->record() != nullptr ? p->record()->m_info.m_dn : "";
        if (p->hasTimer())
        {
            CSTA_INF("Cancel timer for dn (%s).", key.c_str());
            // The timer is cancelled while the request is still queued, so it cannot fire for a
            // request that is being answered.
            CstaCancelKeyedTimer(p->timer());
        }
        else
            CSTA_INF("Could not get the timer id for dn (%s).", key.c_str());
        // Ownership passes to this method, which keeps the request alive for the check of its
        // response mark. The key was copied before, as it lies inside the request.
        pending = cUagateMessageHandler::takePendingRequest(key.c_str());
    }
    if (pending != nullptr && pending->responseSent())
    {
        CSTA_INF("Response for sipMsg %p from phone not sent because HandleUaCstaEvent() already sent a response",
                 static_cast<const void*>(pending.get()));
        // Counts as success: the phone has its response, and a second one is not sent.
        return 1;
    }
    cCtigateUagateMsg::send(nullptr, 0);
    return 1;
}

// Handles a phone's answer to an application's request. A positive answer to a call request leaves
// everything open until the event arrives; the other outcomes pass the answer on or start the
// fall-back, and then end the pending request and the paused application message together.
int cCtigateUagateResponse::ProcessMessage()
{
    if (m_record == nullptr)
        return 0;
    const cUaCstaMsg& answer = *m_record;
    cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest(answer.m_info.m_dn, answer.m_info.m_invokeId);
    if (pending == nullptr || pending->record() == nullptr)
    {
        CSTA_ERR("No pending sipMsg found for the targetDN %s with invokeID %s", answer.m_info.m_dn,
                 answer.m_info.m_invokeId);
        // Without a pending request nothing could complete the paused message, so it is dropped
        // here.
        cCtigateCpThread::removePausedMsg(answer.m_info.m_dn);
        return 0;
    }
    if (answer.m_type == UACSTA_ERROR)
        return ProcessUagateError();
    // An answer of 12 characters or fewer, including an empty one, counts as a rejection, as does
    // one that contains an error code.
    const bool positive = answer.m_xml.size() > 12 && answer.m_xml.find("CSTAErrorCode") == std::string::npos;
    // The two DNs are copied because they are used after the pending request was removed. The
    // invoke id just below is a pointer into that request and must not be used past the removal.
    const std::string r = pending->requestingDn();
    const std::string target = pending->record()->m_info.m_dn;
    const char* invokeId = pending->record()->m_info.m_invokeId;
    const int32_t tag = pending->record()->m_info.m_serviceCode;
    auto toApplication = [&] {
        if (!pending->responseSent())
            uaPassAnswerToApplication(answer, *pending);
    };
    bool fallBack = false;
    if (uaIsOneOf(tag, {"AnswerCall", "HoldCall", "RetrieveCall", "ConsultationCall", "MakeCall"}))
    {
        if (positive)
        {
            CSTA_INF("UACSTA request has been accepted, waiting for event before sending response, requestingDN=%s "
                     "targetDN=%s",
                     r.c_str(), target.c_str());
            // Returns before the clean-up below, so the request stays pending with its timer
            // running. The application gets its response once the event shows that the phone has
            // acted.
            return 1;
        }
        bool mayFallBack = true;
        if (tag == uaTag("ConsultationCall"))
            uaDeletePlaceholderContext(r.c_str());
        else if (tag == uaTag("MakeCall"))
        {
            cMessage* paused = cCtigateCpThread::getPausedMsgForDN(r.c_str());
            tsMessageWrapper* w = paused != nullptr ? WrapperOf(*paused) : nullptr;
            // A number refused as out of range may still work through the call engine. The paused
            // request is changed to prompt, and the placeholder context stays for the second try.
            // All other MakeCall rejections delete the context and are reported.
            if (answer.m_xml.find("valueOutOfRange") != std::string::npos && paused != nullptr)
            {
                if (w != nullptr && w->m_element != nullptr && w->m_element->GetTagId() == uaTag("MakeCall"))
                {
                    CSTA_INF("uaCSTA rejected MakeCall request with valueOutOfRange, trying via 3PCC with "
                             "autoOriginate=prompt");
                    w->m_element->SetData("autoOriginate", "prompt");
                }
            }
            else
            {
                uaDeletePlaceholderContext(r.c_str());
                mayFallBack = false;
            }
        }
        // The fall-back needs both: the rejection must allow it, and the pending request must have
        // been marked for it.
        if (mayFallBack && pending->fallBack())
        {
            CSTA_INF("UACSTA request has been rejected, try 3PCC, requestingDN=%s targetDN=%s", r.c_str(),
                     target.c_str());
            fallBack = true;
        }
        else
        {
            toApplication();
            uaClearInvokeIdOfContext(r.c_str(), invokeId);
        }
    }
    else if (tag == uaTag("GenerateDigits"))
    {
        // The answer is passed on before the event, so the application sees its request confirmed
        // before the digits are reported.
        toApplication();
        uaClearInvokeIdOfContext(r.c_str(), invokeId);
        if (positive)
            uaSendDigitsGenerated(*pending, answer);
    }
    else
    {
        toApplication();
        // After a positive answer the context keeps its invoke id; only a rejection clears it.
        if (!positive)
            uaClearInvokeIdOfContext(r.c_str(), invokeId);
    }
    // The request ends here: its kept application request runs through the
    // call engine (fall-back) or is dropped.
    if (pending->hasTimer())
    {
        CSTA_INF("Cancel timer for requestingDN %s targetDN %s.", r.c_str(), target.c_str());
        CstaCancelKeyedTimer(pending->timer());
    }
    else
        CSTA_INF("Could not get the timer id for requestingDN %s targetDN %s.", r.c_str(), target.c_str());
    // The pending request is gone after this line, so what follows uses the copied DN.
    cUagateMessageHandler::removePendingRequest(target.c_str());
    // Completing runs the paused request through the call engine and removing drops it. One of the
    // two must happen, or the application's request would stay paused.
    if (fallBack)
        cCtigateCpThread::completePausedMsg(r.c_str());
    else
        cCtigateCpThread::removePausedMsg(r.c_str());
    return 1;
}

// Handles a request that failed on its way to the phone, as opposed to one the phone rejected. It
// decides whether the application is told, then ends the pending request and either retries
// through 3PCC or drops the paused message. ProcessMessage() has already checked the record.
int cCtigateUagateResponse::ProcessUagateError()
{
    cCtigateUagateRequest* pending = cUagateMessageHandler::getPendingRequest(m_record->m_info.m_dn, m_record->m_info.m_invokeId);
    if (pending == nullptr || pending->record() == nullptr)
    {
        CSTA_ERR("No pending sipMsg found for the targetDN %s", m_record->m_info.m_dn);
        return 0;
    }
    const std::string r = pending->requestingDn();
    const std::string target = pending->record()->m_info.m_dn;
    const std::string invokeId = pending->record()->m_info.m_invokeId;
    const int32_t tag = pending->record()->m_info.m_serviceCode;
    // MakeCall and ClearConnection are missing from this list on purpose of the flow below:
    // neither is retried here, even if the request is marked for fall-back.
    const bool fallBackKind = uaIsOneOf(tag, {"ConsultationCall", "HoldCall", "AnswerCall", "GenerateDigits", "RetrieveCall"});
    bool tellApplication = true;
    if (uaIsOneOf(tag, {"MakeCall", "ConsultationCall"}))
    {
        // The context was made for a call that did not come about, so it is deleted. For a
        // MakeCall the application is told; a ConsultationCall with fall-back stays silent, as the
        // retry will answer it.
        uaDeleteContextOf(r.c_str(), invokeId.c_str());
        if (tag == uaTag("ConsultationCall") && pending->fallBack())
            tellApplication = false;
    }
    else if (tag == uaTag("ClearConnection"))
    {
        char ctx[17] = {};
        if (cCstaCallContext::getCstaContextIdForDevice(r.c_str(), invokeId.c_str(), ctx))
        {
            // With a context found, the timeout handling for that context takes over and no error
            // is sent from here. Without one, the application gets the error.
            CtigateUceRequestTimeout(ctx);
            tellApplication = false;
        }
    }
    else if (fallBackKind && pending->fallBack())
        tellApplication = false;
    if (tellApplication && !pending->responseSent())
    {
        const char* value = UaCstaErrorValue(m_record->m_errorCode);
        // The category must suit the value: a resource that is out of service belongs to system
        // resources, the other values to the operation.
        const int category = std::strcmp(value, "otherResourceOutOfService") == 0 ? cstatag::SystemResourceAvailability
                                                                                  : cstatag::Operation;
        CstaVytMessage::CstaSendCSTAErrorToApplication(value, invokeId.c_str(), pending->record()->m_info.m_connHandle,
                                                       category, r.c_str());
    }
    // A failed HoldCall with fall-back, for example, sends no error and is retried below. Without
    // the mark the error was sent above and the paused message is dropped.
    const bool fallBack = fallBackKind && pending->fallBack();
    if (pending->hasTimer())
        CstaCancelKeyedTimer(pending->timer());
    else
        CSTA_INF("Could not get the timer id for dn: %s.", target.c_str());
    // The timer had to be cancelled first, because its id is lost with the request.
    cUagateMessageHandler::removePendingRequest(target.c_str());
    if (fallBack)
    {
        CSTA_INF("UACSTA request %d failed, retry through 3PCC for dn: %s.", tag, r.c_str());
        cCtigateCpThread::completePausedMsg(r.c_str());
    }
    else
        cCtigateCpThread::removePausedMsg(r.c_str());
    return 1;
}

// ---- events ----------------------------------------------------------------------------------

cCtigateUagateEvent::cCtigateUagateEvent(const cUaCstaMsg& record)
{
    m_record = BuildUagateMessage(record);
}

cCtigateUagateEvent::cCtigateUagateEvent(const char* dn, const char* frame, std::size_t length)
{
    m_record = BuildUagateMessage(UACSTA_EVENT, frame, length, dn);
}

cCtigateUagateEvent::cCtigateUagateEvent(const cElementBase& element, const char* dn)
{
    // The id "0000" keeps the builder from looking for a pending request, and with no request text
    // the event goes out in the long tag form.
    m_record = BuildUagateMessage(element, UACSTA_EVENT, dn, "0000", std::string(), nullptr);
}

// Returns 0 if the device supports uaCSTA, and 3 if it does not or if there is no record.
int cCtigateUagateEvent::Validate()
{
    return m_record != nullptr && CheckForCstaOverSipSupport(m_record->m_info.m_dn, nullptr) ? 0 : 3;
}

// A device without uaCSTA support gets no event and 0 is returned. Otherwise the result is 1,
// whether or not uagate took the record; a failed send shows only in the trace.
int cCtigateUagateEvent::send(cCtigateEvent*, int64_t)
{
    if (Validate() != 0)
    {
        CSTA_INF("Validation failed; device does not suppoort uaCSTA");
        return 0;
    }
    cCtigateUagateMsg::send(nullptr, 0);
    return 1;
}
