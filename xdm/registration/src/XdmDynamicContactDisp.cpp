// The registration dispatcher's model: request checks, the comparison with
// the registered contacts, the forward to the registrar group and the reply
// to the SIP process.
#include "XdmDynamicContactDispModel.h"

#include "OpLog.h"
#include "OpOperationMode.h"
#include "ShmContactTbl.h"
#include "XdmBindingLines.h"
#include "XdmEndpointAudit.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerDisp.h"
#include "XdmLentContactReply.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmSubscriberInfo.h"
#include "XdmTranslationServer.h"

#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
// Answers or forwards one REGISTER. parseCreate decodes the payload and keeps its bytes,
// validateCreate refuses bad input with a reply of its own, and create compares the wanted
// contacts with the endpoint's stored ones. If nothing differs, answerLocally refreshes the rows
// and replies; at the first difference dispatch posts the whole request to the registrar group.
// The two outcomes are tied by m_requestChanged: code that alters m_request must set it, or
// dispatch sends the old bytes. The CRC object below is shared by all instances and turns a
// Call-ID into the number stored with a contact.
XdmCrc32 XdmDynamicContactDisp::m_crc32;

namespace
{
constexpr const char* kDpSource = "src/XdmDynamicContactDisp";
// Returned by the parse methods for a payload they cannot use; the more precise codes 20, 21 and
// 26 go to the trace, not to the caller.
constexpr XdmCatalogEnum kDpBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kDpDecodeFailed = static_cast<XdmCatalogEnum>(20);
constexpr XdmCatalogEnum kDpContactDecodeFailed = static_cast<XdmCatalogEnum>(21);
constexpr XdmCatalogEnum kDpParseFailed = static_cast<XdmCatalogEnum>(26);
constexpr XdmCatalogEnum kDpNoEndpoint = static_cast<XdmCatalogEnum>(380);
constexpr XdmCatalogEnum kDpNoHost = static_cast<XdmCatalogEnum>(381);
constexpr XdmCatalogEnum kDpBadPriority = static_cast<XdmCatalogEnum>(383);
constexpr XdmCatalogEnum kDpBadTransport = static_cast<XdmCatalogEnum>(386);
constexpr XdmCatalogEnum kDpNoContactUri = static_cast<XdmCatalogEnum>(387);
// Used for a post that failed in either direction, to the registrar group or to the SIP process;
// the texts carry the destination and the error number.
constexpr XdmCatalogEnum kDpSendFailed = static_cast<XdmCatalogEnum>(1089);
constexpr int kDpMarkRegistrationFunction = 16;
// Exact byte length parseSet accepts for an endpoint-audit request; a shorter or longer payload is
// refused before it is passed on.
constexpr int32_t kDpEndpointAuditImage = 496;
// Stored contact attributes: rerouting allowed, suspended, renewed.
constexpr int32_t kDpAttrRerouting = 0x40;
// Either this bit or the renewed bit on a stored contact makes checkReroutingUpdate report a
// change, so such a contact is not refreshed here.
constexpr int32_t kDpAttrSuspended = 0x80;
constexpr int32_t kDpAttrRenewed = 0x200;
// Endpoint attributes read for the rerouting endpoint: rerouting (attrs
// bit 15) and proxy (attrs2), which the registrar never reroutes through.
constexpr int32_t kDpEpAttrRerouting = 0x8000;
constexpr int32_t kDpEpAttr2Proxy = 0x800;

// The mode counts as set when the check succeeds and also reports status 0. Status starts at -1,
// so a check that leaves it untouched reads as not set.
bool dispMarkRegistrationMode()
{
    int status = -1;
    return CheckOperationMode(kDpMarkRegistrationFunction, &status) && status == 0;
}

// Compares up to the terminator or the given width, whichever comes first, so a field filled to
// its full width without a terminator is not read past its end. Bytes behind a terminator do not
// count as a difference.
bool dispTextDiffers(const char* a, const char* b, std::size_t width) { return std::strncmp(a, b, width) != 0; }

// The characters of an instance id the translation data keeps of a contact
// (the stored contact is read from there): a phone's longer id is the same
// id when these agree.
constexpr std::size_t kKeptUuidLength = XLA::XLA_CONTACT_UUID_SIZE - 1;

// Wipes a kept frame (an empty one has no storage to wipe).
void dispWipe(std::vector<unsigned char>& frame)
{
    // explicit_bzero is used because a plain memset on memory about to be released may be
    // optimized away. The vector keeps its size; its contents become zeros.
    if (!frame.empty())
        ::explicit_bzero(frame.data(), frame.size());
}

// The endpoint data of an id from the translation data: whether it was read.
bool dispReadEndpointData(XdmPlatform& platform, int32_t endpointId, XLA::XlaEpInfoReplyMsg& reply)
{
    // Returns early for ids of 0 or below, which stand for no endpoint. Otherwise two results must
    // agree: the call itself returns 1 and the reply carries return code 0. On false the caller
    // must not use the reply's fields.
    if (endpointId <= 0)
        return false;
    XLA::XlaEpInfoReqMsg request;
    XdmContactBase::copyField(request.m_requester, sizeof(request.m_requester), platform.getProcess(), 128);
    request.m_epId = endpointId;
    return XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == 0;
}
} // namespace

XdmDynamicContactDisp::XdmDynamicContactDisp()
{
    setModelType(XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT);
    setNoCommit(true);
    // The qualified name fixes the call to this class's own version during construction. With
    // false it does not clear the base part again, which the base constructor has just set up.
    XdmDynamicContactDisp::clear(false);
}

// The received frame may carry the digest A1 or an access token: wiped as
// the request's own fields are.
XdmDynamicContactDisp::~XdmDynamicContactDisp() { dispWipe(m_received); }

void XdmDynamicContactDisp::clear(bool derived)
{
    if (derived)
        XdmContactBase::clear(true);
}

// Names the other node of a pair: node 1 gets "Xdm2Alias", a node with another id gets
// "Xdm1Alias". The result is null with fewer than two nodes or in a simplex cluster, so callers
// must test it before use.
const char* XdmDynamicContactDisp::peerAlias(XdmPlatform& platform)
{
    // A node alone has no partner to tell.
    if (platform.getNodeBreadth() < 2 || platform.getClusterConfSimplex())
        return nullptr;
    return platform.getNodeId() == 1 ? "Xdm2Alias" : "Xdm1Alias";
}

// ---- parsing ----------------------------------------------------------------

void XdmDynamicContactDisp::traceRequest() const
{
    // The digest A1 and the access token are left out of these lines on purpose of the rule that
    // they are wiped after use; keep them out when adding fields.
    const char* fn = "XdmDynamicContactDisp::parseCreate";
    const XdmRegisterContactRequest_t& r = m_request;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> sipAlias=%.16s, epId=%d, aor=%.132s, clusterNode=%d, attrs=0x%X/0x%X, count=%d, "
                     "doNotReply=%d, assocEpId=%d, hashedCallId=%d, dataSyncReq=%X, reqEpId=%d, user=%.68s, "
                     "realm=%.132s, ctx=%d",
                     fn, __LINE__, r.m_sipProcessAlias, r.m_endpointId, r.m_addressOfRecord, r.m_clusterNodeId,
                     static_cast<unsigned>(r.m_attributes), static_cast<unsigned>(r.m_attributesUpdateFlags),
                     r.m_count, r.m_doNotReply ? 1 : 0, r.m_associatedEndpointId, r.m_hashedCallId,
                     static_cast<unsigned>(r.m_dataSyncRequest), r.m_requestorEpId, r.m_userName, r.m_realm,
                     r.m_context);
    // The location document is a counted body: printed within its length.
    const int shown = r.getPidfLoLength() > 400 ? 400 : r.getPidfLoLength();
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> pidfLoLength=%d, pidfLo=%.*s", fn, __LINE__, r.getPidfLoLength(),
                     r.getPidfLo() != nullptr ? shown : 0,
                     r.getPidfLo() != nullptr ? reinterpret_cast<const char*>(r.getPidfLo()) : "");
    // Bounded by the array size as well as by the count, because the count comes from the received
    // message.
    for (int i = 0; i < r.m_count && i < XdmRegisterContactRequest_t::MAX_CONTACTS; ++i)
    {
        const XdmRegisterContact_t& c = r.m_contacts[i];
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL,
                         "%s:%d> contact %d: %.132s:%d, q=%g, ttl=%d, rand=%d, transport=%d, uri=%.260s, media=%d, "
                         "connId=%d, connPath=%d, uuid=%.12s, ua=%d",
                         fn, __LINE__, i, c.m_host, c.m_port, static_cast<double>(c.m_priority), c.m_timeToLive,
                         c.m_timeToLiveRand, c.m_transportType, c.m_contactUri, c.m_mediaType, c.m_connectionId,
                         c.m_connectionPath, c.m_contactUuid, c.m_uaType);
    }
}

XdmCatalogEnum XdmDynamicContactDisp::parseCreate(const void* payload, int32_t length)
{
    int remaining = length;
    // A null or empty payload is mapped to 0 used bytes, so it takes the same refusal path as a
    // frame that fails to decode.
    const int used = payload == nullptr || length < 1
                         ? 0
                         : m_request.decode(static_cast<const unsigned char*>(payload), remaining);
    if (used <= 0)
    {
        XDM_TRACE_CATALOG("XdmDynamicContactDisp::parseCreate", XDM_LEVEL_WARNING, kDpDecodeFailed,
                          static_cast<int>(length));
        return kDpBadPayload;
    }
    // Context and hashed Call-ID are copied out because sendReply echoes them in the
    // acknowledgement.
    m_context = m_request.m_context;
    m_hashedCallId = m_request.m_hashedCallId;
    const auto* bytes = static_cast<const unsigned char*>(payload);
    // The old frame is wiped before the assignment, since assign may release the old storage or
    // overwrite just part of it and leave earlier credentials in memory.
    dispWipe(m_received);
    // Keeps the bytes the decoder consumed, not the trailing ones: with 900 received and 850 used,
    // 850 are kept. The upper bound guards the copy should the decoder report more than was
    // received.
    m_received.assign(bytes, bytes + (used < length ? used : length));
    // Reset here because the kept frame and the decoded request agree at this point; later steps
    // set it as soon as they alter a field.
    m_requestChanged = false;
    traceRequest();
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDynamicContactDisp::parseModify(const void* payload, int32_t length)
{
    int remaining = length;
    // Null and length are tested first, so the decoder does not run without bytes to read.
    // m_contact is not to be relied on after a failure.
    if (payload == nullptr || length < 1 ||
        m_contact.decode(static_cast<const unsigned char*>(payload), remaining) <= 0)
    {
        XDM_TRACE_CATALOG("XdmDynamicContactDisp::parseModify", XDM_LEVEL_ERROR, kDpContactDecodeFailed,
                          static_cast<int>(length));
        return kDpBadPayload;
    }
    m_context = m_contact.m_context;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDynamicContactDisp::parseSet(const void* payload, int32_t length)
{
    const char* fn = "XdmDynamicContactDisp::parseSet";
    if (payload == nullptr || length != kDpEndpointAuditImage)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kDpParseFailed, static_cast<int>(length));
        return kDpBadPayload;
    }
    // Passed on unchanged; a failed post is traced, the command still ends 0.
    XdmPlatform* platform = nullptr;
    // Without a handler there is no platform to post through; the request is then dropped with a
    // trace line and the command still ends with success.
    if (m_handlerDisp != nullptr)
        platform = &m_handlerDisp->getPlatform();
    if (platform != nullptr)
    {
        const int32_t error =
            platform->postMessage(XDM_REGISTRAR_GROUP, XDM_MSG_ENDPOINT_AUDIT_REQUEST, payload, length, false);
        if (error != 0)
            XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kDpSendFailed, XDM_REGISTRAR_GROUP, static_cast<int>(error));
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> No handler: endpoint-audit request not passed on", fn, __LINE__);
    return XDM_CAT_SUCCESS;
}

// ---- validation ---------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactDisp::validateCreate(XdmPlatform& platform, XdmDatabaseServer&, bool)
{
    // Checks the request as a whole first, then its contacts in order, and stops at the first
    // refusal, so the reply names one problem. A refusal is answered from here, which means the
    // caller must not send a second reply for it.
    XdmCatalogEnum code = XDM_CAT_SUCCESS;
    AucString text(256);
    if (m_request.m_endpointId <= 0 || m_request.m_addressOfRecord[0] == '\0')
    {
        identify(text, 0, m_request.m_endpointId, nullptr, nullptr, 0, m_request.m_addressOfRecord);
        xdmCatalogReply(m_reply, kDpNoEndpoint, -text);
        code = kDpNoEndpoint;
    }
    // The contact's identifier is the text of a refusal and of the command's
    // trace line: it is formatted only for one of them (most REGISTERs pass
    // every check with the trace off).
    const bool traced = XdmTracing::isActive(XDM_LEVEL_WARNING);
    for (int i = 0; code == XDM_CAT_SUCCESS && i < m_request.m_count && i < XdmRegisterContactRequest_t::MAX_CONTACTS;
         ++i)
    {
        XdmRegisterContact_t& c = m_request.m_contacts[i];
        // A lifetime of 0 or less asks for removal, which needs no usable host, priority,
        // transport or URI. Such a contact skips the checks below and makes create forward the
        // request.
        if (c.m_timeToLive <= 0)
            continue;
        // Repeats the conditions of the chain below so that the identifier text exists before a
        // branch uses it. A check added to one place must be added to the other, or its refusal
        // carries the text of an earlier contact or none.
        const bool refused = c.m_host[0] == '\0' || !validatePriority(c.m_priority) ||
                             !validateTransportType(c.m_transportType) || c.m_contactUri[0] == '\0';
        if (refused || traced)
        {
            identify(text, 0, m_request.m_endpointId, nullptr, c.m_host, c.m_port, m_request.m_addressOfRecord);
            m_identifier = -text;
        }
        if (c.m_host[0] == '\0')
        {
            xdmCatalogReply(m_reply, kDpNoHost, -text);
            code = kDpNoHost;
        }
        else if (!validatePriority(c.m_priority))
        {
            xdmCatalogReply(m_reply, kDpBadPriority, -text, static_cast<double>(c.m_priority));
            code = kDpBadPriority;
        }
        else if (!validateTransportType(c.m_transportType))
        {
            xdmCatalogReply(m_reply, kDpBadTransport, static_cast<int>(c.m_transportType), -text);
            code = kDpBadTransport;
        }
        else if (c.m_contactUri[0] == '\0')
        {
            xdmCatalogReply(m_reply, kDpNoContactUri, -text);
            code = kDpNoContactUri;
        }
        // An unknown user-agent application type travels on as 0.
        if (c.m_uaType < 0 || c.m_uaType > 4)
        {
            c.m_uaType = 0;
            m_requestChanged = true;
        }
    }
    if (code != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> REGISTER refused (%d): %s", "XdmDynamicContactDisp::validateCreate",
                         __LINE__, static_cast<int>(code), -m_reply);
        // The result of the send is not looked at: the caller gets the reason for the refusal even
        // when the reply could not be delivered.
        sendReply(platform, code);
    }
    return code;
}

XdmCatalogEnum XdmDynamicContactDisp::validateModify(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // Both the contact's own id and its endpoint id must be positive; either one missing gives the
    // same refusal. Unlike validateCreate, this method sends no reply and leaves the text in
    // m_reply.
    if (m_contact.m_id <= 0 || m_contact.m_endpointId <= 0)
    {
        AucString text(256);
        identify(text, m_contact);
        xdmCatalogReply(m_reply, kDpNoEndpoint, -text);
        return kDpNoEndpoint;
    }
    if (m_contact.m_port <= 0)
        m_contact.m_port = 1;
    return XDM_CAT_SUCCESS;
}

// ---- the decision -------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactDisp::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                              XdmTranslationServer* translation)
{
    // Walks the contacts until one needs the registrar. Unchanged ones are collected in
    // m_contactList for the refresh; a single changed one sends the whole request on. With three
    // contacts of which the second differs, the third is not examined, and the first is not
    // refreshed from here although it was already collected.
    const char* fn = "XdmDynamicContactDisp::create";
    m_translation = translation;
    bool forward = false;
    XdmEndpoint_t endpoint;
    bool endpointRead = false;
    // The endpoint as the translation data holds it: all a refresh decision
    // reads of it (serving process, state, attributes, profile) is there.
    XLA::XlaEpInfoReplyMsg data;
    // The endpoint's contact list, read once for all the request's contacts
    // and kept for the answer of a refresh.
    cXdmLentContactReply list;
    // A REGISTER of CSeq 1 or 2 (a phone's first, or the same again with its
    // answer to a challenge) mostly finds the endpoint without bindings: its
    // list is asked the way that is cheaper then (the same answer).
    const bool likelyNone = m_request.m_cSeq <= 2;
    const bool listed = askContactList(platform, m_request.m_endpointId, false, *list, likelyNone);
    // The count is taken from the message, so it is limited to what the contact array holds before
    // it is used as a loop bound.
    const int count = m_request.m_count < XdmRegisterContactRequest_t::MAX_CONTACTS
                          ? m_request.m_count
                          : XdmRegisterContactRequest_t::MAX_CONTACTS;
    for (int i = 0; i < count && !forward; ++i)
    {
        XdmRegisterContact_t& c = m_request.m_contacts[i];
        // Removing a binding is left to the registrar, whatever the other contacts look like.
        if (c.m_timeToLive <= 0)
        {
            forward = true;
            break;
        }
        auto stored = std::make_unique<XdmEndpointContact_t>();
        // A list that could not be read is treated like a contact that is not in it: both forward
        // the request, so a failed read does not lead to a local answer for a contact with a
        // positive lifetime.
        if (!listed || !retrieveIn(*list, *stored, m_request.m_endpointId, c.m_host, c.m_port,
                                   m_request.m_addressOfRecord, 0, TYPE_UNASSIGNED))
        {
            if (dispMarkRegistrationMode())
            {
                // The mark has to travel with the request, hence the changed flag: the frame as
                // received does not contain it.
                c.m_synchronize = 1;
                m_requestChanged = true;
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Mark registration Mode set - marking contact", fn, __LINE__);
            }
            else
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Mark registration Mode NOT set - not marking contact", fn,
                                 __LINE__);
            forward = true;
            break;
        }
        // These two values are taken over from the request without being compared. A new random
        // share of the lifetime or a new MAC address therefore does not cause a forward by itself;
        // it goes along with the stored contact.
        stored->m_timeToLiveRand = c.m_timeToLiveRand;
        stored->setMacAddress(m_request.m_macAddress);
        // The endpoint is read once for all contacts of the request. After a failed read the flag
        // stays false, so the next contact tries again.
        if (!endpointRead)
        {
            endpoint.clear();
            endpoint.m_id = m_request.m_endpointId;
            endpointRead = dispReadEndpointData(platform, m_request.m_endpointId, data);
            if (endpointRead)
            {
                XdmEndpoint::setXdmEndpointData(data, endpoint);
                endpoint.m_profileId = data.m_epProfileId;
            }
        }
        // checkUpdate needs the endpoint data, so it is skipped here. The mismatch is logged,
        // since a contact was found for an endpoint whose data cannot be read.
        if (!endpointRead)
        {
            OpLogReport(kDpSource, __LINE__, 15, 1, 0x350032, "SHM Inconsystency detected: %s",
                        ("cannot find endpoint ID = " + std::to_string(m_request.m_endpointId) + " in XLA").c_str());
            m_contactList.add(std::move(stored));
            continue;
        }
        const bool dualPath = (data.m_attributes & XLA::EP_ATTR_MTLS_INTERFACE) != 0;
        // The values before normalizing are remembered to learn whether the call altered the
        // request. Normalizing must come before checkUpdate, which compares both connection fields
        // with the stored contact.
        const int32_t connectionId = c.m_connectionId;
        const int32_t connectionPath = c.m_connectionPath;
        normalizeConnectionHandler(c, *stored, dualPath);
        if (c.m_connectionId != connectionId || c.m_connectionPath != connectionPath)
            m_requestChanged = true;
        if (checkUpdate(platform, m_request, i, *stored, endpoint, data))
        {
            forward = true;
            break;
        }
        m_contactList.add(std::move(stored));
    }
    if (count == 0)
        forward = false;
    if (forward)
    {
        const XdmCatalogEnum result = dispatch(platform);
        // After a successful forward nothing is sent to the SIP process from here; a reply as well
        // would answer the same REGISTER twice. A failed forward is answered at once with its
        // error.
        if (result == XDM_CAT_SUCCESS)
            return XDM_CAT_SUCCESS;
        return sendReply(platform, result);
    }
    return answerLocally(platform, database, translation, endpoint, listed ? &*list : nullptr);
}

// Finishes a request in which no contact needed the registrar. The order matters: refresh first,
// then the binding lines, then the subscriber info, and the reply last, because sendReply reads
// what the earlier steps left in m_bindings, m_reply and the subscriber info.
XdmCatalogEnum XdmDynamicContactDisp::answerLocally(XdmPlatform& platform, XdmDatabaseServer&,
                                                    XdmTranslationServer* translation, const XdmEndpoint_t& endpoint,
                                                    const XLA::XlaContactListReplyMsg* list)
{
    const XdmCatalogEnum result = translate(platform, translation, nullptr);
    // The lines are built from the list read before the refresh, so they are made just when the
    // refresh succeeded, the list was read and translation is active. Otherwise m_bindings is not
    // set here.
    if (result == XDM_CAT_SUCCESS && list != nullptr && translation != nullptr && translation->getTranslationActive())
        m_bindings = bindingsAfterRefresh(*list);
    // Must precede sendReply, which turns the info into XML and attaches it to the
    // acknowledgement.
    if (m_request.m_dataSyncRequest > 0)
    {
        setSubscriberInfo(std::make_unique<XdmSubscriberInfo>(
            m_request.m_dataSyncRequest, endpoint.m_profileId, m_request.m_endpointId, m_request.m_requestorEpId,
            m_request.m_userName, m_request.m_realm, m_request.m_a1));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Subscriber Info has been generated",
                         "XdmDynamicContactDisp::create", __LINE__);
    }
    if (result != XDM_CAT_SUCCESS)
        xdmCatalogReply(m_reply, result);
    sendReply(platform, result);
    // Returns the outcome of the refresh, not that of the send.
    return result;
}

// Decides whether the contact at this index differs from its stored row; true means the registrar
// must handle it. It also has side effects: it loads the stored lifetime, may mark the request's
// contact, and on an unchanged contact moves the stored CSeq forward. The row must have been found
// and the endpoint data read before the call.
bool XdmDynamicContactDisp::checkUpdate(XdmPlatform& platform, XdmRegisterContactRequest_t& request, int index,
                                        XdmEndpointContact_t& stored, const XdmEndpoint_t& endpoint,
                                        const XLA::XlaEpInfoReplyMsg& own)
{
    const char* fn = "XdmDynamicContactDisp::checkUpdate";
    XdmRegisterContact_t& c = request.m_contacts[index];
    // Runs over the whole fixed-size field, not just the text, so the bytes behind the terminator
    // enter the result too. The stored number matches only if it was computed over the same width.
    const int32_t callIdCrc = m_crc32.calculate(request.m_callId, sizeof(request.m_callId));
    // The lifetime compared below is the one the shared contact table holds for this row: a stored
    // 3600 against a requested 3600 is unchanged, against 1800 it goes to the registrar.
    stored.m_timeToLive = ShmContactTblModifier::getTimeToLive(stored.m_id);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> stored %d: %s:%d ttl=%d crc=%d attrs=0x%X; request: %s:%d ttl=%d crc=%d",
                     fn, __LINE__, stored.m_id, stored.m_host, stored.m_port, stored.m_timeToLive, stored.m_callId,
                     static_cast<unsigned>(stored.m_attributes), c.m_host, c.m_port, c.m_timeToLive, callIdCrc);
    const bool rerouting = checkReroutingUpdate(platform, request, stored, own);
    char process[16] = {};
    XdmEndpoint::getRegisterProcess(request.m_clusterNodeId, process);
    // A node for which no process name is found counts as changed, so the decision falls to the
    // registrar instead of resting on an empty name.
    const bool processChanged = process[0] == '\0' || std::strncmp(process, endpoint.m_registerProcess, 16) != 0;
    bool marked = false;
    // A row already marked is left alone. Without that test the mode would forward each refresh of
    // the same contact for as long as it is on.
    if (dispMarkRegistrationMode() && stored.m_synchronize != 1)
    {
        c.m_synchronize = 1;
        marked = true;
        m_requestChanged = true;
    }
    const bool inaccessible = endpoint.m_registrationState == 1 || (endpoint.m_attributes2 & 0x2000) != 0;
    if (inaccessible)
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Registration received for an Endpoint in Inaccessible state", fn,
                         __LINE__);
    const int state = XdmRegistrationStateConvert(stored.m_attributes);
    // Compares just the bits named by the update flags. With flags 0x40, stored 0x41 and requested
    // 0x01 the results are 0x40 and 0, a difference; with flags 0x01 the same values agree. Flags
    // of 0 mean the request changes no attribute.
    const bool attributesDiffer = request.m_attributesUpdateFlags != 0 &&
                                  (stored.m_attributes & request.m_attributesUpdateFlags) !=
                                      (request.m_attributes & request.m_attributesUpdateFlags);
    const bool token = request.m_accessToken.m_atkId > 0 || request.m_accessToken.m_token[0] != '\0';
    // The first match in the chain names the reason for the trace, and any reason means forward.
    // The order therefore affects the trace text, not the result. A new stored field that a
    // REGISTER can change needs a branch here, or its change is answered locally and does not
    // reach the registrar.
    const char* reason = nullptr;
    // A NaN on either side counts as a change and is tested openly, so that it does not depend on
    // how the comparison treats it.
    if (std::isnan(c.m_priority) || std::isnan(stored.m_priority) || c.m_priority != stored.m_priority)
        reason = "priority";
    else if (c.m_connectionId != stored.m_connectionId)
        reason = "connection id";
    else if (c.m_connectionPath != stored.m_connectionPath)
        reason = "connection path";
    else if (c.m_timeToLive != stored.m_timeToLive)
        reason = "time to live";
    else if (c.m_transportType != stored.m_transportType)
        reason = "transport";
    else if (dispTextDiffers(c.m_contactUri, stored.m_contactUri, 260))
        reason = "contact uri";
    else if (dispTextDiffers(c.m_contactUuid, stored.m_contactUuid, kKeptUuidLength))
        reason = "uuid";
    else if (dispTextDiffers(c.m_locationDomainName, stored.m_locationDomainName, 65))
        reason = "location domain";
    else if (c.m_mediaType != stored.m_mediaType)
        reason = "media type";
    else if (rerouting)
        reason = "rerouting";
    else if (callIdCrc != stored.m_callId)
        reason = "call id";
    else if (stored.m_cSeq > 0 && request.m_cSeq < stored.m_cSeq)
        reason = "CSeq below";  // the registrar refuses it (the same one again is the request that bound it)
    else if (attributesDiffer)
        reason = "attributes";
    else if (marked)
        reason = "mark registration";
    else if (processChanged)
        reason = "register process";
    else if (inaccessible)
        reason = "endpoint inaccessible";
    else if (state != 1)
        reason = "registration state";
    else if (token)
        reason = "access token";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> contact %d %s%s", fn, __LINE__, index,
                     reason != nullptr ? "changed: " : "unchanged", reason != nullptr ? reason : "");
    // Records the sequence number on the row that goes into the refresh, so that a later request
    // with a lower one is noticed. A changed contact keeps its old number, as its row is not
    // refreshed here.
    if (reason == nullptr)
        stored.m_cSeq = request.m_cSeq;  // the refresh answered here
    return reason != nullptr;
}

// Works out the associated endpoint and the rerouting state the contact should have now and
// compares them with the stored row. True means that they differ or that the row is suspended or
// renewed.
bool XdmDynamicContactDisp::checkReroutingUpdate(XdmPlatform& platform, const XdmRegisterContactRequest_t& request,
                                                 const XdmEndpointContact_t& stored, const XLA::XlaEpInfoReplyMsg& own)
{
    // What the registrar would store for the contact (its rerouting data):
    // through the named associated endpoint, else the endpoint's own
    // associated endpoint when that is no proxy. The endpoint's own data is
    // the one the decision read (checkUpdate runs only when it was read).
    int32_t expectedId = 0;
    bool expectedRerouting = false;
    XLA::XlaEpInfoReplyMsg via;
    // A named associated endpoint takes precedence: if its data cannot be read, the endpoint's own
    // association is not tried in its place.
    if (request.m_associatedEndpointId > 0)
    {
        if (dispReadEndpointData(platform, request.m_associatedEndpointId, via))
        {
            expectedId = via.m_epId;
            expectedRerouting =
                (via.m_attributes2 & kDpEpAttr2Proxy) != 0 && (via.m_attributes & kDpEpAttrRerouting) != 0;
        }
    }
    else if (own.m_associatedEpId > 0 && dispReadEndpointData(platform, own.m_associatedEpId, via) &&
             (via.m_attributes2 & kDpEpAttr2Proxy) == 0)
    {
        expectedId = via.m_epId;
        expectedRerouting = (via.m_attributes & kDpEpAttrRerouting) != 0;
    }
    // Three independent tests. A row with associated id 0 and none of the three bits agrees with
    // an expected id of 0 without rerouting; the same row with 0x80 set is reported as changed.
    return stored.m_associatedEndpointId != expectedId ||
           (stored.m_attributes & (kDpAttrSuspended | kDpAttrRenewed)) != 0 ||
           ((stored.m_attributes & kDpAttrRerouting) != 0) != expectedRerouting;
}

// Merges the list read before the refresh with the rows written by it, matched by binding id, so
// the reply shows the new expiry times without reading the list a second time. The order of the
// list is kept. An empty result covers both no live bindings and lines that exceed the limit.
std::string XdmDynamicContactDisp::bindingsAfterRefresh(const XLA::XlaContactListReplyMsg& list)
{
    std::string lines;
    // Limits the reported number of contacts to the size of the array that is walked.
    const int count = list.m_numContacts < XLA::XLA_MAX_CONTACTS ? list.m_numContacts : XLA::XLA_MAX_CONTACTS;
    for (int i = 0; i < count; ++i)
    {
        const XLA::XlaContact* c = &list.m_contacts[i];
        for (const XLA::TblContact& written : m_refreshedRows)
            if (written.m_bindingId == c->m_bindingId)
            {
                c = &written;  // the row as the refresh wrote it
                break;
            }
        // Beyond what the reply's frame takes: the answer reads them.
        if (!xdmAppendBindingLine(lines, *c))
            return std::string();
    }
    return lines;
}

// ---- forward and reply ----------------------------------------------------------

XdmCatalogEnum XdmDynamicContactDisp::dispatch(XdmPlatform& platform)
{
    // A request refused for overload is not encoded: under overload most are.
    const XdmCatalogEnum overload = checkOverloadLevel(platform);
    // Nothing has been sent at this point; the code goes back to create, which answers the SIP
    // process with it.
    if (overload != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, overload);
        return overload;
    }
    // The frame as received when nothing of the request was changed here
    // (the registrar decodes the same values from it), else encoded anew.
    unsigned char buffer[XDM_REGISTER_BUFFER_SIZE];
    const unsigned char* frame = buffer;
    int length = 0;
    // Three conditions allow the received bytes to be reused: nothing altered, a frame was kept,
    // and it fits the size an encoded request may have. If one fails, the request is encoded from
    // its fields.
    if (!m_requestChanged && !m_received.empty() && m_received.size() <= sizeof(buffer))
    {
        frame = m_received.data();
        length = static_cast<int>(m_received.size());
    }
    else
    {
        int space = sizeof(buffer);
        length = m_request.encode(buffer, space);
    }
    // A forward goes at once, also inside a command group: it does not hang
    // on the group's data, and a send that fails is answered now.
    const int32_t error = length > 0 ? platform.postMessageNow(XDM_REGISTRAR_GROUP, XDM_MSG_REGISTER_CONTACT, frame,
                                                               length, false)
                                     : -1;
    if (error != 0)
    {
        xdmCatalogReply(m_reply, kDpSendFailed, XDM_REGISTRAR_GROUP, static_cast<int>(error));
        return kDpSendFailed;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> REGISTER of %d forwarded to %s (%d bytes)",
                     "XdmDynamicContactDisp::dispatch", __LINE__, m_request.m_endpointId, XDM_REGISTRAR_GROUP, length);
    return XDM_CAT_SUCCESS;
}

// Builds the acknowledgement from the state gathered so far and posts it to the process named in
// the request. It returns the code it was given, or the send failure in its place, so a caller
// that passes success can still get an error back.
XdmCatalogEnum XdmDynamicContactDisp::sendReply(XdmPlatform& platform, XdmCatalogEnum code)
{
    const char* fn = "XdmDynamicContactDisp::sendReply";
    // Returns before the queues are read or a frame is built; the code is handed back as if the
    // reply had gone out.
    if (m_request.m_doNotReply)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Not sending reply to %s per request", fn, __LINE__,
                         m_request.m_sipProcessAlias);
        return code;
    }
    const bool flags[2] = {false, false};
    int32_t occupancy[2] = {0, 0};
    getQueueOccupancies(platform, occupancy[0], occupancy[1]);
    // The threshold is reported from 60 percent upward. It does not hold back the reply, which
    // carries both occupancies.
    if (occupancy[0] > 59)
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Process Queue Threshold Exceeded: %s = %d%%", fn, __LINE__,
                         platform.getProcess(), occupancy[0]);
    XdmRegisterContactAck_t ack;
    const XdmSubscriberInfo* info = getSubscriberInfo();
    // The string must live until the acknowledgement is set, as a pointer to its bytes is passed
    // along. Without subscriber info it stays empty and null with length 0 is passed.
    const std::string xml = info != nullptr ? info->xml() : std::string();
    ack.set(flags, occupancy, static_cast<int16_t>(code), -m_reply, 0, m_context, m_hashedCallId,
            xml.empty() ? nullptr : reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int>(xml.size()),
            nullptr, 0);
    // A refusal or failure carries no binding lines, even if some were built.
    if (code == XDM_CAT_SUCCESS)
        ack.setBindings(m_bindings);
    unsigned char buffer[XDM_REGISTER_BUFFER_SIZE];
    int space = sizeof(buffer);
    const int length = ack.encode(buffer, space);
    const int32_t error =
        length > 0 ? platform.postMessage(m_request.m_sipProcessAlias, XDM_MSG_REGISTER_CONTACT, buffer, length, false)
                   : -1;
    if (error != 0)
    {
        // Covers both a failed post and an acknowledgement that could not be encoded. The text
        // left in m_reply replaces the earlier one and is for the caller, since the SIP process
        // was not reached.
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTRANODE);
        xdmCatalogReply(m_reply, kDpSendFailed, m_request.m_sipProcessAlias, static_cast<int>(error));
        return kDpSendFailed;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Reply %d sent to %s", fn, __LINE__, static_cast<int>(code),
                     m_request.m_sipProcessAlias);
    return code;
}
} // namespace XDM
