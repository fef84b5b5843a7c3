// The registrar's endpoint audit: requests to the presence manager "prm1"
// (0x1000836), the endpoint-audit requests of the SIP processes, and the
// presence manager's results, which change endpoint and contact states.
#include "XdmDynamicContactRegModel.h"

#include "OpLog.h"
#include "PrmSipMsg.h"
#include "ShmContactTbl.h"
#include "XdmConfiguration.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmHandlerBase.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "VytCom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace XDM
{
namespace
{
// Turns audit requests into messages for the presence manager and turns its results into endpoint
// and contact state changes. Requests and results both pass through determineAuditedEndpoint,
// which decides whether the endpoint itself or one contact of a subscriber is concerned. The
// request path may then send, ignore or refuse the audit, or change state at once, while the
// result path applies a state table and may schedule or cancel further audits. Changes gather in
// the object's queue and take effect through keepQueueAndPropagate, so a path that changes state
// must reach that call before it reports success or sends feature-status notices.
constexpr const char* kReSource = "src/XdmDynamicContactReg";
// These values are both return codes and, where a path fills m_reply through xdmCatalogReply, the
// catalog entry that supplies the reply text. The arguments passed with each one have to fit its
// entry.
constexpr XdmCatalogEnum kReUnknownResult = static_cast<XdmCatalogEnum>(10);
constexpr XdmCatalogEnum kReNoAssociated = static_cast<XdmCatalogEnum>(239);
constexpr XdmCatalogEnum kReNotRegistered = static_cast<XdmCatalogEnum>(378);
constexpr XdmCatalogEnum kReNoAddress = static_cast<XdmCatalogEnum>(381);
constexpr XdmCatalogEnum kReNoAnswer = static_cast<XdmCatalogEnum>(1141);
constexpr XdmCatalogEnum kReRefused = static_cast<XdmCatalogEnum>(1272);
constexpr XdmCatalogEnum kReNotAuditable = static_cast<XdmCatalogEnum>(1276);
constexpr XdmCatalogEnum kReRefusedOther = static_cast<XdmCatalogEnum>(1296);
// Bit of m_attributes3 that marks an endpoint as DO NOT AUDIT. The sense is negative: a set bit
// forbids audits, so reAuditable is true when it is clear.
constexpr int32_t kReNoAudit = 0x800000;
// Bit of m_attributes4 that records that a periodic audit is on. requestEndpointAudit sets it
// after a type 7 request succeeds and clears it after a type 11 request succeeds.
constexpr int32_t kRePeriodic = 0x2000;
// Longest time, in milliseconds, that a synchronous request blocks the calling process while it
// waits for the answer.
constexpr int kReWaitMs = 3000;

bool reAuditable(const XdmEndpoint_t& e) { return (e.m_attributes3 & kReNoAudit) == 0; }
} // namespace

// The presence manager numbers its audits four higher than the registrar: type 1 goes out as 5 and
// type 11 as 15. Type 0 and anything outside 1 to 11 go out as 4, so an unknown type is sent as an
// ordinary type 0 audit.
int32_t XdmDynamicContactReg::getPrmAuditType(int32_t type) { return type >= 1 && type <= 11 ? type + 4 : 4; }
// The way back covers 5 to 11 only: 5 gives 1 and 11 gives 7, while 4 and 12 both give 0. A result
// of 0 therefore does not identify the type that was sent.
int32_t XdmDynamicContactReg::getXdmAuditType(int32_t type) { return type >= 5 && type <= 11 ? type - 4 : 0; }

// The other two overloads end here after filling the request. Without synchronous, success means
// only that the request was handed over; the outcome comes later through
// processEndpointAuditResult. With it, the call blocks for the first answer and reports a refusal
// or a silence as a catalog code, with the text left in m_reply.
XdmCatalogEnum XdmDynamicContactReg::sendEndpointAuditRequest(XdmPlatform& platform,
                                                              const XdmEndpointAuditRequest_t& r, bool synchronous)
{
    const char* fn = "XdmDynamicContactReg::sendEndpointAuditRequest";
    sPrmSipMsgId m;
    // The whole structure is posted as raw bytes, so it is cleared first: fields not set below,
    // and any padding, then go out as zero.
    std::memset(&m, 0, sizeof m);
    m.msgId = PRM_SIP_AUDIT_REQUEST;
    m.nodeNumber = platform.getNodeId();
    m.auditType = getPrmAuditType(r.m_auditType);
    m.endpointId = r.m_endpointId;
    copyField(m.endpointName, sizeof m.endpointName, r.m_endpointName, sizeof r.m_endpointName);
    copyField(m.ipAddress, sizeof m.ipAddress, r.m_ipAddress, sizeof r.m_ipAddress);
    m.port = r.m_port;
    m.transport = r.m_transport;
    // The answer goes to the alias the request names, so the process that asked can receive it.
    // With an empty alias it goes to the registrar group.
    copyField(m.replyAlias, sizeof m.replyAlias,
              r.m_uagateAliasName[0] != '\0' ? r.m_uagateAliasName : XDM_REGISTRAR_GROUP_NAME, 132);
    m.parentEndpointId = r.m_parent.m_endpointId;
    m.parentAuditType = r.m_parent.m_auditType;
    m.parentTransport = r.m_parent.m_transport;
    m.parentPort = r.m_parent.m_port;
    copyField(m.parentAddress, sizeof m.parentAddress, r.m_parent.m_ipAddress, sizeof r.m_parent.m_ipAddress);
    copyField(m.parentName, sizeof m.parentName, r.m_parent.m_endpointName, sizeof r.m_parent.m_endpointName);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> auditType=%d, endpoint(id=%d,name=%s), address=%s, port=%d, transport=%d, sipAlias=%s", fn,
                     __LINE__, m.auditType, m.endpointId, m.endpointName, m.ipAddress, m.port, m.transport,
                     m.replyAlias);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                     "%s:%d> Parent: auditType=%d, endpoint(id=%d,name=%s), address=%s, port=%d, transport=%d", fn,
                     __LINE__, m.parentAuditType, m.parentEndpointId, m.parentName, m.parentAddress, m.parentPort,
                     m.parentTransport);
    if (platform.postMessage("prm1", PRM_SIP_MSG_ID, &m, sizeof m, false) != 0)
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTRANODE);
    if (!synchronous)
        return XDM_CAT_SUCCESS;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Synchronous request, awaiting for %s response", fn, __LINE__, "prm1");
    sPrmSipMsgId answer;
    // The receive buffer is exactly one message long, and the wait is limited to messages of type
    // PRM_SIP_MSG_ID. A message of another length is treated below like a time-out, since its
    // fields could not be read reliably.
    VytComMsg_t msg{0, 0, static_cast<int32_t>(sizeof answer), &answer};
    VytComMsgInfo_t info{};
    if (VytComReceiveMessage(&msg, &info, VYT_COM_WAIT, kReWaitMs, PRM_SIP_MSG_ID) != VytSuccess ||
        msg.length != static_cast<int32_t>(sizeof answer))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> No answer from %s (error %d)", fn, __LINE__, "prm1", ___VytErrno);
        xdmCatalogReply(m_reply, kReNoAnswer, "prm1");
        return kReNoAnswer;
    }
    // The two refusals are told apart because the first reply names the endpoint and its address
    // while the second takes no arguments. Any other msgId counts as success here, including a
    // failed audit, so a synchronous caller learns that the request was taken and not that the
    // endpoint is reachable.
    if (answer.msgId == PRM_SIP_AUDIT_REFUSED)
    {
        xdmCatalogReply(m_reply, kReRefused, m.endpointName, m.endpointId, m.ipAddress, m.port);
        return kReRefused;
    }
    if (answer.msgId == PRM_SIP_AUDIT_REFUSED_OTHER)
    {
        xdmCatalogReply(m_reply, kReRefusedOther);
        return kReRefusedOther;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received msgId = %d", fn, __LINE__, answer.msgId);
    return XDM_CAT_SUCCESS;
}

// Overwrites type, id, name, address, port and transport in r from the endpoint row. The parent
// fields and the reply alias stay as the caller left them, which is how the details of an incoming
// request travel on when a copy of it is passed in.
XdmCatalogEnum XdmDynamicContactReg::sendEndpointAuditRequest(XdmPlatform& platform, int32_t type,
                                                              const XdmEndpoint_t& e, XdmEndpointAuditRequest_t& r,
                                                              bool synchronous)
{
    r.m_auditType = type;
    r.m_endpointId = e.m_id;
    copyField(r.m_endpointName, sizeof r.m_endpointName, e.m_name, sizeof e.m_name);
    copyField(r.m_ipAddress, sizeof r.m_ipAddress, e.m_ipAddress, sizeof e.m_ipAddress);
    r.m_port = e.m_port;
    r.m_transport = e.m_transport;
    return sendEndpointAuditRequest(platform, r, synchronous);
}

// Audits one contact of a subscriber, so the address, port and transport come from the contact and
// not from the endpoint row. As in the endpoint overload, r keeps its parent fields and reply
// alias.
XdmCatalogEnum XdmDynamicContactReg::sendEndpointAuditRequest(XdmPlatform& platform, XdmDatabaseServer& database,
                                                              int32_t type, const XdmEndpointContact_t& c,
                                                              XdmEndpointAuditRequest_t& r, bool synchronous)
{
    r.m_auditType = type;
    r.m_endpointId = c.m_endpointId;
    if (c.m_endpointName[0] != '\0')
        copyField(r.m_endpointName, sizeof r.m_endpointName, c.m_endpointName, sizeof c.m_endpointName);
    else
    {
        // A contact may carry no endpoint name, in which case the name is read by id. If that read
        // fails the request is still sent, with whatever name r already held.
        XdmEndpoint_t e;
        e.m_id = c.m_endpointId;
        if (retrieveEndpoint(platform, database, e, false) == XDM_CAT_SUCCESS)
            copyField(r.m_endpointName, sizeof r.m_endpointName, e.m_name, sizeof e.m_name);
    }
    copyField(r.m_ipAddress, sizeof r.m_ipAddress, c.m_host, sizeof c.m_host);
    r.m_port = c.m_port;
    r.m_transport = c.m_transportType;
    return sendEndpointAuditRequest(platform, r, synchronous);
}

// Resolves an id or an address to the rows an audit needs. On success endpointAudit tells the
// caller which outputs count: true means endpoint, false means contact, plus associated when
// contact.m_associatedEndpointId is above 0. The name argument is only traced and plays no part in
// the search.
XdmCatalogEnum XdmDynamicContactReg::determineAuditedEndpoint(XdmPlatform& platform, XdmDatabaseServer& database,
                                                              int32_t endpointId, const char* name, const char* address,
                                                              int32_t port, int32_t transport, XdmEndpoint_t& endpoint,
                                                              XdmEndpoint_t& associated, XdmEndpointContact_t& contact,
                                                              bool& endpointAudit)
{
    const char* fn = "XdmDynamicContactReg::determineAuditedEndpoint";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint: id=%d, name=%s, address=%s, port=%d, transport=%d", fn, __LINE__,
                     endpointId, name != nullptr ? name : "", address != nullptr ? address : "", port, transport);
    endpointAudit = true;
    if (endpointId > 0)
    {
        endpoint.clear();
        endpoint.m_id = endpointId;
        // An unknown id is logged but does not end the search: control falls through to the lookup
        // by address and port at the bottom, the same one used when no id is given.
        if (retrieveEndpoint(platform, database, endpoint, false) != XDM_CAT_SUCCESS)
        {
            char text[128];
            std::snprintf(text, sizeof text, "Endpoint could not be found base on endpoint id (%d)", endpointId);
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s", fn, __LINE__, text);
            OpLogReport(kReSource, __LINE__, 0, 1, 0x350029, "Endpoint Audit Error. %s", text);
        }
        else if (endpoint.m_accountAuth != XdmEndpoint::AUTH_SUBSCRIBER_BASED)
        {
            // An endpoint that is not subscriber based can be audited only with a stored address
            // and a registered state; otherwise the caller gets kReNotRegistered. The address
            // given by the caller is not compared with the stored one.
            if (endpoint.m_ipAddress[0] != '\0' && endpoint.xlaRrqState() == XDM_RRQ_STATE_REGISTERED)
            {
                // A transport given by the caller replaces the stored one in this copy, so that
                // the audit uses the transport the caller saw. Zero or less means not given and
                // keeps the stored value.
                if (transport > 0)
                    endpoint.m_transport = static_cast<int16_t>(transport);
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Audit Request for a non-subscriber endpoint", fn, __LINE__);
                return XDM_CAT_SUCCESS;
            }
            xdmCatalogReply(m_reply, kReNotRegistered, endpoint.m_name);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint is not registered", fn, __LINE__);
            return kReNotRegistered;
        }
        else
        {
            // A subscriber can have several contacts, so the id alone does not say what to audit;
            // the address and port pick the contact. The flag is cleared before the checks, but
            // callers use it only after a success.
            endpointAudit = false;
            if (address == nullptr || address[0] == '\0')
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                 "%s:%d> IP Address for audit was not provided in the request. Audit can not be executed",
                                 fn, __LINE__);
                return kReNoAddress;
            }
            contact.clear();
            if (!retrieve(platform, contact, endpointId, address, port, nullptr, 0, TYPE_UNASSIGNED))
            {
                xdmCatalogReply(m_reply, kReNotRegistered, address);
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                 "%s:%d> Audit request for non-registered subscriber: Endpoint Id: %d, IP: %s, Port: %d",
                                 fn, __LINE__, endpointId, address, port);
                return kReNotRegistered;
            }
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint audited is a Subscriber", fn, __LINE__);
            // A contact without an associated endpoint is still a valid target. The associated
            // output is then left untouched, so callers test m_associatedEndpointId before they
            // read it.
            if (contact.m_associatedEndpointId <= 0)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Contact has no associated endpoint", fn, __LINE__);
                return XDM_CAT_SUCCESS;
            }
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Retrieving data for associated endpoint %d", fn, __LINE__,
                             contact.m_associatedEndpointId);
            associated.clear();
            associated.m_id = contact.m_associatedEndpointId;
            if (retrieveEndpoint(platform, database, associated, false) != XDM_CAT_SUCCESS)
            {
                xdmCatalogReply(m_reply, kReNoAssociated, contact.m_associatedEndpointId);
                return kReNoAssociated;
            }
            return XDM_CAT_SUCCESS;
        }
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Endpoint Id not provided in the request. Attempting to find the endpoint using the IP "
                         "Address as alias",
                         fn, __LINE__);
    // An endpoint found by its address counts as an endpoint audit, as endpointAudit is still true
    // here. The registered-state check made for a lookup by id is not applied on this path.
    const XdmCatalogEnum found = retrieveEndpointByDeviceAlias(platform, database, address, port, endpoint);
    if (found == XDM_CAT_SUCCESS && transport > 0)
        endpoint.m_transport = static_cast<int16_t>(transport);
    return found;
}

// Handles a request by its type. Type 0 reports a signaling time-out, 1 schedules an audit, 2
// cancels the schedule and 3 reports that signaling resumed; 4 to 7 need an auditable endpoint,
// and 8 to 11 do not. Where audits are forbidden, types 0 and 3 change the state directly, since
// no audit result will come to do it.
XdmCatalogEnum XdmDynamicContactReg::requestEndpointAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                                          XdmTranslationServer* translation,
                                                          XdmEndpointAuditRequest_t& request)
{
    const char* fn = "XdmDynamicContactReg::requestEndpointAudit";
    XdmEndpoint_t endpoint;
    XdmEndpoint_t associated;
    XdmEndpointContact_t contact;
    bool endpointAudit = true;
    XdmCatalogEnum result = determineAuditedEndpoint(platform, database, request.m_endpointId, request.m_endpointName,
                                                     request.m_ipAddress, request.m_port, request.m_transport, endpoint,
                                                     associated, contact, endpointAudit);
    if (result != XDM_CAT_SUCCESS)
        return result;
    const int32_t type = request.m_auditType;
    const bool accessible = endpoint.m_registrationState == 0;
    // Sends work on a copy, because the overloads overwrite the target fields. The copy also
    // carries over the reply alias and the parent data of the request.
    XdmEndpointAuditRequest_t out(request);
    auto commit = [&]() { return keepQueueAndPropagate(platform, translation, true); };
    if (!endpointAudit)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint audit is for Subscriber. Contact assocEpId=%d", fn, __LINE__,
                         contact.m_associatedEndpointId);
        // For a subscriber these types are passed on for the contact as they are. Nothing has been
        // queued, so the send result is returned without a commit.
        if (type == 0 || type > 3)
            return sendEndpointAuditRequest(platform, database, type, contact, out, request.m_synchronous);
        if (contact.m_associatedEndpointId > 0)
        {
            if (reAuditable(associated))
            {
                // Types 1 to 3 become an immediate type 0 audit of the contact, sent without
                // waiting even if the request was synchronous. For example, type 3 goes out as 4
                // on the wire, and if the associated endpoint has state 1 the contact moves to
                // state 2 without waiting for the result.
                sendEndpointAuditRequest(platform, database, 0, contact, out, false);
                if (associated.m_registrationState != 0)
                {
                    cFsnXdmRequest fsn{};
                    updateContactState(platform, database, translation, contact, fsn, 2);
                }
            }
            else
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                 "%s:%d> Subscriber ON DEMAND audit requested for a subscriber associated to a DO NOT "
                                 "AUDIT Endpoint. Nothing to do.",
                                 fn, __LINE__);
        }
        return traceReply(fn, commit(), false);
    }
    // Types 0 and 3 report what SIP observed. If the endpoint is already in that state there is
    // nothing to change, so repeated reports end here with success and cause no further audit.
    if (type == 0 && !accessible)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Audit request for %s:%d ignored since we are informed of a signaling time-out by SIP "
                         "when the endpoint is already INACCESSIBLE",
                         fn, __LINE__, endpoint.m_ipAddress, endpoint.m_port);
        return XDM_CAT_SUCCESS;
    }
    if (type == 3 && accessible)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Audit request for %s ignored since we are informed of a signaling resumption by SIP "
                         "when the endpoint is already ACCESSIBLE",
                         fn, __LINE__, endpoint.m_name);
        return XDM_CAT_SUCCESS;
    }
    if (type >= 4 && type <= 7)
    {
        if (!reAuditable(endpoint))
        {
            xdmCatalogReply(m_reply, kReNotAuditable, type, endpoint.m_name, endpoint.m_id, endpoint.m_ipAddress,
                            endpoint.m_port);
            return kReNotAuditable;
        }
        result = sendEndpointAuditRequest(platform, type, endpoint, out, request.m_synchronous);
        // The periodic flag is stored only after the request was sent with success, so a refused
        // synchronous request leaves the stored flag as it was.
        if (result == XDM_CAT_SUCCESS && type == 7)
        {
            endpoint.setAttribute4Flag(kRePeriodic, true);
            addToEndpointList(endpoint);
            result = keepQueueAndPropagate(platform, translation, false);
        }
        return result;
    }
    if (type >= 8 && type <= 11)
    {
        result = sendEndpointAuditRequest(platform, type, endpoint, out, request.m_synchronous);
        if (result == XDM_CAT_SUCCESS && type == 11)
        {
            endpoint.setAttribute4Flag(kRePeriodic, false);
            addToEndpointList(endpoint);
            result = keepQueueAndPropagate(platform, translation, false);
            // With the periodic audit off, an inaccessible endpoint still needs a probe that can
            // notice its return, so a scheduled audit takes over. A failure here is only traced;
            // the result stays that of storing the flag.
            if (!accessible)
            {
                XdmEndpointAuditRequest_t scheduled(out);
                scheduled.m_auditType = 1;
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d>  auditRequest: Type=%d, Id=%d, name=%s, IP:port=%s:%d", fn,
                                 __LINE__, scheduled.m_auditType, endpoint.m_id, endpoint.m_name, endpoint.m_ipAddress,
                                 endpoint.m_port);
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                 "%s:%d> EP is inaccessible, send a Scheduled audit after PERIODIC_AUDIT_DISABLE request",
                                 fn, __LINE__);
                if (sendEndpointAuditRequest(platform, 1, endpoint, scheduled, false) != XDM_CAT_SUCCESS)
                    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Failed to send Scheduled audit.", fn, __LINE__);
            }
        }
        return result;
    }
    if (type == 2)
        sendEndpointAuditRequest(platform, 2, endpoint, out, request.m_synchronous);
    // Types 0, 1 and 2 can arrive here, as type 3 for an accessible endpoint has already returned.
    // A type 2 request therefore sends its cancellation first and then a type 0 audit as well.
    if (reAuditable(endpoint) && accessible)
    {
        sendEndpointAuditRequest(platform, 0, endpoint, out, false);
        // An endpoint that no provisioned endpoint names as its associated
        // endpoint loses its communication at once; one that serves others
        // waits for the audit's result.
        XdmEndpoint_t again;
        again.m_id = endpoint.m_id;
        // The row is read again so that the state update starts from stored data and not from the
        // copy whose transport the request may have replaced. If the read fails, the earlier copy
        // is used.
        if (retrieveEndpoint(platform, database, again, false) == XDM_CAT_SUCCESS)
            endpoint = again;
        if (XdmEndpoint::validateAssociatedEndpointNum(platform, database, endpoint) != XDM_CAT_SUCCESS)
        {
            updateEndpointState(platform, translation, endpoint, 1, 0, false);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Update for %s ", fn, __LINE__, endpoint.m_name);
        }
    }
    else if (reAuditable(endpoint))
    {
        if (type == 3)
            sendEndpointAuditRequest(platform, 3, endpoint, out, false);
    }
    else if (type == 0 && accessible)
    {
        if (XdmEndpoint::validateAssociatedEndpointNum(platform, database, endpoint) != XDM_CAT_SUCCESS)
            updateEndpointState(platform, translation, endpoint, 1, 0, false);
    }
    else if (type == 3 && !accessible)
        updateEndpointState(platform, translation, endpoint, 0, 2, false);
    return traceReply(fn, commit(), false);
}

// Applies one result from the presence manager. The endpoint branch works from the registration
// state and the audit type; the subscriber branch works from the contact state and the associated
// endpoint. Both only queue their changes, which the common end commits before any notice goes
// out. An unknown msgId returns before anything is queued.
XdmCatalogEnum XdmDynamicContactReg::processEndpointAuditResult(XdmPlatform& platform, XdmDatabaseServer& database,
                                                                XdmTranslationServer* translation,
                                                                const XdmConfiguration& configuration,
                                                                const sPrmSipMsgId& message)
{
    const char* fn = "XdmDynamicContactReg::processEndpointAuditResult";
    setConfiguration(configuration);
    // The members keep addresses and not copies, so both servers must stay alive for as long as
    // this object may use them.
    m_database = &database;
    m_translation = translation;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> audit(type=%d,result=%d), endpoint(id=%d,name=%.64s), address(%.64s:%d, transport=%d)",
                     fn, __LINE__, message.auditType, message.msgId, message.endpointId, message.endpointName,
                     message.ipAddress, message.port, message.transport);
    m_auditRequest.m_auditType = getXdmAuditType(message.auditType);
    // Type 6 on the wire is the registrar's type 2, the cancellation of a schedule (6 - 4 = 2).
    // Its answer says nothing about reachability, so no state may change.
    if (message.auditType == 6)
        return XDM_CAT_SUCCESS;
    // Each buffer holds 64 characters and a terminator. The message fields are not assumed to be
    // terminated, which is also why the trace above limits them to 64 characters.
    char name[65];
    char address[65];
    copyField(name, sizeof name, message.endpointName, sizeof message.endpointName);
    copyField(address, sizeof address, message.ipAddress, sizeof message.ipAddress);
    XdmEndpoint_t endpoint;
    XdmEndpoint_t associated;
    XdmEndpointContact_t contact;
    bool endpointAudit = true;
    XdmCatalogEnum result = determineAuditedEndpoint(platform, database, message.endpointId, name, address, message.port,
                                                     message.transport, endpoint, associated, contact, endpointAudit);
    if (result != XDM_CAT_SUCCESS)
        return result;
    const int32_t lastAudit = m_handlerReg != nullptr ? m_handlerReg->getLastRegistrationAudit() : 0;
    // A contact counts as expired when its expiration time lies more than the configured delay
    // before the last registration audit. With a last audit at 10000 and a delay of 300, a contact
    // that expired at 9600 qualifies and one at 9800 does not. Without a registration handler the
    // last audit is taken as 0.
    const bool expired = contact.m_id > 0 && ShmContactTblModifier::getExpirationTime(contact.m_id) <
                                                 lastAudit - configuration.getRegisterExpireDelay();
    cFsnXdmRequest fsn{};
    XdmEndpointAuditRequest_t request;
    if (endpointAudit)
    {
        const bool auditable = reAuditable(endpoint);
        const bool accessible = endpoint.m_registrationState == 0;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint(%d,%s) is %s: state=%d, attributes2=%d, attributes=%d", fn,
                         __LINE__, endpoint.m_id, endpoint.m_name, auditable ? "auditable" : "non-auditable",
                         endpoint.m_registrationState, endpoint.m_attributes2, endpoint.m_attributes);
        // The value -1 means no change. Decisions are collected first and applied together after
        // the branches, the endpoint before its contacts.
        int newState = -1;
        int contactState = -1;
        uint32_t filter = 0xFFFFFFFFu;
        bool changeFlag = false;
        if (message.msgId == PRM_SIP_AUDIT_FAILED)
        {
            if (accessible && auditable)
            {
                newState = 1;
                // Both bits of the mask must be set before the contacts follow their endpoint into
                // state 2; one alone is not enough. A bit in m_attributes3 then narrows the change
                // from all contacts to those matching filter 4.
                if ((endpoint.m_attributes2 & 0x1800) == 0x1800)
                {
                    contactState = 2;
                    filter = (endpoint.m_attributes3 & 0x400000) != 0 ? 4u : 0xFFFFFFFFu;
                }
            }
            else if (accessible)
                newState = 1;
            // For these two types the state is written again, with changeFlag set, even if the
            // endpoint was already inaccessible. For other types a repeated failure leaves the
            // state alone.
            if (message.auditType == 4 || message.auditType == 11)
            {
                newState = 1;
                changeFlag = true;
            }
            // A failure starts a scheduled audit so that the endpoint's return is noticed. Type 4
            // always starts one. Type 11, the periodic audit, does not, and other types do so only
            // on the step from accessible to inaccessible: type 8 failing on an accessible,
            // auditable endpoint sends type 1, but a second such failure sends nothing.
            if (message.auditType == 4 || (accessible && auditable && message.auditType != 11))
                sendEndpointAuditRequest(platform, 1, endpoint, request, false);
        }
        else if (message.msgId == PRM_SIP_AUDIT_OK)
        {
            if (!accessible)
            {
                newState = 0;
                if (auditable)
                    contactState = 3;
            }
            // Type 5 is the scheduled audit. Once it succeeds its purpose is met, so the schedule
            // is cancelled, whether or not the state changed.
            if (message.auditType == 5)
                sendEndpointAuditRequest(platform, 2, endpoint, request, false);
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Unknown audit result: %d", fn, __LINE__, message.msgId);
            return kReUnknownResult;
        }
        if (newState >= 0)
            updateEndpointState(platform, translation, endpoint, newState, 1, changeFlag);
        if (contactState >= 0)
            result = updateContactStateList(platform, database, translation, endpoint.m_id, 0, fsn, contactState, filter);
    }
    else
    {
        // Both flags are false when the contact has no associated endpoint, so the rules below
        // then treat it as neither auditable nor lost.
        const bool auditable = contact.m_associatedEndpointId > 0 && reAuditable(associated);
        const bool associatedLost = contact.m_associatedEndpointId > 0 && associated.m_registrationState != 0;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint is a subscriber. Associated Endpoint %d is %s", fn, __LINE__,
                         contact.m_associatedEndpointId, associatedLost ? "INACCESSIBLE" : "ACCESSIBLE");
        const int state = XdmRegistrationStateConvert(contact.m_attributes);
        int newState = -1;
        bool remove = false;
        if (message.msgId == PRM_SIP_AUDIT_OK)
        {
            // A contact that answers while its associated endpoint is lost moves from state 1 or 2
            // to state 3. State 4 goes to 3 if the associated endpoint is auditable and otherwise
            // back to 1, the registered state. A contact already in state 3 stays there.
            if (state == 1 && associatedLost && (auditable || message.auditType == 4))
                newState = 3;
            else if (state == 2)
                newState = 3;
            else if (state == 4)
                newState = auditable ? 3 : 1;
        }
        else if (message.msgId == PRM_SIP_AUDIT_FAILED)
        {
            // The order of these tests sets the priority. A lost, auditable associated endpoint
            // leads to state 2 even for an expired contact; next comes state 4, where unreachable
            // contacts are supported; only when neither applies is an expired contact removed. A
            // contact in state 2 or 4 is left alone by a failed audit.
            if (state == 1 && associatedLost && auditable)
                newState = 2;
            else if (state == 1 && m_supportUnreachableState)
                newState = 4;
            else if (state == 1 && expired)
            {
                remove = true;
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                 "%s:%d> Contact has been expired. (ACCESSIBLE, REGISTERED) => (ACCESSIBLE, UNREGISTERED)",
                                 fn, __LINE__);
            }
            else if (state == 3 && associatedLost)
                newState = 2;
            else if (state == 3 && m_supportUnreachableState)
                newState = 4;
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Unknown audit result: %d", fn, __LINE__, message.msgId);
            return kReUnknownResult;
        }
        if (remove)
            result = unregisterContact(platform, database, translation, contact, true);
        else if (newState >= 0)
            result = updateContactState(platform, database, translation, contact, fsn, newState);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No update for contactState=%d, assocEpState=%d", fn, __LINE__,
                             state, associatedLost ? 1 : 0);
    }
    // Reached also when no rule asked for a change, so the queue is kept in either case. A failed
    // contact update skips both the commit and the notices.
    if (result == XDM_CAT_SUCCESS)
    {
        result = keepQueueAndPropagate(platform, translation, true);
        // The feature-status notices tell of a change that was kept.
        if (result == XDM_CAT_SUCCESS)
            notifyFsn(platform, fsn, true, 0);
    }
    return result;
}

// Brings audits, contacts and alarms into line after an endpoint's data was changed elsewhere.
// Only inaccessible endpoints need this, as they are the ones with a schedule or an alarm tied to
// the old data. The blocks are independent, so one update with several flags can run more than one
// of them.
XdmCatalogEnum XdmDynamicContactReg::processEndpointUpdate(XdmPlatform& platform, XdmDatabaseServer& database,
                                                           XdmTranslationServer* translation,
                                                           const XdmConfiguration& configuration,
                                                           const XdmEndpointUpdate_t& update)
{
    const char* fn = "XdmDynamicContactReg::processEndpointUpdate";
    setConfiguration(configuration);
    m_database = &database;
    m_translation = translation;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint Update: epId=%d, updateFlags=%d, regState=%d", fn, __LINE__,
                     update.m_id, update.m_updateFlags, update.m_registrationState);
    if (update.m_registrationState == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Nothing to do for endpoint updates in accessible state", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    const XdmEndpoint_t& endpoint = update;
    const bool auditable = reAuditable(endpoint);
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    XdmEndpointAuditRequest_t request;
    // This flag tells that the DO NOT AUDIT setting changed; the endpoint already carries the new
    // value, so auditable shows the direction. When audits become forbidden, no result will
    // restore the subscribers' contacts, so they are set to state 1 here and the running schedule
    // is cancelled.
    if ((update.m_updateFlags & 1) != 0)
    {
        if (auditable)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> Do Not Audit flag has been disabled for inaccessible endpoint. Requesting "
                             "Scheduled Audit",
                             fn, __LINE__);
            result = sendEndpointAuditRequest(platform, 1, endpoint, request, false);
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                             "%s:%d> Do Not Audit flag has been enabled, setting all associated subscribers to "
                             "registered",
                             fn, __LINE__);
            cFsnXdmRequest fsn{};
            updateContactStateList(platform, database, translation, endpoint.m_id, 0, fsn, 1, 0xFFFFFFFFu);
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Cancel Scheduled Audit for non-auditable endpoint", fn, __LINE__);
            result = sendEndpointAuditRequest(platform, 2, endpoint, request, false);
            if (result == XDM_CAT_SUCCESS)
                result = keepQueueAndPropagate(platform, translation, true);
            // The feature-status notices tell of a change that was kept.
            if (result == XDM_CAT_SUCCESS)
                notifyFsn(platform, fsn, true, 0);
        }
    }
    // The alarm is identified by name and address, so when either changes it has to move from the
    // old pair to the new one. An empty old field means that part did not change: if only the name
    // went from A to B, the first call uses A and the second B, both with the current address.
    if ((update.m_updateFlags & (XdmEndpointUpdate_t::UPDATE_NAME | XdmEndpointUpdate_t::UPDATE_ADDRESS)) != 0)
    {
        const char* oldName = update.m_nameOld[0] != '\0' ? update.m_nameOld : update.m_name;
        const char* oldAddress = update.m_ipAddressOld[0] != '\0' ? update.m_ipAddressOld : update.m_ipAddress;
        triggerOrClearAlarm(oldName, oldAddress, false);
        triggerOrClearAlarm(update.m_name, update.m_ipAddress, true);
    }
    if (auditable && (update.m_updateFlags & (XdmEndpointUpdate_t::UPDATE_ADDRESS | XdmEndpointUpdate_t::UPDATE_PORT |
                                              XdmEndpointUpdate_t::UPDATE_TRANSPORT)) != 0)
    {
        // The presence manager still holds the schedule under the former data, so a copy is put
        // back to those values for the cancellation. An empty old name or address shows it is
        // unchanged; port and transport are numbers without such a marker, so their update flags
        // decide.
        XdmEndpoint_t old(endpoint);
        if (update.m_nameOld[0] != '\0')
            old.setName(update.m_nameOld);
        if (update.m_ipAddressOld[0] != '\0')
            old.setIpAddress(update.m_ipAddressOld);
        if ((update.m_updateFlags & XdmEndpointUpdate_t::UPDATE_PORT) != 0)
            old.m_port = update.m_portOld;
        if ((update.m_updateFlags & XdmEndpointUpdate_t::UPDATE_TRANSPORT) != 0)
            old.m_transport = update.m_transportOld;
        XdmEndpointAuditRequest_t cancel;
        // The old target is cancelled before the new one is scheduled. Without the cancellation
        // the presence manager could go on probing an address the endpoint no longer uses. Neither
        // send affects the returned result.
        sendEndpointAuditRequest(platform, 2, old, cancel, false);
        XdmEndpointAuditRequest_t schedule;
        sendEndpointAuditRequest(platform, 1, endpoint, schedule, false);
    }
    // A non-auditable endpoint gets no scheduled audit to bring it back, so a type 3 request is
    // sent instead, which goes out as 7 on the wire.
    if (!auditable && (update.m_updateFlags & 0x20) != 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Not auditable endpoint state set to accessible", fn, __LINE__);
        XdmEndpointAuditRequest_t resumed;
        sendEndpointAuditRequest(platform, 3, endpoint, resumed, false);
    }
    return result;
}

// Start-up step that loads the configuration and, on the primary process only, traces how many
// endpoints are inaccessible. It changes no endpoint or contact and needs no translation server,
// so that parameter has no name.
XdmCatalogEnum XdmDynamicContactReg::initializeEndpointAudit(XdmPlatform& platform, XdmDatabaseServer& database,
                                                             XdmTranslationServer*, const XdmConfiguration& configuration)
{
    const char* fn = "XdmDynamicContactReg::initializeEndpointAudit";
    setConfiguration(configuration);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Quv/Xdm/MaxRegistrationRenewal=%d", fn, __LINE__, m_maxRenewalTime);
    if (!platform.isPrimary())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Process is NOT primary", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    // The inaccessible endpoints that are not subscribers are read; no
    // request is re-issued for them (the presence manager keeps its schedule).
    int32_t count = 0;
    // The values bind in order: REG_STATE equal to 1, the inaccessible state, and ACCOUNT_AUTH
    // different from 1. The count serves only the trace, and it starts at 0.
    xdmCountBound(platform, database, "select count(*) from ENDPOINT_T where REG_STATE = ? and ACCOUNT_AUTH != ?",
                  {1, 1}, count);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %d inaccessible endpoints", fn, __LINE__, count);
    // Nothing was written; the commit ends the transaction in which the count was read, so that it
    // does not stay open after start-up.
    database.commit(platform, XDM_CAT_SUCCESS);
    return XDM_CAT_SUCCESS;
}
} // namespace XDM
