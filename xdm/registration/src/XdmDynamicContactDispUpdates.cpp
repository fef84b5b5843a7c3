// The registration dispatcher's overload control, its fast-path refresh of
// unchanged contacts with the peer record, the contact change and the
// contact update of a failed feature notification.
#include "XdmDynamicContactDispModel.h"

#include "OpLog.h"
#include "ShmConfig.h"
#include "ShmDbUpdateRecordTbl.h"
#include "VytCom.h"
#include "XdmConfiguration.h"
#include "XdmHandlerDisp.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateContacts.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "OpTime.h"
#include "XlaContactList.h"
#include "XlaEpInfo.h"

#include <cstdio>
#include <cstring>

namespace XDM
{
namespace
{
// Passed to OpLogReport as the source of the overload events.
constexpr const char* kDuSource = "src/XdmDynamicContactDisp";
// The value checkOverloadLevel returns while the overload state is on; otherwise it returns
// XDM_CAT_SUCCESS.
constexpr XdmCatalogEnum kDuOverload = static_cast<XdmCatalogEnum>(405);
// Each queued record takes this much of the database-update table.
constexpr int64_t kDuQueueRecordBytes = 4096;
// The three limits are percentages that must be exceeded: 80 is still normal and 81 is high. The
// same limits decide the start and the end of an overload.
constexpr int kDuRegistrarLimit = 80;
constexpr int kDuDbRegistrarLimit = 80;
constexpr int kDuUpdateQueueLimit = 94;

// The queue names of a node's registrar and contact-database process. The
// overload check reads both queues for every REGISTER: the names are made
// once for the node, not formatted for each request.
struct sDispQueueNames
{
    // Starts at -1 so that the first lookup with a node id of zero or above finds a mismatch and
    // formats the names.
    int32_t m_node = -1;
    // Both buffers hold the longest result: the 14 letters of XdmDbRegistrar, up to 11 characters
    // for a 32-bit number and the terminator make 26 of the 32 bytes.
    char m_registrar[32] = {};
    char m_dbRegistrar[32] = {};
};

// Returns the calling thread's own copy, so no lock is needed. The reference stays valid for the
// life of the thread, but its contents are rewritten when the same thread asks for another node.
const sDispQueueNames& dispQueueNames(int32_t node)
{
    thread_local sDispQueueNames names;
    if (names.m_node != node)
    {
        std::snprintf(names.m_registrar, sizeof(names.m_registrar), "XdmRegistrar%d", node);
        std::snprintf(names.m_dbRegistrar, sizeof(names.m_dbRegistrar), "XdmDbRegistrar%d", node);
        // Records which node the two names belong to; until the node id changes, later calls skip
        // the formatting.
        names.m_node = node;
    }
    return names;
}

// This node's id: the handler's, read once, else the platform's.
int32_t dispNodeId(XdmPlatform& platform, XdmHandlerDisp* handler)
{
    return handler != nullptr ? handler->ownNodeId() : platform.getNodeId();
}

// Posts the record to the partner's provisioning peer; a node alone sends
// nothing. A failed post is reported and changes no result.
void dispSendPeerRecord(XdmPlatform& platform, const XdmPropagateDynamicContactReg_t& record, const char* fn)
{
    // A null alias means there is no partner, and the function leaves before encoding anything.
    const char* peer = XdmDynamicContactDisp::peerAlias(platform);
    if (peer == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> No partner node: nothing propagated", fn, __LINE__);
        return;
    }
    unsigned char buffer[XDM_PEER_RECORD_BUFFER];
    int space = sizeof(buffer);
    const int length = record.encode(buffer, space);
    // A length of zero or less counts as a failed encode. The short circuit then keeps the buffer
    // from being posted, and both kinds of failure reach the same error handler.
    if (length <= 0 ||
        platform.postMessage(peer, XDM_MSG_PROPAGATE_REGISTRATION, buffer, length, false) != 0)
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTERNODE);
}
} // namespace

// Gives the fill level of the database-update table in whole percent, or 0 when the mapped size is
// not positive, which also avoids dividing by zero.
int32_t XdmDynamicContactDisp::getDbUpdateQueueOccupancy()
{
    const int64_t size = static_cast<int64_t>(XDMI::ShmConfig::m_mappedDbUpdateRecordTblSize);
    const int64_t records = ShmDbUpdateRecordTblModifier::count();
    const int64_t used = records * kDuQueueRecordBytes;
    // Multiplying before dividing keeps the precision, and 64-bit arithmetic leaves room for the
    // product. The result is cut, not rounded: in a table of 4096000 bytes, 945 records are 94.5
    // percent and give 94, which is not over the limit of 94, while 950 records give 95, which is.
    const int32_t occupancy = size > 0 ? static_cast<int32_t>(records * kDuQueueRecordBytes * 100 / size) : 0;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> size=%lld, records=%lld, record size=%lld, used=%lld, occupancy=%d",
                     "XdmDynamicContactDisp::getDbUpdateQueueOccupancy", __LINE__, static_cast<long long>(size),
                     static_cast<long long>(records), static_cast<long long>(kDuQueueRecordBytes),
                     static_cast<long long>(used), occupancy);
    return occupancy;
}

// Compares two queues and the update table with their limits and keeps the result as a state in
// the handler. Events are logged when the state changes, but the overload code is returned on
// every call for as long as the state lasts. Without a handler or a readable queue the answer is
// XDM_CAT_SUCCESS.
XdmCatalogEnum XdmDynamicContactDisp::checkOverloadLevel(XdmPlatform& platform)
{
    const char* fn = "XdmDynamicContactDisp::checkOverloadLevel";
    const sDispQueueNames& names = dispQueueNames(dispNodeId(platform, m_handlerDisp));
    const char* registrar = names.m_registrar;
    const char* dbRegistrar = names.m_dbRegistrar;
    VytComQueueInfo_t info{};
    // The value -1 marks a queue that has not been read. The second queue is tried after the first
    // succeeds, so a failure on the registrar queue leaves both at -1.
    int registrarUsage = -1;
    int dbUsage = -1;
    int usage = 0;
    int error = 0;
    if (getQueueUsage(usage, registrar, info))
    {
        registrarUsage = usage;
        if (getQueueUsage(usage, dbRegistrar, info))
            dbUsage = usage;
    }
    // The error number is saved before the tracing below, since later calls could overwrite it.
    if (registrarUsage < 0 || dbUsage < 0)
        error = ___VytErrno;
    // The overload state lives in the handler, so without one there is nothing to compare with or
    // update.
    if (m_handlerDisp == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Error retrieving XdmHandlerDisp object pointer", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    bool overload = m_handlerDisp->getOverload();
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Queue usage: %s = %d%%, %s = %d%%, Overload = %s", fn, __LINE__,
                     registrar, registrarUsage, dbRegistrar, dbUsage, overload ? "True" : "False");
    // With an unreadable queue the level is unknown. The request is let through and the stored
    // overload state stays as it was, so the next successful reading decides.
    if (registrarUsage < 0 || dbUsage < 0)
    {
        // Names the registrar queue if its reading is missing, else the database queue, because an
        // unread registrar queue means the other was not tried.
        OpLogReport(kDuSource, __LINE__, 27, 1, 0x350008, "Error accessing queue info for %s process. VytError: %d",
                    registrarUsage < 0 ? registrar : dbRegistrar, error);
        return XDM_CAT_SUCCESS;
    }
    const int32_t occupancy = getDbUpdateQueueOccupancy();
    // One value over its limit is enough. Readings of 80, 80 and 94 are not high, while 10, 10 and
    // 95 are. An overload therefore ends when all three are back at or below their limits.
    const bool high = registrarUsage > kDuRegistrarLimit || dbUsage > kDuDbRegistrarLimit || occupancy > kDuUpdateQueueLimit;
    if (!overload && high)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                         "%s:%d> Start of XDM Registrar overload condition. XdmRegistrar queue = %d%%, XdmDbRegistrar "
                         "queue = %d%%, DbUpdateQueue = %d%%",
                         fn, __LINE__, registrarUsage, dbUsage, occupancy);
        // The local copy changes together with the handler's state because the return value at the
        // end is taken from it; the request that detects the overload already gets the overload
        // code.
        overload = true;
        m_handlerDisp->setOverload(true);
        OpLogReport(kDuSource, __LINE__, 20, 2, 0x350006,
                    "Begin of XDM Registrar overload condition. XdmRegistrar Queue= %d%%, XdmDbRegistrar Queue= %d%%, "
                    "DbUpdateQueue= %d%%",
                    registrarUsage, dbUsage, occupancy);
    }
    else if (overload && !high)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                         "%s:%d> End of XDM Registrar overload condition. XdmRegistrar queue = %d%%, XdmDbRegistrar "
                         "queue = %d%%, DbUpdateQueue = %d%%",
                         fn, __LINE__, registrarUsage, dbUsage, occupancy);
        // Clearing the local copy as well lets the request that sees the end of the overload
        // return success.
        overload = false;
        m_handlerDisp->setOverload(false);
        OpLogReport(kDuSource, __LINE__, 20, 2, 0x350007,
                    "End of XDM Registrar overload condition. XdmRegistrar Queue= %d%%, XdmDbRegistrar Queue= %d%%, "
                    "DbUpdateQueue= %d%%",
                    registrarUsage, dbUsage, occupancy);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> New overload condition = %s", fn, __LINE__, overload ? "True" : "False");
    return overload ? kDuOverload : XDM_CAT_SUCCESS;
}

// Reports two percentages: the queue of the calling process, and the highest of registrar queue,
// database queue and update table. Readings of 40, 55 and 70 give 70 for the registrar. A queue
// that cannot be read counts as 0, and the overload state is not touched.
void XdmDynamicContactDisp::getQueueOccupancies(XdmPlatform& platform, int32_t& dispatcher, int32_t& registrar)
{
    const sDispQueueNames& names = dispQueueNames(dispNodeId(platform, m_handlerDisp));
    VytComQueueInfo_t info{};
    int usage = 0;
    dispatcher = getQueueUsage(usage, platform.getProcess(), info) ? usage : 0;
    registrar = getQueueUsage(usage, names.m_registrar, info) ? usage : 0;
    // The reading must succeed before usage is compared, since otherwise it may not belong to this
    // queue.
    if (getQueueUsage(usage, names.m_dbRegistrar, info) && usage > registrar)
        registrar = usage;
    const int32_t occupancy = getDbUpdateQueueOccupancy();
    if (occupancy > registrar)
    {
        registrar = occupancy;
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                         "%s:%d> DbUpdateQueueOccupancy = %d%% return to sipRegistrar as XdmReg queue occupancy",
                         "XdmDynamicContactDisp::getQueueOccupancies", __LINE__, occupancy);
    }
}

// ---- the refresh -----------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactDisp::translate(XdmPlatform& platform, XdmTranslationServer* translation,
                                                 XdmBase_t* record)
{
    // Works in two ways. With a record, that one contact is changed and the command is left open.
    // Without one, the whole contact list is refreshed, the command is ended and the partner is
    // told.
    const char* fn = "XdmDynamicContactDisp::translate";
    // A missing or inactive translation counts as success: there is nothing to update, and the
    // partner is not told either.
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    if (record != nullptr)
    {
        // The cast is unchecked, so a caller that passes a record must pass an
        // XdmEndpointContact_t.
        auto* contact = static_cast<XdmEndpointContact_t*>(record);
        XLA::TblContact row;
        setXlaContactData(row, *contact);
        return translation->modifyEndpointContact(platform, contact->m_endpointId, row, contact->m_timeToLive != 0, -1,
                                                  contact->m_associatedEndpointId);
    }
    // Read once before the loop so that the expiry times of all contacts in the list count from
    // the same moment.
    const uint32_t now = wibTime();
    // The partner's record of the refresh: a node alone sends none, so none
    // is filled.
    const bool partnered = peerAlias(platform) != nullptr;
    XdmPropagateDynamicContactReg_t peer;
    peer.m_context = m_context;
    if (partnered)
        peer.m_modifyContacts.assign(m_contactList.size());
    int32_t copied = 0;
    m_refreshedRows.clear();
    // Room for the whole list is made up front, so adding rows does not move those already stored.
    m_refreshedRows.reserve(static_cast<std::size_t>(m_contactList.size()));
    for (XdmEndpointContact_t* c = m_contactList.first(); c != nullptr; c = m_contactList.next())
    {
        // The expiry comes from m_timeToLiveRand, not from the m_timeToLive passed on below: at
        // time 1000000 with a value of 3500 it is 1003500. Both time fields are set before the row
        // is filled from the contact.
        c->m_expirationTime = static_cast<int32_t>(now) + c->m_timeToLiveRand;
        c->m_timestamp = static_cast<int32_t>(wibTime());
        XLA::TblContact& row = m_refreshedRows.emplace_back();
        setXlaContactData(row, *c);
        const XdmCatalogEnum result = translation->modifyEndpointContact(
            platform, c->m_endpointId, row, c->m_connectionPath != 0, c->m_timeToLive, c->m_associatedEndpointId);
        if (result != XDM_CAT_SUCCESS)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Contact %d of endpoint %d not refreshed (%d)", fn, __LINE__,
                             c->m_id, c->m_endpointId, static_cast<int>(result));
            // The first failure ends the refresh. The collected rows are dropped, and the method
            // returns before the command is ended or a peer record is sent.
            m_refreshedRows.clear();
            return result;
        }
        if (partnered)
            peer.m_modifyContacts.m_items[static_cast<std::size_t>(copied++)].set(*c);
        // The result is ignored on purpose of the flow: a notification that is skipped or fails
        // does not stop the refresh.
        notifyE911DM(platform, *c);
    }
    if (partnered)
        peer.m_modifyContacts.m_count = copied;
    // The refresh is kept before the partner hears of it.
    if (!translation->endCommand(true))
    {
        // A new command is begun after failure as well as after success, so the caller gets the
        // translation back with a command open either way.
        translation->beginCommand();
        return XDM_CAT_TRANSLATION_MODIFY_FAILED;
    }
    translation->beginCommand();
    dispSendPeerRecord(platform, peer, fn);
    return XDM_CAT_SUCCESS;
}

// Writes the connection path of m_contact through the translation. It neither ends the command nor
// informs the partner.
XdmCatalogEnum XdmDynamicContactDisp::modify(XdmPlatform& platform, XdmDatabaseServer&,
                                              XdmTranslationServer* translation)
{
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    traceThis("XdmDynamicContactDisp::modify", __LINE__, m_contact);
    XLA::TblContact row;
    setXlaContactData(row, m_contact);
    return translation->modify(platform, m_contact.m_endpointId, row, XLA::XLA_CONTACT_UPDT_CONN_PATH);
}

// Carries the notify-failed mark of the given record over to the stored contact, ends the command
// and then tells the partner. A contact that is not found is no error and returns success.
XdmCatalogEnum XdmDynamicContactDisp::processContactUpdate(XdmPlatform& platform, XdmDatabaseServer&,
                                                           XdmTranslationServer* translation,
                                                           const XdmConfiguration&, const XdmEndpointContact_t& record)
{
    const char* fn = "XdmDynamicContactDisp::processContactUpdate";
    traceThis(fn, __LINE__, record);
    XLA::XlaContactListReqMsg request;
    copyField(request.m_requester, sizeof(request.m_requester), platform.getProcess(), 128);
    request.m_epId = record.m_endpointId;
    // Expired contacts are asked for too, so one that has run out can still be matched and marked.
    request.m_withExpired = true;
    XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
    const XLA::TblContact* found = nullptr;
    // A failed request or a nonzero return code leaves found null and ends like a missing contact.
    // The second bound keeps the index inside the reply array whatever count the reply states, and
    // the search stops at the first match.
    if (XLA::xlaGetContactList(request, reply) == 1 && reply.m_returnCode == 0)
        for (int i = 0; i < reply.m_numContacts && i < XLA::XLA_MAX_CONTACTS && found == nullptr; ++i)
        {
            const XLA::TblContact& c = reply.m_contacts[i];
            // A contact is recognised by alias, host and port together; its id is not compared.
            // The comparisons stop at the size of the stored fields.
            if (std::strncmp(c.m_aor, record.m_contactAlias, sizeof(c.m_aor)) == 0 &&
                std::strncmp(c.m_host, record.m_host, sizeof(c.m_host)) == 0 && c.m_port == record.m_port)
                found = &c;
        }
    if (found == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Did not find contact to update", fn, __LINE__);
        return XDM_CAT_SUCCESS;
    }
    // Found points into the reply, so the row is copied before it is changed.
    XLA::TblContact row = *found;
    // Just this one bit is taken from the record. The other attributes and fields keep their
    // stored values, so a stale record cannot overwrite them.
    if ((record.m_attributes & XDM_CONTACT_ATTR_NOTIFY_FAILED) != 0)
        row.m_contactAttrs |= static_cast<uint32_t>(XDM_CONTACT_ATTR_NOTIFY_FAILED);
    else
        row.m_contactAttrs &= ~static_cast<uint32_t>(XDM_CONTACT_ATTR_NOTIFY_FAILED);
    if (translation == nullptr)
        return XDM_CAT_SUCCESS;
    const XdmCatalogEnum result =
        translation->modifyEndpointContact(platform, record.m_endpointId, row, false, -1, row.m_associatedEpId);
    if (result != XDM_CAT_SUCCESS)
        return result;
    XdmPropagateDynamicContactReg_t peer;
    peer.m_modifyContacts.assign(1);
    // The peer record is filled from the changed row, not from the incoming record, so the partner
    // receives the stored contact with the new mark.
    setContactData(peer.m_modifyContacts.m_items[0], row);
    // The partner is told after the command has ended successfully; on failure it hears nothing.
    if (!translation->endCommand(true))
    {
        translation->beginCommand();
        return XDM_CAT_TRANSLATION_MODIFY_FAILED;
    }
    translation->beginCommand();
    dispSendPeerRecord(platform, peer, fn);
    return XDM_CAT_SUCCESS;
}

// Returns 0 when the notification was handed on and 1 when it was skipped or failed. The
// configuration chooses the path: with the RedSky manager off, the location document of the
// request is dispatched; with it on, the registration itself is reported after several checks.
int XdmDynamicContactDisp::notifyE911DM(XdmPlatform& platform, const XdmEndpointContact_t& record)
{
    const char* fn = "XdmDynamicContactDisp::notifyE911DM";
    if (m_handlerDisp == nullptr)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> Invalid handler", fn, __LINE__);
        return 1;
    }
    const XdmConfiguration& configuration = m_handlerDisp->getConfiguration();
    if (!configuration.getEnableRedSkyE911Manager())
    {
        const int length = m_request.getPidfLoLength();
        const char* pidfLo = reinterpret_cast<const char*>(m_request.getPidfLo());
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> RedSky feature is not enabled", fn, __LINE__);
        // The trace shows at most 400 characters, and the explicit precision means the text need
        // not be terminated. A document of 1000 bytes prints 400 characters but still reports
        // length 1000; a null pointer prints nothing.
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> PIDFLO: %.*s, length= %d", fn, __LINE__,
                         pidfLo != nullptr ? (length > 400 ? 400 : length) : 0, pidfLo != nullptr ? pidfLo : "",
                         length);
        return dispatchPidfLoToE911DM(platform, record, pidfLo, length) ? 0 : 1;
    }
    const char* test1 = configuration.getTcgTestDn1();
    const char* test2 = configuration.getTcgTestDn2();
    // The second test number is consulted when the first is set but does not match. Empty settings
    // are excluded so that they cannot match an empty alias.
    if (test1 != nullptr && test1[0] != '\0' &&
        (std::strncmp(test1, record.m_contactAlias, sizeof(record.m_contactAlias)) == 0 ||
         (test2 != nullptr && test2[0] != '\0' &&
          std::strncmp(test2, record.m_contactAlias, sizeof(record.m_contactAlias)) == 0)))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> %s is a TCG subscriber, skipping notification", fn, __LINE__,
                         record.m_contactAlias);
        return 1;
    }
    XLA::XlaEpInfoReqMsg request;
    copyField(request.m_requester, sizeof(request.m_requester), platform.getProcess(), 128);
    request.m_epId = record.m_endpointId;
    XLA::XlaEpInfoReplyMsg reply;
    // The endpoint data can hold a notification back but is not required for sending it: if the
    // request fails or its return code is nonzero, the code goes on to notify.
    if (XLA::xlaGetEpInfo(request, reply) == 1)
    {
        if (reply.m_returnCode != 0)
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Unable to read endpoint data from XLA for epId=%d", fn,
                             __LINE__, record.m_endpointId);
        else if (reply.m_accountAuth != 1)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> epId=%d is not a subscriber, skipping notification", fn,
                             __LINE__, record.m_endpointId);
            return 1;
        }
        else if ((reply.m_attributes4 & XLA::EP_ATTR4_NO_E911_PUBLISH) != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                             "%s:%d> Skipping notification: Do Not Publish Registration To RedSky E911DM is set for "
                             "epId=%d",
                             fn, __LINE__, record.m_endpointId);
            return 1;
        }
    }
    return notifyRegistrationToE911DM(platform, record, false) ? 0 : 1;
}

// Settles the connection values of an arriving contact. Suppose it brings id 12 and path 3 while
// the stored contact has 7 and 1. With dual path the result is 7 and 1; without it, TLS or MTLS
// keeps 12 and 3, and another transport gets -1 and 0. The dual path test comes first and so wins
// over the transport type.
void XdmDynamicContactDisp::normalizeConnectionHandler(XdmRegisterContact_t& contact,
                                                       const XdmEndpointContact_t& stored, bool mtlsDualPath)
{
    const char* fn = "XdmDynamicContactDisp::normalizeConnectionHandler";
    if (mtlsDualPath)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Registering Endpoint is enabled for MTLS Dual Path Method. Connection Handler will "
                         "not be updated.",
                         fn, __LINE__);
        contact.m_connectionId = stored.m_connectionId;
        contact.m_connectionPath = stored.m_connectionPath;
    }
    else if (contact.m_transportType != XDM_TRANSPORT_TLS && contact.m_transportType != XDM_TRANSPORT_MTLS)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                         "%s:%d> Registering Endpoint transport type NOT TLS/MTLS. Connection Handler will be set to "
                         "default values.",
                         fn, __LINE__);
        contact.m_connectionId = -1;
        // A path of 0 stands for no connection path in this class: the list refresh in translate
        // passes on whether the path differs from 0.
        contact.m_connectionPath = 0;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> ConnectionId= %d, ConnectionPath= %d", fn, __LINE__,
                     contact.m_connectionId, contact.m_connectionPath);
}
} // namespace XDM
