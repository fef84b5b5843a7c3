// The registrar's REGISTER: decoding, the registration of each contact
// (refresh, new contact within the limits, keyset rules), the commit, the
// audit timer and the reply to the SIP process.
#include "XdmDynamicContactRegModel.h"

#include "OpLog.h"
#include "OpTime.h"
#include "XdmAccessTokenModel.h"
#include "XdmBindingLines.h"
#include "XdmCommand.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerBase.h"
#include "XdmLentContactReply.h"
#include "XdmModelRows.h"
#include "XdmNode.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmSubscriberInfo.h"
#include "XdmTranslationServer.h"

#include "VytCom.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
// Takes one REGISTER from payload to answer. parseCreate must run first: it sorts the request's
// contacts into m_addList and m_removeRequestList, and create then works through both lists. Each
// added contact goes through registerContact to registerStatic or registerDynamic; a dynamic one
// ends in updateContact, which queues it in m_modifyList, or in createContact. The methods share
// their state through members: the lists, m_identifier for texts that name the contact, and
// m_reply for the error text that sendReply puts in the acknowledgement. create commits before it
// propagates the change, and it reaches sendReply on success and failure alike.
constexpr const char* kRrSource = "src/XdmDynamicContactReg";
constexpr XdmCatalogEnum kRrBadPayload = static_cast<XdmCatalogEnum>(4);
// The registrar's overload answer (a 503 with Retry-After at the gateway).
constexpr XdmCatalogEnum kRrOverload = static_cast<XdmCatalogEnum>(405);
// Queue records any registration gives besides one per contact of the
// request: its endpoint's update and the end record (the records of what it
// changed are counted exactly before it is kept).
constexpr int kRrQueueBaseRecords = 2;
// Appears in the trace alone; the caller of parseCreate gets kRrBadPayload for the same condition.
constexpr XdmCatalogEnum kRrDecodeFailed = static_cast<XdmCatalogEnum>(20);
// Traced by validateFields when the address check fails, while the method returns kRrNoHost.
// Whoever looks for a refused address in the results must therefore look for 381, not 37.
constexpr XdmCatalogEnum kRrBadAddress = static_cast<XdmCatalogEnum>(37);
constexpr XdmCatalogEnum kRrNotStaticNorDynamic = static_cast<XdmCatalogEnum>(206);
constexpr XdmCatalogEnum kRrKeysetUnknown = static_cast<XdmCatalogEnum>(378);
constexpr XdmCatalogEnum kRrNoHost = static_cast<XdmCatalogEnum>(381);
constexpr XdmCatalogEnum kRrNoUri = static_cast<XdmCatalogEnum>(387);
// A REGISTER of the binding's Call-ID whose CSeq is below the one that last
// changed it: out of order, it changes nothing (RFC 3261 10.3). The same CSeq
// again is the request that made the binding, sent again by a phone whose
// answer was lost (the signalling process that waited for it killed, its
// server transaction gone with it): refreshed as it was, and answered.
constexpr XdmCatalogEnum kRrStaleCSeq = static_cast<XdmCatalogEnum>(388);
constexpr XdmCatalogEnum kRrTooManyContacts = static_cast<XdmCatalogEnum>(391);
constexpr XdmCatalogEnum kRrPhantomFirst = static_cast<XdmCatalogEnum>(392);
constexpr XdmCatalogEnum kRrUuidNotRemoved = static_cast<XdmCatalogEnum>(394);
constexpr XdmCatalogEnum kRrKeysetMismatch = static_cast<XdmCatalogEnum>(396);
constexpr XdmCatalogEnum kRrSendFailed = static_cast<XdmCatalogEnum>(1089);
// This entry and the three after it are trace texts, not results: no method here returns them.
constexpr XdmCatalogEnum kRrFound = static_cast<XdmCatalogEnum>(1024);
constexpr XdmCatalogEnum kRrChanged = static_cast<XdmCatalogEnum>(1047);
constexpr XdmCatalogEnum kRrRegistering = static_cast<XdmCatalogEnum>(1182);
constexpr XdmCatalogEnum kRrOccupancy = static_cast<XdmCatalogEnum>(1192);
// This bit and the next belong to m_attributes of a contact, whereas the kRrEpAttr ones below
// belong to endpoint records. The value 0x800 occurs in both groups with different meanings, so a
// mask must never be applied to the other kind of record.
constexpr int32_t kRrAttrRerouting = 0x40;
constexpr int32_t kRrAttrMobile = 0x800;
// The endpoint bits are spread over three words: this one is tested in m_attributes, the two
// kRrEpAttr2 bits in m_attributes2 and kRrEpAttr3NoAudit in m_attributes3.
constexpr int32_t kRrEpAttrRerouting = 0x8000;
constexpr int32_t kRrEpAttr2Proxy = 0x800;
constexpr int32_t kRrEpAttr2Lost = 0x2000;
constexpr int32_t kRrEpAttr3NoAudit = 0x800000;

int16_t rrRrqType(const XdmEndpoint_t& e) { return e.xlaRrqType(); }

// Joins stem and node number, so "XdmDispatcher" and node 3 give "XdmDispatcher3". snprintf cuts a
// result longer than 63 characters instead of writing past the buffer.
std::string rrNodeName(const char* stem, int32_t node)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", stem, node);
    return name;
}

// The names of the node's contact-database process and dispatcher, whose
// queues every reply reports: made once per node, not at every reply.
struct sRrQueueNames
{
    // -1 marks the names as not yet built, so the first call with a real node number finds a
    // difference and fills them.
    int32_t m_node = -1;
    std::string m_dbRegistrar;
    std::string m_dispatcher;
};
const sRrQueueNames& rrQueueNames(int32_t node)
{
    // One copy per thread, so no lock is needed. The returned reference stays valid for the life
    // of the thread, but its contents change when the same thread asks for another node.
    thread_local sRrQueueNames names;
    if (names.m_node != node)
    {
        names.m_dbRegistrar = rrNodeName("XdmDbRegistrar", node);
        names.m_dispatcher = rrNodeName("XdmDispatcher", node);
        // Set after both names are built: if building one throws, the old number stays and the
        // next call builds them again.
        names.m_node = node;
    }
    return names;
}
} // namespace

// ---- decoding ---------------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::parseCreate(const void* payload, int32_t length)
{
    // Decodes the payload into a local request, copies what the later steps need into members and
    // splits the contacts by their time to live. The first failure leaves before any member is
    // set, so a refused payload changes nothing in the model.
    const char* fn = "XdmDynamicContactReg::parseCreate";
    XdmRegisterContactRequest_t request;
    // A separate variable because decode takes the length as an in-out count; the traces below
    // still need the original length.
    int remaining = length;
    if (payload == nullptr || length < 1 ||
        request.decode(static_cast<const unsigned char*>(payload), remaining) <= 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kRrDecodeFailed, static_cast<int>(length));
        return kRrBadPayload;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> messageSize=%d", fn, __LINE__, static_cast<int>(length));
    // strnlen bounds the read to the field, so an alias that fills it completely without a
    // terminating zero is still taken correctly. sendReply uses this name as the destination of
    // the acknowledgement.
    m_sipProcessAlias.assign(request.m_sipProcessAlias,
                             ::strnlen(request.m_sipProcessAlias, sizeof request.m_sipProcessAlias));
    m_context = request.m_context;
    m_doNotReply = request.m_doNotReply;
    m_hashedCallId = request.m_hashedCallId;
    m_requestEndpointId = request.m_endpointId;
    m_dataSyncRequest = request.m_dataSyncRequest;
    m_requestorEpId = request.m_requestorEpId;
    copyField(m_userName, sizeof m_userName, request.m_userName, sizeof request.m_userName);
    copyField(m_realm, sizeof m_realm, request.m_realm, sizeof request.m_realm);
    // Copied as raw bytes, not with copyField like its text neighbours, so a zero byte inside it
    // does not end the copy.
    std::memcpy(m_a1, request.m_a1, sizeof m_a1);
    m_accessToken.set(request.m_accessToken);
    // Pointer and length must both be present. Without a document m_pidfLo and m_pidfLoLength are
    // left as they were.
    if (request.getPidfLo() != nullptr && request.getPidfLoLength() > 0)
    {
        m_pidfLo.assign(request.getPidfLo(), request.getPidfLo() + request.getPidfLoLength());
        m_pidfLoLength = request.getPidfLoLength();
        // The document is a counted body: printed within its length.
        const int shown = m_pidfLoLength > 400 ? 400 : m_pidfLoLength;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> m_pidfLoLength=%d, m_pidfLo=%.*s, (set from the XdmRegisterContactRequest_t object)", fn,
                         __LINE__, m_pidfLoLength, shown, reinterpret_cast<const char*>(m_pidfLo.data()));
    }
    // The realm is text and the digest never appears.
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> MessageSize=%d (from Dispatcher). sipAlias=%s,doNotReply=%d,callId=%d,dataSyncReq=%X,"
                     "reqEpId=%d,user=%s,realm=%s,ctx=%d",
                     fn, __LINE__, static_cast<int>(length), m_sipProcessAlias.c_str(), m_doNotReply ? 1 : 0,
                     m_hashedCallId, static_cast<unsigned>(m_dataSyncRequest), m_requestorEpId, m_userName, m_realm,
                     m_context);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ons(%d,%.16s), uuid:%.12s, ond(%d,%.16s)", fn, __LINE__,
                     m_accessToken.m_onsEndpointId, m_accessToken.m_onsEndpointName, m_accessToken.m_contactUuid,
                     m_accessToken.m_ondEndpointId, m_accessToken.m_ondEndpointName);
    // Caps the count from the message at the size of the request's contact arrays, so copyContact
    // is not asked for an index beyond them. A zero or negative count skips the loop and the
    // method still succeeds with nothing to add or remove.
    const int count = std::min(request.m_count, static_cast<int32_t>(XdmRegisterContactRequest_t::MAX_CONTACTS));
    // Read once, so that every contact of the request expires relative to the same moment.
    const uint32_t now = wibTime();
    for (int i = 0; i < count; ++i)
    {
        // Made in place in the additions (most contacts go there); one with
        // time to live 0 moves to the removals.
        XdmEndpointContactRequest_t& c = m_addList.emplace_back();
        copyContact(c, request, i);
        // m_timeToLive decides between adding and removing, but the expiry is computed from
        // m_timeToLiveRand. With now = 1000, m_timeToLive = 3600 and m_timeToLiveRand = 3400 the
        // contact is an addition that expires at 4400.
        if (c.m_timeToLive > 0)
        {
            c.m_expirationTime = static_cast<int32_t>(now) + c.m_timeToLiveRand;
            // Without an ons name in the token, the alias of the request's first contact becomes
            // the ond name. This looks at position 0 of the request, not of m_addList: when the
            // first contact is a removal, a later addition does not supply the name.
            if (i == 0 && m_accessToken.m_onsEndpointName[0] == '\0')
                m_accessToken.setOndEndpointName(c.m_contactAlias);
            traceThis(fn, __LINE__, c);
            continue;
        }
        traceThis(fn, __LINE__, c);
        // Copied to the removals before pop_back, because c refers to the last element of
        // m_addList and is invalid once that element is gone.
        m_removeRequestList.push_back(c);
        m_addList.pop_back();
    }
    return XDM_CAT_SUCCESS;
}

// ---- the command ----------------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::create(XdmPlatform& platform, XdmDatabaseServer& database,
                                             XdmTranslationServer* translation)
{
    // Runs the additions, then the removals, then translation and commit, and only afterwards the
    // propagation. The first failing step sets status, and each later step checks it, so a failure
    // falls through to the audit timer and the reply without committing.
    const char* fn = "XdmDynamicContactReg::create";
    m_translation = translation;
    // Kept for isContactExpired, which has no database parameter and treats a contact as expired
    // while this pointer is null.
    m_database = &database;
    // The early queue check asks for one record per contact plus the base: two additions and one
    // removal need room for 2 + 1 + 2 = 5. It is an estimate; queueRecordsNeeded gives the real
    // figure once the changes are known.
    XdmCatalogEnum status = XDM_CAT_SUCCESS;
    // A queue that could not take the records is refused as an overload
    // before the shared tables see any change.
    if (translation != nullptr &&
        !translation->queueHasRoom(static_cast<int>(m_addList.size() + m_removeRequestList.size()) + kRrQueueBaseRecords))
        status = kRrOverload;
    AucString text(256);
    // The index is advanced in the body, since a refreshed contact is erased and the next one
    // moves into its place. With two contacts of which the first is refreshed, i stays 0 and the
    // second is handled at index 0.
    for (std::size_t i = 0; i < m_addList.size() && status == XDM_CAT_SUCCESS;)
    {
        // m_identifier has to be set before the call: registerContact, registerDynamic and
        // checkKeysetDevice put it into their reply texts and traces to tell which contact they
        // mean.
        identify(text, m_addList[i]);
        m_identifier = -text;
        // Works on a copy, because createContact writes into m_addList while registerContact is
        // still running. The result is copied back afterwards, so the list entry carries the
        // assigned id and the merged attributes.
        XdmEndpointContactRequest_t contact = m_addList[i];
        status = registerContact(platform, database, translation, contact);
        if (i < m_addList.size())
            m_addList[i] = contact;
        // A refreshed contact lives on in the modify list.
        const bool refreshed =
            contact.m_id > 0 && std::any_of(m_modifyList.begin(), m_modifyList.end(),
                                            [&](const XdmEndpointContactRequest_t& m) { return m.m_id == contact.m_id; });
        // Leaving the entry in m_addList would have the same binding in both lists, to be created
        // and modified at once. A match requires an id above 0, so contacts that never got an id
        // are not mistaken for each other.
        if (refreshed && i < m_addList.size())
            m_addList.erase(m_addList.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Removals start only when all additions went through. The loop stops at the first removal
    // that fails, and the status then prevents the commit.
    if (status == XDM_CAT_SUCCESS)
        for (XdmEndpointContactRequest_t& d : m_removeRequestList)
        {
            identify(text, d);
            m_identifier = -text;
            status = unregisterContact(platform, database, translation, d, true);
            if (status != XDM_CAT_SUCCESS)
                break;
        }
    if (status == XDM_CAT_SUCCESS)
    {
        // Must follow the loops above, which fill the lists, and precede translate, which works on
        // the completed result.
        populateEndpointCompleteList(platform);
        status = translate(platform, translation, nullptr);
        // The database records of the registration must fit the queue before
        // it is kept: a registration answered 0 never loses them.
        if (status == XDM_CAT_SUCCESS && translation != nullptr && !translation->queueHasRoom(queueRecordsNeeded()))
            status = kRrOverload;
        // The reply's bindings are read before the commit, inside the
        // command's own write transaction: no other writer comes between
        // the writes and the read, so they are what the commit keeps.
        if (status == XDM_CAT_SUCCESS && !m_doNotReply && translation != nullptr &&
            translation->getTranslationActive())
            m_bindings = bindingsAfterWrite(platform);
        // The registration is kept before it is queued or told to anyone: a
        // change the translation data refused is neither.
        if (status == XDM_CAT_SUCCESS && translation != nullptr && !translation->endCommand(true))
            status = XDM_CAT_TRANSLATION_CREATE_FAILED;
        // endCommand closed the command, so a new one is opened for the writes that follow, such
        // as the connection id update and the propagation. It is opened after a failure too, so
        // whoever uses the translation server next finds a command in progress.
        if (translation != nullptr)
            translation->beginCommand();
        if (status == XDM_CAT_SUCCESS)
        {
            // Reached only after the commit succeeded. From here on the status comes from
            // propagateLocal, and that is what the SIP process is told.
            updateAssociatedEndpointConnectionId(platform, database, translation);
            status = propagateLocal(platform, translation, false, false, true);
            updateRegistrationState(platform, translation, false);
        }
        else
            xdmCatalogReply(m_reply, status);
    }
    if (m_handlerReg != nullptr)
    {
        // The check receives the timer id by reference and may replace it. The ids are compared
        // byte by byte as opaque values, and the handler is given the new one only if it differs;
        // otherwise the running timer's id stays in place. This happens for failed registrations
        // as well.
        VytTmTimerId timer = m_handlerReg->getTimerId();
        const VytTmTimerId before = timer;
        checkRegistrationAuditTimer(platform, timer);
        if (std::memcmp(&before, &timer, sizeof timer) != 0)
        {
            m_handlerReg->setTimerId(timer);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Registration Audit Timer re-started. New Timer ID: %d", fn,
                             __LINE__, static_cast<int>(VytTmTimerNumber(timer)));
        }
    }
    sendReply(platform, status);
    traceReply(fn, status, true);
    return status;
}

// Reads the endpoint the contact belongs to and hands both to the method for its registration
// type. The endpoint record is a local copy that travels through the calls below by reference, so
// what they change in it is what setEndpointAccessible sees at the end.
XdmCatalogEnum XdmDynamicContactReg::registerContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                     XdmTranslationServer* translation,
                                                     XdmEndpointContactRequest_t& contact)
{
    const char* fn = "XdmDynamicContactReg::registerContact";
    XdmEndpoint_t endpoint;
    endpoint.m_id = contact.m_endpointId;
    const XdmCatalogEnum read = retrieveEndpoint(platform, database, endpoint, true);
    if (read != XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, read, -m_identifier);
        return read;
    }
    // An address of record sent with the contact replaces the endpoint's one in the local copy. An
    // empty one changes nothing, and createContact later fills the contact from the endpoint
    // instead.
    if (contact.m_primaryAddressOfRecord[0] != '\0')
        copyField(endpoint.m_addressOfRecord, sizeof endpoint.m_addressOfRecord, contact.m_primaryAddressOfRecord, 68);
    // Built only on request. sendReply takes the document from here, so without a sync request the
    // acknowledgement carries none.
    if (m_dataSyncRequest > 0)
    {
        setSubscriberInfo(std::make_unique<XdmSubscriberInfo>(m_dataSyncRequest, endpoint.m_profileId, endpoint.m_id,
                                                              m_requestorEpId, m_userName, m_realm, m_a1));
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Subscriber Info has been generated", fn, __LINE__);
    }
    XdmCatalogEnum result;
    switch (rrRrqType(endpoint))
    {
    case XDM_RRQ_TYPE_STATIC: result = registerStatic(platform, database, translation, contact, endpoint); break;
    case XDM_RRQ_TYPE_DYNAMIC: result = registerDynamic(platform, database, translation, contact, endpoint); break;
    // An endpoint that is neither static nor dynamic cannot be registered; its type number goes
    // into the reply text to show what was configured.
    default:
        xdmCatalogReply(m_reply, kRrNotStaticNorDynamic, endpoint.m_name, static_cast<int>(rrRrqType(endpoint)),
                        "Dynamic or Static");
        return kRrNotStaticNorDynamic;
    }
    if (result == XDM_CAT_SUCCESS)
    {
        // Only a successful registration proves that the endpoint can be reached, so its state and
        // that of the associated endpoint are left alone after a failure.
        setEndpointAccessible(platform, database, translation, endpoint);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> assocEpId=%d, viaEpId=%d", fn, __LINE__,
                         contact.m_associatedEndpointId, m_viaEndpoint.m_id);
        if (contact.m_associatedEndpointId > 0)
            updateAssociatedEndpointState(platform, database, translation, contact.m_associatedEndpointId);
    }
    return result;
}

// Checks the cheap conditions first and returns a code without writing a reply; registerDynamic
// adds the text. An address that is present but malformed gives the same result as a missing host
// and can be told apart only by the trace.
XdmCatalogEnum XdmDynamicContactReg::validateFields(const XdmEndpointContact_t& contact)
{
    if (contact.m_host[0] == '\0')
        return kRrNoHost;
    if (contact.m_contactUri[0] == '\0')
        return kRrNoUri;
    if (!XdmNode::validateAddress(contact.m_host, contact.m_port, true, 2))
    {
        XDM_TRACE_CATALOG("XdmDynamicContactReg::validateFields", XDM_LEVEL_WARNING, kRrBadAddress);
        return kRrNoHost;
    }
    return XDM_CAT_SUCCESS;
}

// Decides whether the contact refreshes a stored binding or is a new one. The stored binding is
// looked for by address and alias, then by uuid. A refresh ends in updateContact; a new contact
// has to pass the limits and the keyset rules before createContact. The data derived from the
// associated endpoint is set before the two paths part, so both use it.
XdmCatalogEnum XdmDynamicContactReg::registerDynamic(XdmPlatform& platform, XdmDatabaseServer& database,
                                                     XdmTranslationServer* translation,
                                                     XdmEndpointContactRequest_t& contact, XdmEndpoint_t& endpoint)
{
    const char* fn = "XdmDynamicContactReg::registerDynamic";
    AucString text(256);
    // Validated before the lookups, which use host and port as search keys.
    const XdmCatalogEnum valid = validateFields(contact);
    if (valid != XDM_CAT_SUCCESS)
    {
        identify(text, contact);
        xdmCatalogReply(m_reply, valid, -text);
        return valid;
    }
    XdmEndpointContact_t stored;
    bool switched = false;
    // An unregistered endpoint mostly has no binding: its list is probed
    // for one first (the same answer, cheaper when there is none).
    const bool likelyNone = endpoint.xlaRrqState() != XDM_RRQ_STATE_REGISTERED;
    // The endpoint's list is read once: the stored binding is looked for in
    // it, and a new contact's limit check counts its bindings from it
    // (listed; -1 when it was not read), unless one was removed since.
    int listed = -1;
    bool refresh = false;
    // Without an endpoint id there is no list to read, so the search goes by host, port and alias,
    // and listed stays -1.
    if (contact.m_endpointId <= 0)
        refresh = retrieve(platform, stored, contact.m_endpointId, contact.m_host, contact.m_port,
                           contact.m_contactAlias, 0, TYPE_UNASSIGNED, likelyNone);
    else
    {
        cXdmLentContactReply list;
        if (askContactList(platform, contact.m_endpointId, false, *list, likelyNone))
        {
            // An answer with an error code counts as zero bindings, which differs from -1: zero is
            // used for the limit check as it is, while -1 makes the code below count again.
            listed = list->m_returnCode == 0 ? list->m_numContacts : 0;
            refresh = retrieveIn(*list, stored, contact.m_endpointId, contact.m_host, contact.m_port,
                                 contact.m_contactAlias, 0, TYPE_UNASSIGNED);
        }
        // Remembered for bindingsAfterWrite, which may answer from the line just written only if
        // the requesting endpoint had no binding before this command.
        if (contact.m_endpointId == m_requestEndpointId)
            m_requestListed = listed;
    }
    // A device that changed its address is not found by host and port, but its uuid still
    // identifies it. This second search is made only after the first one failed.
    if (!refresh && contact.m_contactUuid[0] != '\0')
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> find device host:port %s:%d based on uuid= %.12s", fn, __LINE__,
                         contact.m_host, contact.m_port, contact.m_contactUuid);
        XdmEndpointContact_t byUuid;
        if (retrieveContact(platform, byUuid, contact.m_endpointId, contact.m_contactUuid))
        {
            if (endpoint.m_keysetUse == TYPE_NON_KEYSET)
            {
                // The device moved to a new address: a refresh of its contact.
                XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRrFound, "XdmDynamicContactReg", byUuid.m_id);
                // Both flags are needed because the address changes on the endpoint as well as on
                // the contact; an ordinary refresh from the same address changes neither.
                m_endpointModified = true;
                m_updateUuid = true;
                endpoint.setIpAddress(contact.m_host);
                endpoint.m_port = contact.m_port;
                stored = byUuid;
                refresh = true;
            }
            else
            {
                // For a keyset line the old binding is removed and the contact goes on as new, so
                // that the limits and the primary and secondary roles are worked out for the new
                // device.
                byUuid.m_endpointId = contact.m_endpointId;
                if (unregisterContact(platform, database, translation, byUuid, true) == XDM_CAT_SUCCESS)
                {
                    // The removal may have changed the endpoint's entry in m_endpointList. Taking
                    // it over keeps the later steps from writing the state from before the removal
                    // back over it.
                    for (const XdmEndpoint_t& e : m_endpointList)
                        if (e.m_id == endpoint.m_id)
                            endpoint = e;
                    // Tells the code below that the number in listed is one too high and that the
                    // primary line's old device has already been dealt with.
                    switched = true;
                }
                else
                    xdmCatalogReply(m_reply, kRrUuidNotRemoved, byUuid.m_contactUri);
            }
        }
    }
    // The order of these calls matters: setReroutingData settles the contact's associated endpoint
    // id, and setMobilityFlag then compares that id with the endpoint's own.
    setLocationDomainName(platform, contact, endpoint);
    setReroutingData(platform, database, contact, endpoint);
    setMobilityFlag(platform, database, contact, endpoint);
    updateAccessToken(platform, database, translation);
    if (refresh)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_DETAIL, kRrFound, "XdmDynamicContactReg", stored.m_id);
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRrRegistering, -m_identifier);
        return updateContact(platform, contact, stored, endpoint);
    }
    // A new contact.
    contact.m_foundAbsent = true;
    // The index is masked to 0 or 1 to select the slot of m_newContact, the flags sendReply passes
    // to the acknowledgement. updateContact sets the same slot for a refresh.
    m_newContact[contact.m_requestIndex & 1] = true;
    // With no stored binding to merge with, only the attributes the request explicitly updates are
    // kept: attributes 0x840 with update flags 0x40 leave 0x40.
    contact.m_attributes &= contact.m_attributesUpdateFlags;
    contact.m_type = endpoint.m_keysetUse;
    // Uses the count from the list already read. If a binding was removed by uuid in the meantime,
    // or no list was read, the endpoint's contacts are counted anew.
    const int endpointContacts =
        listed >= 0 && !switched ? listed : countEndpointContact(platform, contact.m_endpointId, false);
    // Not const, because checkKeysetDevice sets it to 0 when it clears the device, and the role
    // decisions below then treat this contact as the device's first line.
    int deviceContacts = countDeviceContact(platform, contact.m_host, contact.m_port);
    XdmCatalogEnum limits = checkLimits(endpoint, endpointContacts, deviceContacts);
    // Only the contact limit can be cured by removing an old binding; success here replaces the
    // limit error, and any other limit result is refused as it stands.
    if (limits == kRrTooManyContacts)
        limits = removeOutOfDateContact(platform, database, translation, contact, endpoint);
    if (limits != XDM_CAT_SUCCESS)
    {
        logLimitError(limits, endpoint, contact);
        return limits;
    }
    if (deviceContacts > 0)
    {
        const XdmCatalogEnum keyset = checkKeysetDevice(platform, translation, database, contact, endpoint,
                                                        deviceContacts);
        if (keyset != XDM_CAT_SUCCESS)
            return keyset;
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    // The device already has a line, so a primary endpoint joins it as secondary, while a phantom
    // keeps its type. Both point to the endpoint that holds the primary line on this device, which
    // is found by address and type without an endpoint id.
    if (deviceContacts > 0)
    {
        if (endpoint.m_keysetUse == TYPE_KEYSET_PRIMARY)
            contact.m_type = TYPE_KEYSET_SECONDARY;
        if (endpoint.m_keysetUse == TYPE_KEYSET_PRIMARY || endpoint.m_keysetUse == TYPE_KEYSET_PHANTOM)
        {
            XdmEndpointContact_t primary;
            if (retrieve(platform, primary, 0, contact.m_host, contact.m_port, nullptr, 0, TYPE_KEYSET_PRIMARY))
                contact.m_primaryEndpointId = primary.m_endpointId;
            else
            {
                OpLogReport(kRrSource, __LINE__, 15, 1, 0x350018, "Shared Memory Sync Error Detected for contact %s:%d",
                            contact.m_host, contact.m_port);
                XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                                 "%s:%d> Shared memory inconsistency: unable to find in XLA a Primary endpoint for "
                                 "device %s:%d",
                                 fn, __LINE__, contact.m_host, contact.m_port);
            }
        }
    }
    else if (endpoint.m_keysetUse == TYPE_KEYSET_PHANTOM)
    {
        // A phantom line is never the first line of a device.
        identify(text, contact);
        xdmCatalogReply(m_reply, kRrPhantomFirst, -text);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Phantom DN %s can not be primary on device %s:%d", fn, __LINE__,
                         endpoint.m_name, contact.m_host, contact.m_port);
        OpLogReport(kRrSource, __LINE__, 34, 1, 0x350001, "Phantom DN %s can not be primary on device %s-%d",
                    endpoint.m_name, contact.m_host, contact.m_port);
        if (endpoint.m_vip == 1)
            OpLogReport(kRrSource, __LINE__, 39, 1, 0x350001, "Phantom DN %s can not be primary on device %s-%d",
                        endpoint.m_name, contact.m_host, contact.m_port);
        return kRrPhantomFirst;
    }
    else if (endpoint.m_keysetUse == TYPE_KEYSET_PRIMARY)
    {
        // The first line on a device. Unless several primary lines are allowed, an endpoint can
        // hold this role on one device at a time, so its earlier primary binding is looked for by
        // endpoint id and type, whatever its address. After a switch by uuid that binding is
        // already gone.
        XdmEndpointContact_t previous;
        if (!switched && !m_enableMultiplePrimaryLines &&
            retrieve(platform, previous, endpoint.m_id, nullptr, 0, nullptr, 0, TYPE_KEYSET_PRIMARY))
        {
            // The primary line moved to another device: its old device goes.
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                             "%s:%d> Primary line %s was previously registered to device %s:%d and has registered to "
                             "device %s. %s will now be unregistered.",
                             fn, __LINE__, endpoint.m_name, previous.m_host, previous.m_port, contact.m_host,
                             previous.m_host);
            char line[1024];
            std::snprintf(line, sizeof line,
                          "Primary line %s was previously registered to device %s-%d and has registered to device %s. "
                          "%s will now be unregistered.",
                          endpoint.m_name, previous.m_host, previous.m_port, contact.m_host, previous.m_host);
            OpLogReport(kRrSource, __LINE__, 34, 1, 0x350002, "%s", line);
            if (endpoint.m_vip == 1)
                OpLogReport(kRrSource, __LINE__, 39, 1, 0x350002, "%s", line);
            // Filled in explicitly so that the removal works on this endpoint's record.
            previous.m_endpointId = endpoint.m_id;
            result = unregisterContact(platform, database, translation, previous, true);
            for (const XdmEndpoint_t& e : m_endpointList)
                if (e.m_id == endpoint.m_id)
                    endpoint = e;
        }
        // The primary line points to itself; lines registered later on the same device will find
        // it and store this same id.
        contact.m_primaryEndpointId = endpoint.m_id;
    }
    if (result != XDM_CAT_SUCCESS)
        return result;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRrRegistering, -m_identifier);
    // Writes the process name from the contact into the endpoint before createContact passes the
    // endpoint on to registerEndpoint.
    XdmEndpoint::getRegisterProcess(contact.m_auxiliary, endpoint.m_registerProcess);
    return createContact(platform, database, translation, endpoint, contact);
}

// Completes the contact with attributes, state, id and address of record before it calls
// registerEndpoint, and afterwards brings the entry in m_addList up to date.
XdmCatalogEnum XdmDynamicContactReg::createContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                   XdmTranslationServer* translation, XdmEndpoint_t& endpoint,
                                                   XdmEndpointContactRequest_t& contact)
{
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (isEndpointProfile(endpoint))
    {
        // An endpoint profile keeps one contact: the new one replaces it.
        XdmEndpointContact_t probe;
        // Only the endpoint id is set in the probe, so the search matches on the endpoint and not
        // on an address.
        probe.m_endpointId = endpoint.m_id;
        XdmContactList current;
        if (retrieveContacts(platform, probe, current) && current.size() > 0)
        {
            XdmEndpointContact_t first(current.at(0));
            result = unregisterContact(platform, database, translation, first, true);
            // Set in the local record too, so that registerEndpoint starts from an unregistered
            // endpoint and not from the state of the binding just removed.
            endpoint.setRrqState(XDM_RRQ_STATE_UNREGISTERED);
        }
    }
    contact.m_attributes =
        getXlaAttributes(contact.m_transportType, contact.m_mediaType, contact.m_uaType, contact.m_attributes);
    contact.setRegistrationState(1);
    // The id comes from the translation server's counter. Without that server it is 0, which
    // create does not accept as a sign of a refreshed contact.
    contact.m_id = translation != nullptr ? translation->getNextEndpointContactId() : 0;
    if (contact.m_primaryAddressOfRecord[0] == '\0')
        copyField(contact.m_primaryAddressOfRecord, sizeof contact.m_primaryAddressOfRecord, endpoint.m_addressOfRecord,
                  sizeof endpoint.m_addressOfRecord);
    registerEndpoint(platform, contact, endpoint);
    // Several contacts of one request can differ in a single field, so endpoint, host, port and
    // alias must all agree. The first match receives the finished contact, and the search stops
    // there.
    for (XdmEndpointContactRequest_t& listed : m_addList)
        if (listed.m_endpointId == contact.m_endpointId && std::strncmp(listed.m_host, contact.m_host, 132) == 0 &&
            listed.m_port == contact.m_port && std::strncmp(listed.m_contactAlias, contact.m_contactAlias, 132) == 0)
        {
            listed = contact;
            break;
        }
    traceReply("XdmDynamicContactReg::createContact", result, false);
    return result;
}

// Builds the modified record from the stored binding s and the request n, queues it in
// m_modifyList and updates the endpoint. Nothing is queued when the request is out of order.
XdmCatalogEnum XdmDynamicContactReg::updateContact(XdmPlatform&, XdmEndpointContactRequest_t& n,
                                                   XdmEndpointContact_t& s, XdmEndpoint_t& endpoint)
{
    // Sequence numbers are comparable only within one Call-ID. With 5 stored, a request with 4 is
    // refused, while 5 or 6 passes; under another Call-ID 4 passes as well. A stored value of 0
    // switches the check off.
    if (n.m_callId == s.m_callId && s.m_cSeq > 0 && n.m_cSeq < s.m_cSeq)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> contact %d: CSeq %d is below the binding's %d",
                         "XdmDynamicContactReg::updateContact", __LINE__, static_cast<int>(s.m_id),
                         static_cast<int>(n.m_cSeq), static_cast<int>(s.m_cSeq));
        xdmCatalogReply(m_reply, kRrStaleCSeq, static_cast<int>(n.m_cSeq), static_cast<int>(s.m_cSeq));
        return kRrStaleCSeq;
    }
    // A different Call-ID means that the phone started a new registration, so the contact is
    // reported as new although its binding already existed.
    m_newContact[n.m_requestIndex & 1] = n.m_callId != s.m_callId;
    // Bits named in the update flags come from the request, the rest from the stored binding. With
    // flags 0x40, request 0x40 and stored 0x801 the result is 0x40 | 0x801 = 0x841. Flags of 0
    // keep the stored attributes whole.
    if (n.m_attributesUpdateFlags != 0)
        n.m_attributes = (n.m_attributes & n.m_attributesUpdateFlags) | (s.m_attributes & ~n.m_attributesUpdateFlags);
    else
        n.m_attributes = s.m_attributes;
    n.m_attributes = getXlaAttributes(n.m_transportType, n.m_mediaType, n.m_uaType, n.m_attributes);
    n.setRegistrationState(1);
    // The stored id is given to the request's contact too. create compares it with the ids in
    // m_modifyList to recognise the refresh and take the contact out of m_addList.
    n.m_id = s.m_id;
    // Starts as a copy of the stored binding, and the assignments below replace fields one by one.
    // What is not assigned, such as m_type and m_primaryEndpointId, keeps its stored value, so the
    // line's role survives a refresh. A field added to the contact later must be assigned here as
    // well, or a refresh will keep its old value.
    XdmEndpointContactRequest_t updated(s, n.m_requestIndex);
    copyField(updated.m_host, sizeof updated.m_host, n.m_host, sizeof n.m_host);
    updated.m_port = n.m_port;
    updated.m_priority = n.m_priority;
    updated.m_connectionId = n.m_connectionId;
    updated.m_timeToLive = n.m_timeToLive;
    updated.m_timeToLiveRand = n.m_timeToLiveRand;
    updated.m_expirationTime = n.m_expirationTime;
    updated.m_transportType = n.m_transportType;
    copyField(updated.m_contactUri, sizeof updated.m_contactUri, n.m_contactUri, sizeof n.m_contactUri);
    updated.m_mediaType = n.m_mediaType;
    updated.m_attributes = n.m_attributes;
    updated.m_associatedEndpointId = n.m_associatedEndpointId;
    copyField(updated.m_associatedEndpointAlias, sizeof updated.m_associatedEndpointAlias, n.m_associatedEndpointAlias,
              sizeof n.m_associatedEndpointAlias);
    updated.m_callId = n.m_callId;
    updated.m_cSeq = n.m_cSeq;
    updated.m_registrationState = n.m_registrationState;
    copyField(updated.m_contactAlias, sizeof updated.m_contactAlias, n.m_contactAlias, sizeof n.m_contactAlias);
    updated.m_connectionPath = n.m_connectionPath;
    updated.m_synchronize = n.m_synchronize;
    copyField(updated.m_contactUuid, sizeof updated.m_contactUuid, n.m_contactUuid, sizeof n.m_contactUuid);
    copyField(updated.m_locationDomainName, sizeof updated.m_locationDomainName, n.m_locationDomainName,
              sizeof n.m_locationDomainName);
    copyField(updated.m_macAddress, sizeof updated.m_macAddress, n.m_macAddress, sizeof n.m_macAddress);
    updated.m_forkingSupport = n.m_forkingSupport;
    updated.m_srtpMode = n.m_srtpMode;
    updated.m_uaType = n.m_uaType;
    // Taken from the endpoint record that was read, not from the request.
    updated.m_endpointId = endpoint.m_id;
    m_modifyList.push_back(updated);
    XDM_TRACE_CATALOG("XdmDynamicContactReg::updateContact", XDM_LEVEL_FLOW, kRrChanged, "XdmDynamicContactReg",
                      -m_identifier);
    // The name is compared before it is stored, since afterwards the difference would be gone. A
    // change means that another SIP process now serves the endpoint, and it marks the endpoint as
    // modified even if nothing else in it changed.
    char process[16] = {};
    XdmEndpoint::getRegisterProcess(n.m_auxiliary, process);
    if (std::strncmp(process, endpoint.m_registerProcess, 16) != 0)
        m_endpointModified = true;
    endpoint.setRegisterProcess(process);
    return updateEndpoint(endpoint);
}

// Refuses to mix keyset and non-keyset lines on one device. On a mismatch the old contacts give
// way only if the device's first contact is in the renewed state. deviceCount is an output: it
// becomes 0 when the device was cleared and is untouched otherwise.
XdmCatalogEnum XdmDynamicContactReg::checkKeysetDevice(XdmPlatform& platform, XdmTranslationServer* translation,
                                                       XdmDatabaseServer& database, const XdmEndpointContact_t& contact,
                                                       const XdmEndpoint_t& endpoint, int& deviceCount)
{
    const char* fn = "XdmDynamicContactReg::checkKeysetDevice";
    bool keyset = false;
    // Without a translation server the device's kind cannot be determined, and an unknown kind is
    // refused, not assumed to match.
    if (translation == nullptr || translation->isDeviceContactKeyset(contact.m_host, contact.m_port, keyset) !=
                                      XDM_CAT_SUCCESS)
    {
        xdmCatalogReply(m_reply, kRrKeysetUnknown, -m_identifier);
        return kRrKeysetUnknown;
    }
    const bool keysetEndpoint = endpoint.m_keysetUse != TYPE_NON_KEYSET;
    // Both are keyset or both are not: nothing to clear. A secondary line on a keyset device
    // passes here, while a non-keyset endpoint on that device goes on to the checks below.
    if (keyset == keysetEndpoint)
        return XDM_CAT_SUCCESS;
    // Searches by address alone, so contacts of all endpoints on the device are found.
    XdmEndpointContact_t probe;
    probe.setHost(contact.m_host);
    probe.m_port = contact.m_port;
    XdmContactList device;
    bool reject = false;
    if (!retrieveContacts(platform, probe, device) || device.size() == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Couldn't retrieve contact, reject registration. host=%s, port=%d",
                         fn, __LINE__, contact.m_host, contact.m_port);
        reject = true;
    }
    else if (XdmRegistrationStateConvert(device.at(0).m_attributes) != 3)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Contact is not in renew state, reject registration", fn, __LINE__);
        reject = true;
    }
    else
    {
        // Contacts whose type lies below TYPE_KEYSET_PHANTOM are removed one at a time; the first
        // removal that fails ends the loop and rejects the registration, which keeps create from
        // committing the earlier ones.
        for (int32_t i = 0; i < device.size() && !reject; ++i)
            if (device.at(i).m_type < TYPE_KEYSET_PHANTOM)
            {
                XdmEndpointContact_t gone(device.at(i));
                if (unregisterContact(platform, database, translation, gone, true) != XDM_CAT_SUCCESS)
                {
                    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Contact could not be removed. Reject the registration",
                                     fn, __LINE__);
                    reject = true;
                }
            }
        if (!reject)
        {
            deviceCount = 0;
            return XDM_CAT_SUCCESS;
        }
    }
    // The list may be empty on this path, so the name of the present holder is read only if there
    // is one.
    const char* current = device.size() > 0 ? device.at(0).m_contactAlias : "Unknown";
    const char* kind = endpoint.m_keysetUse == TYPE_KEYSET_PRIMARY    ? "KEYSET_PRIMARY"
                       : endpoint.m_keysetUse == TYPE_KEYSET_PHANTOM  ? "KEYSET_PHANTOM"
                       : endpoint.m_keysetUse == TYPE_KEYSET_SECONDARY ? "KEYSET_SECONDARY"
                                                                      : "NON_KEYSET";
    xdmCatalogReply(m_reply, kRrKeysetMismatch, kind, contact.m_host, contact.m_port);
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                     "%s:%d> Keyset type mismatch on device %s:%d for DN %s. DN %s is currently registered on this "
                     "device.",
                     fn, __LINE__, contact.m_host, contact.m_port, endpoint.m_name, current);
    OpLogReport(kRrSource, __LINE__, 34, 1, 0x35001C,
                "Keyset type mismatch on device %s-%d for DN %s. DN %s is currently registered on this device.",
                contact.m_host, contact.m_port, endpoint.m_name, current);
    if (endpoint.m_vip == 1)
        OpLogReport(kRrSource, __LINE__, 39, 1, 0x35001C,
                    "Keyset type mismatch on device %s-%d for DN %s. DN %s is currently registered on this device.",
                    contact.m_host, contact.m_port, endpoint.m_name, current);
    return kRrKeysetMismatch;
}

// Makes room for a new contact by removing one old binding, and returns kRrTooManyContacts
// whenever it cannot, so the caller reports the limit as if nothing had been tried. It needs at
// least one of the two settings and a non-keyset endpoint.
XdmCatalogEnum XdmDynamicContactReg::removeOutOfDateContact(XdmPlatform& platform, XdmDatabaseServer& database,
                                                            XdmTranslationServer* translation,
                                                            const XdmEndpointContact_t& contact,
                                                            const XdmEndpoint_t& endpoint)
{
    const char* fn = "XdmDynamicContactReg::removeOutOfDateContact";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> MatchAndRemovalBasedOnCallId= %s, RemoveOldestContact = %s", fn, __LINE__,
                     m_matchAndRemoveBasedOnCallId ? "True" : "False", m_removeOldestContact ? "True" : "False");
    if ((!m_matchAndRemoveBasedOnCallId && !m_removeOldestContact) || endpoint.m_keysetUse != TYPE_NON_KEYSET)
        return kRrTooManyContacts;
    XLA::XlaContactListReqMsg request;
    copyField(request.m_requester, sizeof request.m_requester, platform.getProcess(), 128);
    request.m_epId = endpoint.m_id;
    // Bindings that have already expired are listed too; they are the best candidates to give up
    // their place.
    request.m_withExpired = true;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    if (XLA::xlaGetContactList(request, reply) != 1 || reply.m_returnCode != 0 || reply.m_numContacts < 1)
        return kRrTooManyContacts;
    // Limits the walk to the size of the reply's array, whatever count the reply states.
    const int count = std::min(reply.m_numContacts, XLA::XLA_MAX_CONTACTS);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> There are %d contacts in XLA for Endpoint %s", fn, __LINE__, count,
                     endpoint.m_name);
    // A binding with the same Call-ID wins, since it belongs to the same phone at an earlier
    // address. Only if none matches is the one with the earliest expiry taken. With expiries 500,
    // 300 and 300 the victim is index 1, because an equal value does not replace the one already
    // chosen.
    int victim = -1;
    if (m_matchAndRemoveBasedOnCallId)
        for (int i = 0; i < count && victim < 0; ++i)
            if (static_cast<int32_t>(reply.m_contacts[i].m_callIdCrc) == contact.m_callId)
                victim = i;
    if (victim < 0 && m_removeOldestContact)
        for (int i = 0; i < count; ++i)
            if (victim < 0 || reply.m_contacts[i].m_expiration < reply.m_contacts[victim].m_expiration)
                victim = i;
    if (victim < 0)
        return kRrTooManyContacts;
    // Copied out of the thread's reply buffer before the removal, so unregisterContact works on a
    // record of its own. The endpoint id is set separately.
    XdmEndpointContact_t gone;
    setContactData(gone, reply.m_contacts[victim]);
    gone.m_endpointId = endpoint.m_id;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Contact to be removed found (Index= %d, AOR= %.132s)", fn, __LINE__,
                     victim, gone.m_contactAlias);
    const XdmCatalogEnum removed = unregisterContact(platform, database, translation, gone, true);
    if (removed == XDM_CAT_SUCCESS)
    {
        // Clears any text from the removal, so that it does not appear in the answer to a
        // registration that goes on.
        m_reply = "";
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error %d unregistering the old contact. Resulting Error is changed back to %d",
                     fn, __LINE__, static_cast<int>(removed), static_cast<int>(kRrTooManyContacts));
    return kRrTooManyContacts;
}

// Settles which associated endpoint the contact has and whether it reroutes. The endpoint the
// contact came through takes precedence, then the endpoint's own associated one; if neither
// applies, the id becomes 0. m_viaEndpoint is kept as a member because registerContact traces it
// later.
void XdmDynamicContactReg::setReroutingData(XdmPlatform& platform, XdmDatabaseServer& database,
                                            XdmEndpointContact_t& contact, const XdmEndpoint_t& endpoint)
{
    if (contact.m_associatedEndpointId > 0)
    {
        XdmEndpoint_t via;
        via.m_id = contact.m_associatedEndpointId;
        if (retrieveEndpoint(platform, database, via, false) == XDM_CAT_SUCCESS)
            m_viaEndpoint = via;
        else
            m_viaEndpoint.clear();
    }
    bool rerouting = false;
    if (m_viaEndpoint.m_id > 0)
    {
        contact.m_associatedEndpointId = m_viaEndpoint.m_id;
        // Through a proxy, both bits must be set: 0x800 in m_attributes2 and 0x8000 in
        // m_attributes. Either one alone leaves rerouting off.
        rerouting = (m_viaEndpoint.m_attributes2 & kRrEpAttr2Proxy) != 0 &&
                    (m_viaEndpoint.m_attributes & kRrEpAttrRerouting) != 0;
    }
    else if (endpoint.m_associatedEndpointId > 0)
    {
        // The endpoint's own associated endpoint, read only when it has one
        // (mostly none: no record made and cleared for nothing).
        XdmEndpoint_t own;
        own.m_id = endpoint.m_associatedEndpointId;
        // The endpoint's own associated endpoint counts only if it is not a proxy: a contact that
        // did not come through the proxy must not be recorded as if it had. An unreadable record
        // is treated the same way.
        if (retrieveEndpoint(platform, database, own, false) == XDM_CAT_SUCCESS &&
            (own.m_attributes2 & kRrEpAttr2Proxy) == 0)
        {
            contact.m_associatedEndpointId = endpoint.m_associatedEndpointId;
            rerouting = (own.m_attributes & kRrEpAttrRerouting) != 0;
        }
        else
            contact.m_associatedEndpointId = 0;
    }
    else
        contact.m_associatedEndpointId = 0;
    // Set in both directions, so that a bit left over from before is cleared when rerouting does
    // not apply.
    contact.setAttribute(kRrAttrRerouting, rerouting);
}

// Marks a contact that registers from somewhere other than its endpoint's home. Relies on
// setReroutingData having settled the contact's associated endpoint id.
void XdmDynamicContactReg::setMobilityFlag(XdmPlatform& platform, XdmDatabaseServer& database,
                                           XdmEndpointContact_t& contact, const XdmEndpoint_t& endpoint)
{
    const char* fn = "XdmDynamicContactReg::setMobilityFlag";
    bool mobile;
    // Same associated endpoint on both sides, including none at all, means at home. If only the
    // contact has none, it is away.
    if (contact.m_associatedEndpointId == endpoint.m_associatedEndpointId)
        mobile = false;
    else if (contact.m_associatedEndpointId == 0)
        mobile = true;
    else
    {
        XdmEndpoint_t associated;
        associated.m_id = contact.m_associatedEndpointId;
        if (retrieveEndpoint(platform, database, associated, false) != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Could not retrieve associated endpoint data for endpoint id=%d",
                             fn, __LINE__, contact.m_associatedEndpointId);
            mobile = true;
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Retrieve associated endpoint data. New Associated Endpoint id=%d",
                             fn, __LINE__, associated.m_id);
            // A different associated endpoint may still belong to the same home. With 7 as the
            // endpoint's associated id and a contact through 12, the contact is at home if 12 is
            // itself associated with 7, and mobile if 12 points to 9. An unreadable record counts
            // as mobile.
            mobile = endpoint.m_associatedEndpointId != associated.m_associatedEndpointId;
        }
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> Contact AssociatedEndpointId/Name = %d, %s - Endpoint AssociatedEndpointId/Name = %d, %s", fn,
                     __LINE__, contact.m_associatedEndpointId, contact.m_associatedEndpointAlias,
                     endpoint.m_associatedEndpointId, endpoint.m_associatedEndpointName);
    contact.setAttribute(kRrAttrMobile, mobile);
}

// Stores the token through the access token model, by encoding it and running it through the same
// parse, identify, valid and create steps as a command. Needs a contact uuid and an ons endpoint
// given by id or name; without them it succeeds and does nothing.
XdmCatalogEnum XdmDynamicContactReg::updateAccessToken(XdmPlatform& platform, XdmDatabaseServer& database,
                                                       XdmTranslationServer* translation)
{
    const char* fn = "XdmDynamicContactReg::updateAccessToken";
    if ((m_accessToken.m_onsEndpointId < 1 && m_accessToken.m_onsEndpointName[0] == '\0') ||
        m_accessToken.m_contactUuid[0] == '\0')
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No access token handling", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ons(%d,%.16s), uuid:%.12s, ond(%d,%.16s)", fn, __LINE__,
                     m_accessToken.m_onsEndpointId, m_accessToken.m_onsEndpointName, m_accessToken.m_contactUuid,
                     m_accessToken.m_ondEndpointId, m_accessToken.m_ondEndpointName);
    XdmAccessToken model;
    model.setCommandType(XDM_COMMAND_CREATE);
    unsigned char buffer[512];
    // encode takes the free space by reference, so it gets a variable and not the sizeof itself. A
    // length of 0 or less is handled as a bad payload and never reaches parse.
    int space = sizeof buffer;
    const int length = m_accessToken.encode(buffer, space);
    XdmCatalogEnum result = length > 0 ? model.parse(buffer, length) : kRrBadPayload;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Parse done: %d", fn, __LINE__, static_cast<int>(result));
    if (result == XDM_CAT_SUCCESS)
    {
        model.identify();
        result = model.valid(platform, database, false);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> valid done: %d", fn, __LINE__, static_cast<int>(result));
    }
    if (result == XDM_CAT_SUCCESS)
        result = model.create(platform, database, translation);
    if (result == XDM_CAT_SUCCESS)
    {
        // Reads back what the model stored, so that sendReply sends the resulting token and not
        // the one from the request.
        model.getAccessToken(m_accessToken);
        return XDM_CAT_SUCCESS;
    }
    m_reply = model.getReply();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cannot update access token: %s", fn, __LINE__, model.getReply());
    return result;
}

// Answers whether the audit may drop the contact. The answer is true by default, also for a null
// pointer or unreadable endpoints; false is given only while the renewal time is running and the
// proxy or the endpoint itself is marked as lost.
bool XdmDynamicContactReg::isContactExpired(XdmPlatform& platform, XdmEndpointContact_t* contact)
{
    const char* fn = "XdmDynamicContactReg::isContactExpired";
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Checking contact data...", fn, __LINE__);
    if (contact == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Input Error: Pointer to Contact is NULL.", fn, __LINE__);
        return true;
    }
    if (contact->m_associatedEndpointId < 1)
        return true;
    if (m_database == nullptr)
        return true;
    XdmEndpoint_t associated;
    associated.m_id = contact->m_associatedEndpointId;
    XdmEndpoint_t endpoint;
    endpoint.m_id = contact->m_endpointId;
    if (retrieveEndpoint(platform, *m_database, associated, false) != XDM_CAT_SUCCESS ||
        retrieveEndpoint(platform, *m_database, endpoint, false) != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error reading endpoint data for epId= %d", fn, __LINE__,
                         contact->m_endpointId);
        return true;
    }
    // State 2 is suspended and 3 is renewed, as the trace at the end of the method names them.
    const int state = XdmRegistrationStateConvert(contact->m_attributes);
    // Added in 64 bits, since an expiry close to the 32-bit maximum plus the renewal time would
    // overflow. With expiry 1000 and renewal time 300, an audit time of 1299 is within the period
    // and 1300 is not.
    const bool withinRenewal =
        static_cast<int64_t>(m_auditExpirationTime) < static_cast<int64_t>(contact->m_expirationTime) + m_maxRenewalTime;
    // The lost bit is read from two different records: here from the associated endpoint, for a
    // suspended contact and unless kRrEpAttr3NoAudit is set there; below from the contact's own
    // endpoint, unless its authentication is subscriber based.
    const bool proxyLost = (associated.m_attributes2 & kRrEpAttr2Lost) != 0 && state == 2 &&
                           (associated.m_attributes3 & kRrEpAttr3NoAudit) == 0;
    const bool profileLost = endpoint.m_accountAuth != XdmEndpoint::AUTH_SUBSCRIBER_BASED &&
                             (endpoint.m_attributes2 & kRrEpAttr2Lost) != 0;
    if (withinRenewal && (proxyLost || profileLost))
        return false;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> Conditions for registration audit met. m_auditExpirationTime= %ld, Expiration Time= %ld, "
                     "m_maxRenewalTime= %ld, attr3= %d, status= %s",
                     fn, __LINE__, static_cast<long>(m_auditExpirationTime), static_cast<long>(contact->m_expirationTime),
                     static_cast<long>(m_maxRenewalTime), associated.m_attributes3,
                     state == 2 ? "Suspended" : state == 3 ? "Renewed" : "Registered");
    return true;
}

// ---- the reply --------------------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::sendReply(XdmPlatform& platform, XdmCatalogEnum code)
{
    // Reports the queue load together with the result, then encodes the acknowledgement and posts
    // it to the process named in the request. Returns the code it was given unless the sending
    // fails.
    const char* fn = "XdmDynamicContactReg::sendReply";
    if (m_doNotReply)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Not sending reply to %s per request", fn, __LINE__,
                         m_sipProcessAlias.c_str());
        return code;
    }
    const sRrQueueNames& names = rrQueueNames(platform.getNodeId());
    VytComQueueInfo_t info{};
    int usage = 0;
    // A queue that cannot be read counts as 0 percent, so a failed query does not look like
    // overload.
    int32_t registrar = getQueueUsage(usage, platform.getProcess(), info) ? usage : 0;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRrOccupancy, platform.getProcess(), registrar);
    const std::string& dbRegistrar = names.m_dbRegistrar;
    // The reply has one figure for the registrar side, so the fuller of the two queues is
    // reported: 20 for this process and 45 for the database process gives 45.
    if (getQueueUsage(usage, dbRegistrar.c_str(), info) && usage > registrar)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Using queue usage from %s. %d is greater than %d", fn, __LINE__,
                         dbRegistrar.c_str(), usage, registrar);
        registrar = usage;
    }
    const std::string& dispatcherName = names.m_dispatcher;
    const int32_t dispatcher = getQueueUsage(usage, dispatcherName.c_str(), info) ? usage : 0;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRrOccupancy, dispatcherName.c_str(), dispatcher);
    // From 60 percent on an error is traced, but the reply is still sent; the receiver gets the
    // figures in either case.
    if (registrar > 59 || dispatcher > 59)
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Process Queue Threshold Exceeded: %s = %d%%, %s = %d%%", fn, __LINE__,
                         dispatcherName.c_str(), dispatcher, platform.getProcess(), registrar);
    // The order is dispatcher first, then registrar, as ack.set expects it.
    const int32_t occupancy[2] = {dispatcher, registrar};
    XdmRegisterContactAck_t ack;
    const XdmSubscriberInfo* subscriber = getSubscriberInfo();
    // The subscriber document as the model holds it (the reply copies it).
    static const std::string kNoDocument;
    const std::string& xml = subscriber != nullptr ? subscriber->xml() : kNoDocument;
    // The token bytes are sent only with a valid ons endpoint id; otherwise both pointer and
    // length are empty.
    const bool token = m_accessToken.m_onsEndpointId > 0;
    ack.set(m_newContact, occupancy, static_cast<int16_t>(code), -m_reply, 0, m_context, m_hashedCallId,
            xml.empty() ? nullptr : reinterpret_cast<const unsigned char*>(xml.data()), static_cast<int>(xml.size()),
            token ? reinterpret_cast<const unsigned char*>(m_accessToken.m_token) : nullptr,
            token ? static_cast<int>(sizeof m_accessToken.m_token) : 0);
    // Bindings may have been read before a commit that then failed, so they go out only with a
    // successful result.
    if (code == XDM_CAT_SUCCESS)
        ack.setBindings(m_bindings);
    unsigned char buffer[XDM_REGISTER_BUFFER_SIZE];
    int space = sizeof buffer;
    const int length = ack.encode(buffer, space);
    // An acknowledgement that could not be encoded is not posted and takes the same error path as
    // a failed post, with -1 as its error.
    const int32_t error =
        length > 0 ? platform.postMessage(m_sipProcessAlias.c_str(), 0x1000683, buffer, length, false) : -1;
    if (error != 0)
    {
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTRANODE);
        xdmCatalogReply(m_reply, kRrSendFailed, m_sipProcessAlias.c_str(), static_cast<int>(error));
        return kRrSendFailed;
    }
    return code;
}

// Returns the requesting endpoint's bindings as text lines for the acknowledgement. An empty
// string means that there are none or that they could not be given; a partial list is never
// returned, since one line that cannot be appended discards the whole text.
std::string XdmDynamicContactReg::bindingsAfterWrite(XdmPlatform& platform)
{
    std::string lines;
    if (m_requestEndpointId <= 0)
        return lines;
    // The first binding of an endpoint that had none, and nothing else of
    // the command: the endpoint's bindings are the one line its write
    // wrote, without reading the list back inside the write transaction.
    if (m_requestListed == 0 && m_createdBindings == 1 && m_addList.size() == 1 && m_modifyList.empty() &&
        m_removeList.empty() && m_removeRequestList.empty())
        return m_createdLines;
    cXdmLentContactReply reply;
    if (!askContactList(platform, m_requestEndpointId, false, *reply) || reply->m_returnCode != 0)
        return lines;
    const int count = std::min(reply->m_numContacts, XLA::XLA_MAX_CONTACTS);
    for (int i = 0; i < count; ++i)
        if (!xdmAppendBindingLine(lines, reply->m_contacts[i]))
            return std::string();
    return lines;
}

// Fills a caller's buffer with the acknowledgement instead of posting it. The length tells which
// kind is wanted: only the exact image size is handled here, and any other goes to the base class.
bool XdmDynamicContactReg::setReturnMessage(XdmPlatform& platform, XdmDatabaseServer& database, XdmAck_t* ack,
                                            int32_t length, XdmCatalogEnum result)
{
    if (length != XdmRegisterContactAck_t::IMAGE_SIZE)
        return XdmContactBase::setReturnMessage(platform, database, ack, length, result);
    XDM_TRACE_CATALOG("XdmDynamicContactReg::setReturnMessage", XDM_LEVEL_FLOW, XDM_CAT_TEXT, -m_reply);
    if (ack == nullptr)
        return false;
    XdmRegisterContactAck_t reply;
    // This form carries no queue load, subscriber document or token, so zeros and null pointers
    // stand in their places.
    const int32_t occupancy[2] = {0, 0};
    if (!reply.set(m_newContact, occupancy, static_cast<int16_t>(result), -m_reply, 0, m_context, m_hashedCallId,
                   nullptr, 0, nullptr, 0))
        return false;
    // Success requires the image to fill the buffer exactly; a shorter result is reported as a
    // failure.
    return reply.image(reinterpret_cast<unsigned char*>(ack), length) == length;
}
} // namespace XDM
