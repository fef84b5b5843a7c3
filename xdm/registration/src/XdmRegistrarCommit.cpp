// The registrar's commit of its working lists: the translation data, the
// partner node's peer records and the database-update queue, the
// subscribers' registration state; the receiving side of a peer record and
// the decoding of an endpoint-audit request.
#include "XdmDynamicContactRegModel.h"

#include "XdmBindingLines.h"

#include "OpLog.h"
#include "OpTime.h"
#include "ShmDbUpdateRecord.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmDatabaseServer.h"
#include "XdmEndpointModel.h"
#include "XdmFieldText.h"
#include "XdmHandlerBase.h"
#include "XdmModelRows.h"
#include "XdmPlatform.h"
#include "XdmPropagateContacts.h"
#include "XdmServerTrace.h"
#include "XdmTranslationServer.h"

#include "WibDatabase.h"

#include "XlaContactList.h"
#include "XlaEpInfo.h"
#include "XlaZoneTbl.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace XDM
{
namespace
{
constexpr const char* kRcSource = "src/XdmDynamicContactReg";
// These catalog codes are given by number and cast. kRcBadPayload, kRcOverload and
// kRcProfileUnreadable are handed back to callers as results; the other catalog values of this
// group go into trace entries.
constexpr XdmCatalogEnum kRcBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kRcParseFailed = static_cast<XdmCatalogEnum>(26);
constexpr XdmCatalogEnum kRcCommitted = static_cast<XdmCatalogEnum>(51);
constexpr XdmCatalogEnum kRcNotCommitted = static_cast<XdmCatalogEnum>(52);
constexpr XdmCatalogEnum kRcProfileUnreadable = static_cast<XdmCatalogEnum>(148);
// The registrar's overload code: the database-update queue has no room.
constexpr XdmCatalogEnum kRcOverload = static_cast<XdmCatalogEnum>(405);
constexpr XdmCatalogEnum kRcTranslated = static_cast<XdmCatalogEnum>(181);
constexpr XdmCatalogEnum kRcNotTranslated = static_cast<XdmCatalogEnum>(183);
constexpr XdmCatalogEnum kRcSent = static_cast<XdmCatalogEnum>(1126);
constexpr XdmCatalogEnum kRcText = static_cast<XdmCatalogEnum>(1193);
// The exact byte length parseSet demands of an audit request; a payload one byte shorter or longer
// is refused before it is decoded.
constexpr int32_t kRcAuditImage = 496;

// A list's entry, given as the entry or as a pointer to it (propagateLocal's
// batches name the working lists' entries instead of copying them first).
template <class T>
const T& rcEntry(const T& item)
{
    return item;
}
// For a vector of pointers both overloads fit, and the language picks this one as the more
// specialised, so rcAssign and rcTransactionArray copy the entry and not its address. The pointer
// must not be null, and its entry must still be in place when the copy is made.
template <class T>
const T& rcEntry(const T* item)
{
    return *item;
}

// The list is sized first and then filled by index, so an empty vector leaves it sized to 0 and
// the loop does not run. When the items point at request entries, the assignment copies their
// XdmEndpointContact_t part and drops what the request type adds.
template <class T, class Item>
void rcAssign(sXdmRecordList<T>& list, const std::vector<Item>& items)
{
    list.assign(static_cast<int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        list.m_items[i] = rcEntry(items[i]);
}

// Copies into the transaction's array of one kind.
template <class T, class Item>
void rcTransactionArray(int32_t& count, T*& array, const std::vector<Item>& items)
{
    // An array from an earlier fill is freed first, so the pointer must be null or come from
    // new[]. It is set to null before the new allocation, so that a throwing new leaves no pointer
    // to freed memory. An empty vector ends with count 0 and a null array.
    delete[] array;
    array = nullptr;
    count = static_cast<int32_t>(items.size());
    if (count > 0)
    {
        array = new T[items.size()];
        for (std::size_t i = 0; i < items.size(); ++i)
            array[i] = rcEntry(items[i]);
    }
}

void rcTransactionContacts(int32_t& count, XdmEndpointContact_t*& array, const std::vector<XdmEndpointContact_t>& items)
{
    rcTransactionArray(count, array, items);
}

// Whether the endpoint has a name alias in the translation data: its
// look-up names the first one (inside the registrar's command the read it
// made of the endpoint, kept), else they are counted.
bool rcHasNameAlias(int32_t endpointId)
{
    // The look-up is asked without the registered state, since the alias name is what counts here.
    // An endpoint that is found with an empty name answers false at once; the count at the end is
    // reached when the look-up itself gave no answer.
    XLA::XlaEpInfoReqMsg request;
    request.m_epId = endpointId;
    request.m_withRegistered = false;
    XLA::XlaEpInfoReplyMsg reply;
    if (XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == XLA::XLA_RC_FOUND)
        return reply.m_epName[0] != '\0';
    return XLA::XlaZoneTblModifier::countNameAliases(static_cast<uint32_t>(endpointId)) > 0;
}
} // namespace

// ---- writing the endpoint --------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::writeEndpoint(XdmPlatform& platform, XdmTranslationServer* translation,
                                                   const XdmEndpoint_t& endpoint)
{
    XLA::Endpoint row;
    XdmEndpoint::setXlaEndpointData(row, endpoint);
    // Registered or not, the endpoint row is rewritten with its state; it
    // keeps the aliases it was provisioned with, so that its number is still
    // called and its phone can register again after its last contact went.
    // Those are the translation data's; an endpoint that has none there
    // takes them from the database.
    if (m_database == nullptr || rcHasNameAlias(endpoint.m_id))
        return translation->registerDynamic(platform, row, true);
    // The database row is turned into a second translation row just to take its aliases; the state
    // and the other fields stay those of the caller's endpoint. If the read fails, the row is
    // still written, with the aliases it got from that endpoint.
    XdmEndpoint model;
    model.setId(endpoint.m_id);
    if (model.retrieveThis(platform, *m_database, true) == XDM_CAT_SUCCESS)
    {
        XLA::Endpoint provisioned;
        model.setXlaEndpointData(provisioned);
        row.m_aliases = provisioned.m_aliases;
    }
    return translation->registerDynamic(platform, row);
}

// ---- translate -----------------------------------------------------------------------------

XLA::XlaDevice XdmDynamicContactReg::deviceOf(const XdmEndpointContact_t& c)
{
    XLA::XlaDevice device;
    // Both sizes are passed because the source field and the device's host field are separate
    // arrays, each with its own length. The port is narrowed to 16 bits, so a value above 65535
    // would wrap.
    copyField(device.m_host, sizeof device.m_host, c.m_host, sizeof c.m_host);
    device.m_port = static_cast<uint16_t>(c.m_port);
    return device;
}

// Applies the working lists to the translation data in a fixed order: removals, additions,
// modifications, endpoint rows. A failure in one stage keeps the later ones from running, but what
// was done before it stays in the open command until the caller rolls back. m_replicateToQueue
// marks a partner's change: it keeps its own stamps, can lose against newer data and is committed
// and queued in here. For a change of this node the caller ends the command.
XdmCatalogEnum XdmDynamicContactReg::translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t*)
{
    const char* fn = "XdmDynamicContactReg::translate";
    if (translation == nullptr || !translation->getTranslationActive())
        return XDM_CAT_SUCCESS;
    // These members are results of one run and must start empty. m_registeredEndpoints is read
    // afterwards by updateRegistrationState, and an endpoint left over from an earlier run would
    // have its state taken from its contacts alone.
    m_skippedEndpoints.clear();
    m_registeredEndpoints.clear();
    m_createdLines.clear();
    m_createdBindings = 0;
    // One reading of the clock serves the whole run, so the changes this node makes in one command
    // carry the same stamp.
    const int32_t now = static_cast<int32_t>(wibTime());
    auto skipped = [&](int32_t id) {
        return std::find(m_skippedEndpoints.begin(), m_skippedEndpoints.end(), id) != m_skippedEndpoints.end();
    };
    // Additions older than what the translation data holds are dropped; a
    // newer one replaces the stored contact. A contact this command found
    // absent has none stored.
    for (std::size_t i = 0; i < m_addList.size();)
    {
        // The index moves on just when the entry stays. After an erase the next entry has slid
        // into place i, and advancing would pass over it. The reference c is no longer valid after
        // the erase, which is why the trace comes before it.
        XdmEndpointContactRequest_t& c = m_addList[i];
        XdmEndpointContact_t stored;
        // With a stored stamp of 100, a partner's addition stamped 110 puts the stored contact on
        // the removal list and stays. One stamped 90 is dropped, and so is one stamped 100,
        // because the comparison is strict. A change of this node replaces the stored contact
        // whatever the stamps say.
        if (c.m_id > 0 && !c.m_foundAbsent &&
            retrieve(platform, stored, c.m_endpointId, c.m_host, c.m_port, c.m_contactAlias, 0, TYPE_UNASSIGNED))
        {
            // The stored binding goes before the new one is made, also when
            // it is the same binding (its id): the translation data refuses
            // an id it holds, and the queue takes the removal before the
            // addition.
            if (stored.m_timestamp < c.m_timestamp || !m_replicateToQueue)
                m_removeList.emplace_back(stored);
            else
            {
                // The endpoint is remembered along with the dropped contact, so that the endpoint
                // stage below leaves its row alone too. Otherwise an outdated record could still
                // overwrite the newer registration state.
                m_skippedEndpoints.push_back(c.m_endpointId);
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                                 "%s:%d> Contact create (TS= %d) ignored due to older timestamp in the request than the "
                                 "existing ctc (Id= %d,TS= %d)",
                                 fn, __LINE__, c.m_timestamp, stored.m_id, stored.m_timestamp);
                m_addList.erase(m_addList.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
    // What a partner's change queues for this node's database: kept only
    // for such a change (a change of this node is queued by propagateLocal).
    std::vector<XdmEndpointContact_t> queuedAdd;
    std::vector<XdmEndpointContact_t> queuedModify;
    std::vector<XdmEndpointContact_t> queuedRemove;
    XdmEndpointRecordList queuedEndpoints;
    // Becomes true with the first change that is really applied. A partner's record whose entries
    // were all outdated or already gone leaves it false, and then nothing is committed or queued
    // here.
    bool anyDone = false;
    XdmCatalogEnum failure = XDM_CAT_SUCCESS;
    for (XdmEndpointContactRequest_t& c : m_removeList)
    {
        // This node's removals are stamped now. A partner's keep the stamp they came with, because
        // the comparison below needs it. A removal added by the loop above carries the stored
        // contact's own stamp, compares as equal and so goes through.
        if (!m_replicateToQueue)
            c.m_timestamp = now;
        XdmEndpointContact_t stored;
        const bool found =
            retrieve(platform, stored, c.m_endpointId, c.m_host, c.m_port, nullptr, 0, TYPE_UNASSIGNED);
        if (!found)
        {
            // Already gone here: nothing to remove.
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Contact %d of endpoint %d not in the translation data", fn,
                             __LINE__, c.m_id, c.m_endpointId);
            continue;
        }
        // The stamps order a partner's changes against this node's; a change
        // made here always applies (a clock set back must not stop it).
        if (m_replicateToQueue && stored.m_timestamp > c.m_timestamp)
        {
            m_skippedEndpoints.push_back(c.m_endpointId);
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                             "%s:%d> Contact removal (id= %d, TS= %d) ignored due to older timestamp than the existing "
                             "ctc (TS= %d)",
                             fn, __LINE__, c.m_id, c.m_timestamp, stored.m_timestamp);
            continue;
        }
        XLA::TblContact row;
        setXlaContactData(row, c);
        const XdmCatalogEnum r = translation->removeEndpointContact(platform, c.m_endpointId, row, deviceOf(c), c.m_type);
        if (r != XDM_CAT_SUCCESS)
        {
            // The first refused removal ends the loop and, through failure, the later stages. The
            // removals made before it are not undone here; keepQueueAndPropagate does that by
            // ending the command with false.
            failure = r;
            break;
        }
        anyDone = true;
        // The flag tells a removal from the rest: the additions and modifications below pass
        // false. The notice is given after the translation data took the change, so a refused one
        // is not announced.
        notifyE911DM(platform, c, true);
        if (m_replicateToQueue)
            queuedRemove.push_back(c);
    }
    // Additions come after the removals because the contact being replaced may hold the same id.
    // The list has already been thinned of outdated entries, so no stamp is compared here.
    if (failure == XDM_CAT_SUCCESS)
        for (XdmEndpointContactRequest_t& c : m_addList)
        {
            // An entry with id 0 or less is not written. propagateLocal and commitAndPropagate
            // pass over such entries by the same test, so this node, its queue and the partner
            // agree on which contacts count.
            if (c.m_id <= 0)
                continue;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> EpId=%d", fn, __LINE__, c.m_endpointId);
            if (!m_replicateToQueue)
                c.m_timestamp = now;
            XLA::TblContact row;
            setXlaContactData(row, c);
            const XdmCatalogEnum r = translation->createEndpointContact(platform, c.m_endpointId, row, deviceOf(c),
                                                                        c.m_type, c.m_timeToLive);
            if (r != XDM_CAT_SUCCESS)
            {
                failure = r;
                break;
            }
            anyDone = true;
            // The binding lines are gathered for the endpoint the request is about, and not at all
            // when no reply is wanted. The count and the text grow together, one line for each
            // binding created.
            if (c.m_endpointId == m_requestEndpointId && !m_doNotReply)
            {
                ++m_createdBindings;
                xdmAppendBindingLine(m_createdLines, row);
            }
            notifyE911DM(platform, c, false);
            if (m_replicateToQueue)
                queuedAdd.push_back(c);
        }
    if (failure == XDM_CAT_SUCCESS)
    {
        // Modifications are judged as a group: a refused one does not stop the loop. If the first
        // of two succeeds and the second is refused, the stage succeeds; if both are refused, the
        // second one's code becomes the failure. One passed over for its stamp leaves lastModify
        // unchanged.
        bool anyModified = false;
        XdmCatalogEnum lastModify = XDM_CAT_SUCCESS;
        for (XdmEndpointContactRequest_t& c : m_modifyList)
        {
            if (c.m_id <= 0)
                continue;
            if (!m_replicateToQueue)
                c.m_timestamp = now;
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> retrieve from XLA device host:port %s:%d - uuid= %.12s", fn,
                             __LINE__, c.m_host, c.m_port, c.m_contactUuid);
            XdmEndpointContact_t stored;
            bool uuidFound = false;
            const bool found = retrieveWithUuid(platform, stored, c.m_endpointId, c.m_host, c.m_port, c.m_contactUuid,
                                                uuidFound, nullptr, 0, TYPE_UNASSIGNED);
            // An older stamp can stop a modification only if a stored contact was found to compare
            // with. With none found, the change still goes to the translation server, and the
            // associated endpoint is then given as 0.
            if (found && m_replicateToQueue && stored.m_timestamp > c.m_timestamp)
            {
                m_skippedEndpoints.push_back(c.m_endpointId);
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                                 "%s:%d> Contact modify (id= %d, TS= %d) ignored due to older timestamp than the "
                                 "existing ctc (TS= %d)",
                                 fn, __LINE__, c.m_id, c.m_timestamp, stored.m_timestamp);
                continue;
            }
            if (uuidFound)
                m_updateUuid = true;
            XLA::TblContact row;
            setXlaContactData(row, c);
            lastModify = translation->modifyEndpointContact(platform, c.m_endpointId, row, m_updateConnectionPath,
                                                            m_updateUuid, c.m_timeToLive,
                                                            found ? stored.m_associatedEndpointId : 0);
            if (lastModify == XDM_CAT_SUCCESS)
            {
                anyModified = true;
                anyDone = true;
                notifyE911DM(platform, c, false);
                if (m_replicateToQueue)
                    queuedModify.push_back(c);
            }
        }
        if (!anyModified && lastModify != XDM_CAT_SUCCESS)
            failure = lastModify;
    }
    if (failure == XDM_CAT_SUCCESS)
        for (const XdmEndpoint_t& e : m_endpointList)
        {
            if (skipped(e.m_id))
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_RESULT,
                                 "%s:%d> Endpoint Update ignored for EP Id %d, since the contact was not processed due "
                                 "to old timestamp",
                                 fn, __LINE__, e.m_id);
                continue;
            }
            // An endpoint written here is noted in m_registeredEndpoints, which later makes
            // updateRegistrationState judge it by its contacts. The note follows the successful
            // write, so an endpoint whose write failed is not listed.
            if (e.m_id > 0)
            {
                const XdmCatalogEnum r = writeEndpoint(platform, translation, e);
                if (r != XDM_CAT_SUCCESS)
                {
                    failure = r;
                    break;
                }
                m_registeredEndpoints.push_back(e.m_id);
                anyDone = true;
            }
            if (m_replicateToQueue)
                queuedEndpoints.push_back(e);
        }
    // A partner's change this node also writes into its database: kept only
    // with its queue records. The queue's room is asked for before the
    // change is committed; without it the change is refused and the
    // command rolls back (nothing kept, nothing queued). A change that
    // failed part way queues nothing either.
    if (failure == XDM_CAT_SUCCESS && m_replicateToQueue && anyDone)
    {
        // The transaction is filled before the commit because recordsOf counts the queue records
        // from it. The same filled transaction is queued afterwards, so the room asked for matches
        // what is put in.
        ShmDbUpdateRecordTransaction transaction;
        rcTransactionContacts(transaction.addContactCount, transaction.addContactList, queuedAdd);
        rcTransactionContacts(transaction.modifyContactCount, transaction.modifyContactList, queuedModify);
        rcTransactionContacts(transaction.removeContactCount, transaction.removeContactList, queuedRemove);
        rcTransactionArray(transaction.updateEndpointCount, transaction.updateEndpointList, queuedEndpoints);
        if (!translation->queueHasRoom(ShmDbUpdateRecordTblModifier::recordsOf(transaction)))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING,
                             "%s:%d> Database-update queue full: the partner's change is not applied", fn, __LINE__);
            // Nothing has been committed at this point. The code is returned at the end of the
            // method, and the caller must roll back the open command.
            failure = kRcOverload;
        }
        else if (!translation->endCommand(true))
        {
            // The command is reopened even though the commit failed, so the caller finds one open
            // in either case and can end it in its usual way.
            translation->beginCommand();
            failure = XDM_CAT_TRANSLATION_MODIFY_FAILED;
        }
        else
        {
            translation->beginCommand();
            // Queueing follows the commit, so a failure here can no longer take the change back.
            // It is traced and logged, and the method still reports success.
            if (!translation->queueTransaction(transaction, true))
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Error queueing transaction records to XdmDbRegistrar queue",
                                 fn, __LINE__);
                OpLogReport(kRcSource, __LINE__, 15, 1, 0x350032, "SHM Inconsystency detected: %s",
                            "failed to queue registration transaction");
            }
            else
                sendRegistrationAvailable(platform, fn);
        }
    }
    if (failure != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kRcNotTranslated, static_cast<int>(failure));
        return failure;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRcTranslated);
    return XDM_CAT_SUCCESS;
}

// ---- the partner and the queue ----------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::sendPeer(XdmPlatform& platform, XdmPropagateDynamicContactReg_t& record,
                                              const char* peer, int bufferSize, const char* fn)
{
    // A node without a partner has nobody to send to, and that counts as success. Callers may
    // therefore pass the result of peerName on without testing it.
    if (peer == nullptr)
        return XDM_CAT_SUCCESS;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(bufferSize));
    int space = bufferSize;
    // Each record takes the context of this command just before it is encoded; parsePropagate
    // copies it into the receiving command.
    record.m_context = m_context;
    const int length = record.encode(buffer.data(), space);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> encoded %d bytes, sending propagate", fn, __LINE__, length);
    // An encoding that gives no bytes and a post that fails end alike, with an error report and
    // code 1089. propagateLocal uses the result to tell the queue whether the partner got the
    // record; commitAndPropagate does not look at it.
    if (length <= 0 || platform.postMessage(peer, 0x1000688, buffer.data(), length, false) != 0)
    {
        platform.vytErrorHandler(fn, __LINE__, XDM_VYT_INTERNODE);
        return static_cast<XdmCatalogEnum>(1089);
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRcSent, peer);
    return XDM_CAT_SUCCESS;
}

// Cuts the working lists into batches and gives each batch to the partner, to the database-update
// queue, or to both. It runs after the change is kept, so a failed send or a full queue is logged
// and does not change the result, which is success on every path. noQueue leaves out the queue;
// noReplicate clears the record's mark that makes the receiver queue the change for its own
// database.
XdmCatalogEnum XdmDynamicContactReg::propagateLocal(XdmPlatform& platform, XdmTranslationServer* translation,
                                                    bool noQueue, bool noReplicate, bool toAliases)
{
    const char* fn = "XdmDynamicContactReg::propagateLocal";
    const char* peer = peerName(platform, toAliases);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Propagate buffer size: %d", fn, __LINE__, XDM_PROPAGATE_LOCAL_BUFFER);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, toAliases ? "%s:%d> Sending propagate to the alias"
                                               : "%s:%d> Sending propagate to the process",
                     fn, __LINE__);
    // The record and its transaction are built in parallel, list by list,
    // from the working lists' entries (copied once, into each).
    std::vector<const XdmEndpointContact_t*> add;
    // These vectors hold addresses of entries in the working lists. The lists must not grow,
    // shrink or be reordered until the batch is flushed, or the addresses would no longer be
    // valid.
    std::vector<const XdmEndpointContact_t*> modify;
    std::vector<const XdmEndpointContact_t*> remove;
    std::vector<const XdmEndpoint_t*> endpoints;
    // The elements the record holds: the entries copied into it (an entry
    // of id 0 or less is skipped and takes no place).
    auto held = [&]() {
        return static_cast<int32_t>(add.size() + modify.size() + remove.size() + endpoints.size());
    };
    bool anyQueued = false;
    bool sentFlag = false;
    // flushed says that some record has gone out, endMarked whether the latest one closed the
    // command. Together they decide at the end whether an empty closing record is still needed.
    bool flushed = false;
    bool endMarked = false;
    auto flush = [&](bool last) {
        flushed = true;
        endMarked = last;
        // The record is built only for a partner (a node alone sends none).
        if (peer != nullptr)
        {
            XdmPropagateDynamicContactReg_t record;
            record.m_replicateToQueue = !noReplicate;
            record.m_endOfRecord = last;
            rcAssign(record.m_addContacts, add);
            rcAssign(record.m_modifyContacts, modify);
            rcAssign(record.m_removeContacts, remove);
            rcAssign(record.m_endpoints, endpoints);
            if (sendPeer(platform, record, peer, XDM_PROPAGATE_LOCAL_BUFFER, fn) == XDM_CAT_SUCCESS)
                sentFlag = true;
        }
        // The partner is served before the queue because queueTransaction is told whether the
        // partner was reached. Without a partner sentFlag stays false and the batch is queued all
        // the same.
        if (!noQueue && translation != nullptr)
        {
            ShmDbUpdateRecordTransaction transaction;
            rcTransactionArray(transaction.addContactCount, transaction.addContactList, add);
            rcTransactionArray(transaction.modifyContactCount, transaction.modifyContactList, modify);
            rcTransactionArray(transaction.removeContactCount, transaction.removeContactList, remove);
            rcTransactionArray(transaction.updateEndpointCount, transaction.updateEndpointList, endpoints);
            if (translation->queueTransaction(transaction, sentFlag))
                anyQueued = true;
            else
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error queueing transaction records to XdmDbRegistrar queue",
                                 fn, __LINE__);
                OpLogReport(kRcSource, __LINE__, 15, 1, 0x350032, "SHM Inconsystency detected: %s",
                            "failed to queue registration transaction");
            }
        }
        // Both copies are made by now, so the addresses can go. Clearing brings held() back to 0,
        // and the next batch has the full room of 8 again.
        add.clear();
        modify.clear();
        remove.clear();
        endpoints.clear();
    };
    // Entries of a list go in batches: at most 8 minus the elements the
    // record already holds; an entry whose id is 0 or less is skipped. The
    // record goes out when what it held before the batch and the batch's
    // entries reach 8.
    const std::size_t sizes[4] = {m_addList.size(), m_modifyList.size(), m_removeList.size(), m_endpointList.size()};
    // The lists are walked in the order of sizes: additions, modifications, removals, endpoints. A
    // record that is not yet full is carried from one list into the next, so one record can mix
    // kinds.
    for (int list = 0; list < 4; ++list)
    {
        sentFlag = false;
        std::size_t next = 0;
        while (next < sizes[list])
        {
            const int32_t before = held();
            // Take 3 additions and 10 modifications. The additions leave the record at 3; the next
            // batch takes min(10, 8 - 3) = 5 modifications and the record goes out; the remaining
            // 5 wait for the closing flush. The record is flushed on reaching 8, so before stays
            // below 8 and a batch has at least one entry.
            const std::size_t batch =
                std::min<std::size_t>(sizes[list] - next, static_cast<std::size_t>(XDM_PEER_BATCH - before));
            for (std::size_t k = 0; k < batch; ++k, ++next)
            {
                if (list == 3)
                {
                    if (m_endpointList[next].m_id > 0)
                        endpoints.push_back(&m_endpointList[next]);
                    continue;
                }
                const XdmEndpointContactRequest_t& c =
                    list == 0 ? m_addList[next] : list == 1 ? m_modifyList[next] : m_removeList[next];
                if (c.m_id <= 0)
                    continue;
                (list == 0 ? add : list == 1 ? modify : remove).push_back(&c);
            }
            // The test counts entries walked, skipped ones included. A batch of 8 in which 3 have
            // id 0 goes out with 5 elements.
            if (before + static_cast<int32_t>(batch) >= XDM_PEER_BATCH)
            {
                // The end mark is set when this list is used up and the later ones are empty by
                // size, without looking at ids. With 8 additions and one endpoint of id 0, the
                // full record goes out unmarked; the endpoint is then skipped, and the empty
                // record after the loop brings the mark.
                bool last = next >= sizes[list];
                for (int later = list + 1; later < 4 && last; ++later)
                    last = sizes[later] == 0;
                flush(last);
            }
        }
    }
    // What the record still holds is the last record. When it holds nothing
    // but the records sent so far did not end the command (only skipped
    // entries followed), an empty record carries the end mark.
    if (held() > 0 || (flushed && !endMarked))
        flush(true);
    // The notice is sent once for the whole command, after its last batch, and only if the queue
    // took at least one transaction.
    if (anyQueued)
        sendRegistrationAvailable(platform, fn);
    return XDM_CAT_SUCCESS;
}

int XdmDynamicContactReg::queueRecordsNeeded() const
{
    // Counts one record per entry plus one per batch. For 10 entries this gives 10 / 8 + 1 = 2
    // batches and so 12 records; for none it gives 1. Skipped entries are counted too, so the
    // figure can be higher than what propagateLocal queues, but it is known before the commit.
    const std::size_t entries = m_addList.size() + m_modifyList.size() + m_removeList.size() + m_endpointList.size();
    // A batch closes at XDM_PEER_BATCH entries, at most once more at the end.
    const std::size_t batches = entries / static_cast<std::size_t>(XDM_PEER_BATCH) + 1;
    return static_cast<int>(entries + batches);
}

// Carries a change of this node from the working lists to the translation data, the queue and the
// partner. The change is applied, the queue's room is checked, the command is ended, and only then
// is anything sent out, so the partner and the database do not hear of a change that was rolled
// back.
XdmCatalogEnum XdmDynamicContactReg::keepQueueAndPropagate(XdmPlatform& platform, XdmTranslationServer* translation,
                                                           bool withState)
{
    const char* fn = "XdmDynamicContactReg::keepQueueAndPropagate";
    // The list must be built before translate runs, because it records whether a keyset endpoint
    // was registered before the change. Built later, it would show the new state as the old one.
    if (withState)
        populateEndpointCompleteList(platform);
    XdmCatalogEnum status = translate(platform, translation, nullptr);
    // The room is asked for while the command is still open. A full queue can then be answered by
    // a rollback; after the commit the change would stand without its database records.
    if (status == XDM_CAT_SUCCESS && translation != nullptr && !translation->queueHasRoom(queueRecordsNeeded()))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Database-update queue full: the change is not kept", fn, __LINE__);
        status = kRcOverload;
    }
    if (translation != nullptr)
    {
        if (status != XDM_CAT_SUCCESS)
            translation->endCommand(false);
        else if (!translation->endCommand(true))
            status = XDM_CAT_TRANSLATION_MODIFY_FAILED;
        // A new command is opened after success, rollback and failed commit alike, so the state
        // report below and the caller find one open.
        translation->beginCommand();
    }
    if (status != XDM_CAT_SUCCESS)
        return status;
    status = propagateLocal(platform, translation, false, false, true);
    // The state is reported after the commit, from the data now held. Its result is not passed on:
    // the returned status is that of propagateLocal.
    if (withState)
        updateRegistrationState(platform, translation, false);
    return status;
}

// Commits the database work and then sends the contacts and endpoints to the partner; it does not
// use the update queue. A status that is already a failure comes back at once, without a commit.
// Failed sends do not alter the status, since the database has already accepted the change.
XdmCatalogEnum XdmDynamicContactReg::commitAndPropagate(XdmPlatform& platform, XdmDatabaseServer& database,
                                                        XdmCatalogEnum& status)
{
    const char* fn = "XdmDynamicContactReg::commitAndPropagate";
    if (status != XDM_CAT_SUCCESS)
        return status;
    status = database.commit(platform, status);
    if (status != XDM_CAT_SUCCESS)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kRcNotCommitted);
        return status;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRcCommitted);
    const char* peer = peerName(platform, true);
    if (peer == nullptr)
        return status;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Add list count = %d", fn, __LINE__, static_cast<int>(m_addList.size()));
    XdmPropagateDynamicContactReg_t record;
    std::vector<XdmEndpointContact_t> add;
    std::vector<XdmEndpointContact_t> modify;
    std::vector<XdmEndpointContact_t> remove;
    int32_t held = 0;
    // One record object is used again for each batch. It is cleared together with the three
    // vectors and the counter; a vector left filled would send its contacts a second time.
    auto send = [&]() {
        rcAssign(record.m_addContacts, add);
        rcAssign(record.m_modifyContacts, modify);
        rcAssign(record.m_removeContacts, remove);
        sendPeer(platform, record, peer, XDM_PROPAGATE_LOCAL_BUFFER, fn);
        record.clear();
        add.clear();
        modify.clear();
        remove.clear();
        held = 0;
    };
    XdmContactRequestList* lists[3] = {&m_addList, &m_modifyList, &m_removeList};
    std::vector<XdmEndpointContact_t>* into[3] = {&add, &modify, &remove};
    for (int l = 0; l < 3; ++l)
    {
        // A list goes on filling the record with what it already carries:
        // the contacts copied into it, not the entries walked (an entry of
        // id 0 or less takes no place).
        held = static_cast<int32_t>(add.size() + modify.size() + remove.size());
        if (l == 1)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Modify list count = %d, propagate count = %d", fn, __LINE__,
                             static_cast<int>(m_modifyList.size()), held);
        if (l == 2)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Remove list count = %d, propagate count = %d", fn, __LINE__,
                             static_cast<int>(m_removeList.size()), held);
        std::size_t next = 0;
        const std::size_t size = lists[l]->size();
        while (next < size)
        {
            // The counter is below 8 whenever this line is reached, because a record that reaches
            // 8 is sent at once. The batch thus has at least one entry and the walk moves forward.
            const std::size_t batch = std::min<std::size_t>(size - next, static_cast<std::size_t>(XDM_PEER_BATCH - held));
            if (l == 2)
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Remove list count = %d, propagate count = %d, count = %d", fn,
                                 __LINE__, static_cast<int>(size), held, static_cast<int>(batch));
            for (std::size_t k = 0; k < batch; ++k, ++next)
            {
                const XdmEndpointContactRequest_t& c = (*lists[l])[next];
                if (l == 2)
                    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> index = %d, listIndex = %d, ID = %d", fn, __LINE__,
                                     static_cast<int>(k), static_cast<int>(next), c.m_id);
                if (c.m_id <= 0)
                    continue;
                traceThis(fn, __LINE__, c);
                into[l]->push_back(c);
            }
            // Within a list the counter goes by entries walked. After 6 additions, 2 of them with
            // id 0, it stands at 6; the next list sets it back to the 4 contacts really copied and
            // can add 4 more before the record is sent.
            held += static_cast<int32_t>(batch);
            if (held >= XDM_PEER_BATCH)
                send();
        }
    }
    // Endpoints do not count towards the batch size here. They travel together in the closing
    // record with the contacts still waiting. That record is sent even if the loop has just
    // emptied the vectors, as happens with exactly 8 additions.
    std::vector<XdmEndpoint_t> endpoints;
    for (const XdmEndpoint_t& e : m_endpointList)
        if (e.m_id > 0)
            endpoints.push_back(e);
    rcAssign(record.m_endpoints, endpoints);
    rcAssign(record.m_addContacts, add);
    rcAssign(record.m_modifyContacts, modify);
    rcAssign(record.m_removeContacts, remove);
    sendPeer(platform, record, peer, XDM_PROPAGATE_LOCAL_BUFFER, fn);
    return status;
}

// ---- receiving a peer record ----------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::parsePropagate(const void* payload, int32_t length)
{
    const char* fn = "XdmDynamicContactReg::parsePropagate";
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> messageSize=%d", fn, __LINE__, static_cast<int>(length));
    XdmPropagateDynamicContactReg_t record;
    int remaining = length;
    // A null or empty payload is treated as a failed decode without calling decode. The return
    // comes before the members are touched, so a bad record leaves the lists and flags as they
    // were.
    const int decoded =
        payload != nullptr && length > 0 ? record.decode(static_cast<const unsigned char*>(payload), remaining) : 0;
    if (decoded <= 0)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kRcParseFailed, static_cast<int>(length));
        OpLogReport(kRcSource, __LINE__, 2, 1, 0x350026, "Failed to parse and/or decode propagate message from remote node");
        return kRcBadPayload;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> decodedBytes=%d", fn, __LINE__, decoded);
    const int32_t now = static_cast<int32_t>(wibTime());
    // The flags must be taken over before translate runs: m_replicateToQueue decides there whether
    // stamps are compared and whether the change is queued for this node's database.
    m_context = record.m_context;
    m_replicateToQueue = record.m_replicateToQueue;
    m_endOfRecord = record.m_endOfRecord;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> replicateToQueue=%s, endOfRecord=%s", fn, __LINE__,
                     m_replicateToQueue ? "True" : "False", m_endOfRecord ? "True" : "False");
    // Each working list is replaced, not extended, so entries of an earlier record cannot be
    // applied again with this one.
    m_addList.clear();
    for (int32_t i = 0; i < record.m_addContacts.m_count; ++i)
    {
        XdmEndpointContactRequest_t c(record.m_addContacts.m_items[i]);
        // The expiry is worked out from this node's clock, so a difference between the two nodes'
        // clocks does not shift it. A span of 3600 received at 10000 expires at 13600. Additions
        // use m_timeToLiveRand; the modifications below use m_timeToLive.
        c.m_expirationTime = c.m_timeToLiveRand + now;
        traceThis("XdmDynamicContactReg::parsePropagateAdd", __LINE__, c);
        m_addList.push_back(c);
    }
    m_modifyList.clear();
    for (int32_t i = 0; i < record.m_modifyContacts.m_count; ++i)
    {
        XdmEndpointContactRequest_t c(record.m_modifyContacts.m_items[i]);
        c.m_expirationTime = c.m_timeToLive + now;
        traceThis("XdmDynamicContactReg::parsePropagateModify", __LINE__, c);
        m_modifyList.push_back(c);
    }
    m_removeList.clear();
    for (int32_t i = 0; i < record.m_removeContacts.m_count; ++i)
    {
        // A removal gets no expiry. Its stamp is left as received, since translate compares it
        // with the stored contact's.
        XdmEndpointContactRequest_t c(record.m_removeContacts.m_items[i]);
        traceThis("XdmDynamicContactReg::parsePropagateRemove", __LINE__, c);
        m_removeList.push_back(c);
    }
    m_endpointList.clear();
    for (int32_t i = 0; i < record.m_endpoints.m_count; ++i)
        m_endpointList.push_back(record.m_endpoints.m_items[i]);
    return XDM_CAT_SUCCESS;
}

// Checks that each contact to be modified exists in the translation data. One that is missing is
// looked up in the database and, if both the contact and its endpoint are there, moved to the
// additions, so that translate creates it instead of modifying something absent. It must run
// between parsePropagate, which fills the lists, and propagate, which applies them.
XdmCatalogEnum XdmDynamicContactReg::validatePropagate(XdmPlatform& platform, XdmDatabaseServer& database, bool)
{
    const char* fn = "XdmDynamicContactReg::validatePropagate";
    // The database is kept for the later steps: writeEndpoint reads an endpoint's provisioned
    // aliases through it and goes without them when it is null.
    m_database = &database;
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kRcText, "Shared Memory Sync Check Starts...");
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    AucString text(256);
    for (std::size_t i = 0; i < m_modifyList.size();)
    {
        XdmEndpointContactRequest_t& c = m_modifyList[i];
        identify(text, c);
        // The identifier is stored in a member because the messages below still need it after the
        // entry has been erased from the list.
        m_identifier = -text;
        XdmEndpointContact_t stored;
        bool uuidFound = false;
        const bool found = retrieveWithUuid(platform, stored, c.m_endpointId, c.m_host, c.m_port, c.m_contactUuid,
                                            uuidFound, nullptr, 0, TYPE_UNASSIGNED);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> retrieve from XLA device host:port %s:%d - uuid= %.12s, foundUuid=%d",
                         fn, __LINE__, c.m_host, c.m_port, c.m_contactUuid, uuidFound ? 1 : 0);
        if (found)
        {
            ++i;
            continue;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Shared Memory Sync Error Detected for contact %s", fn, __LINE__,
                         -m_identifier);
        OpLogReport(kRcSource, __LINE__, 2, 1, 0x350018, "Shared Memory Sync Error Detected for contact %s",
                    -m_identifier);
        XdmEndpointContact_t fromDb;
        AucString condition(64);
        condition = "EPT_CONTACT_DEVICE_ID = ?";
        AucString order(8);
        // The database contact serves as proof that it exists; fromDb is not used further. The
        // values that go on are the partner's, which are the ones to be applied.
        result = XdmContactBase::retrieve(platform, database, fromDb, c.m_id, condition, order);
        std::string reason;
        if (result != XDM_CAT_SUCCESS)
            reason = std::string("Contact ") + -m_identifier + " not found in DB. Recovery is not possible.";
        else
        {
            XdmEndpoint_t endpoint;
            endpoint.m_id = c.m_endpointId;
            result = retrieveEndpoint(platform, database, endpoint, false);
            if (result != XDM_CAT_SUCCESS)
                reason = "Unexpected Error. Endpoint (EpId=" + std::to_string(c.m_endpointId) +
                         ") not found. Recovery is not possible.";
            else
            {
                // The copy must be made before the erase, because c refers into m_modifyList. The
                // endpoint goes along so that translate also writes its row. The index stays, as
                // the next modification has moved into this place.
                m_addList.push_back(c);
                m_endpointList.push_back(endpoint);
                m_modifyList.erase(m_modifyList.begin() + static_cast<std::ptrdiff_t>(i));
                OpLogReport(kRcSource, __LINE__, 2, 1, 0x350019, "Shared Memory Sync Error Corrected for contact %s",
                            -m_identifier);
                continue;
            }
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> %s", fn, __LINE__, reason.c_str());
        OpLogReport(kRcSource, __LINE__, 2, 1, 0x350027, "Shared Memory Sync Error Not Corrected: Reason: %s",
                    reason.c_str());
        // An entry that could not be repaired stays on the modification list, and the check goes
        // on with the next one.
        ++i;
    }
    return traceReply(fn, result, false);
}

// Applies a partner's record that has been parsed and validated. The old states are collected
// first, then the lists are applied, then the new states are reported. If translate fails, nothing
// is reported and its code is returned, leaving the rollback to the caller. There is no call to
// propagateLocal, so the record is not sent back to the partner.
XdmCatalogEnum XdmDynamicContactReg::propagate(XdmPlatform& platform, XdmTranslationServer* translation)
{
    m_translation = translation;
    populateEndpointCompleteList(platform);
    const XdmCatalogEnum result = translate(platform, translation, nullptr);
    if (result != XDM_CAT_SUCCESS)
        return result;
    return updateRegistrationState(platform, translation, false);
}

// ---- registration state of the subscribers ---------------------------------------------------------

bool XdmDynamicContactReg::populateEndpointListByContactList(XdmPlatform& platform, XdmContactRequestList& list,
                                                             const char* name)
{
    // Adds or replaces one entry of m_endpointCompleteList for each contact whose endpoint can be
    // read. It also fills in m_primaryEndpointId of the keyset contacts in the list it is given.
    // The result tells whether at least one entry was made.
    const char* fn = "XdmDynamicContactReg::populateEndpointListByContactList";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Number of contacts in %s = %d", fn, __LINE__, name,
                     static_cast<int>(list.size()));
    bool any = false;
    for (XdmEndpointContactRequest_t& c : list)
    {
        // A keyset line takes its device's primary line. A line alone is
        // not looked for one: its device holds lines alone only (a
        // registration that would mix the kinds on a device is refused or
        // first clears the device), so the device read would find none.
        XdmEndpointContact_t device;
        // The device is searched with endpoint id 0 and the primary type, so the host and port
        // find the line and not the endpoint. If there is no primary there, the contact keeps the
        // primary id it came with.
        if (c.m_type != TYPE_NON_KEYSET &&
            retrieve(platform, device, 0, c.m_host, c.m_port, nullptr, 0, TYPE_KEYSET_PRIMARY))
            c.m_primaryEndpointId = device.m_endpointId;
        XLA::XlaEpInfoReqMsg q;
        copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
        q.m_epId = c.m_endpointId;
        // Only the endpoint's profile and account authorisation are kept of
        // it: its registered state is not read from the registration file.
        q.m_withRegistered = false;
        XLA::XlaEpInfoReplyMsg reply;
        bool registered = false;
        uint32_t media = 0;
        // The state before the change counts for a keyset line's report
        // (updateRegistrationState); a line alone is reported with its state
        // after the change, so its state before is read only for the report's
        // trace, when that is written (the endpoint was found just above).
        const bool keyset = c.m_type != TYPE_NON_KEYSET;
        const bool found = XLA::xlaGetEpInfo(q, reply) == 1 && reply.m_returnCode == 0;
        if (found && !keyset && XdmTracing::isActive(XDM_LEVEL_FLOW) &&
            !XdmEndpoint::getAggregateStateAndMediaTypes(platform, c.m_endpointId, registered, media))
            registered = false;
        // A contact without readable endpoint data gets no entry, so no state is reported for it.
        // For a keyset line an unreadable earlier state has the same effect; for a line alone it
        // is taken as not registered.
        if (!found ||
            (keyset && !XdmEndpoint::getAggregateStateAndMediaTypes(platform, c.m_endpointId, registered, media)))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error accessing XLA to retrieve endpoint data for epId = %d", fn,
                             __LINE__, c.m_endpointId);
            continue;
        }
        // The entry is made where it is kept: a fresh one at the end, or in
        // place of the endpoint's entry made before (replaced whole).
        auto same = std::find_if(m_endpointCompleteList.begin(), m_endpointCompleteList.end(),
                                 [&](const sXdmEndpointComplete& e) { return e.m_endpointId == c.m_endpointId; });
        sXdmEndpointComplete* entry = nullptr;
        if (same != m_endpointCompleteList.end())
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> epId = %d found already in the endpointCompleteList. It will be updated",
                             fn, __LINE__, c.m_endpointId);
            *same = sXdmEndpointComplete{};
            entry = &*same;
        }
        else
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> epId = %d added to the endpointCompleteList", fn, __LINE__,
                             c.m_endpointId);
            entry = &m_endpointCompleteList.emplace_back();
        }
        entry->m_endpointId = c.m_endpointId;
        entry->m_profileId = reply.m_epProfileId;
        entry->m_accountAuth = static_cast<int16_t>(reply.m_accountAuth);
        entry->m_registeredBefore = registered;
        // A primary of 0 is what updateRegistrationState tests to tell a line alone from a keyset
        // line. It is forced to 0 here, so that an id carried in the contact cannot send a line
        // alone down the keyset path.
        entry->m_primaryEndpointId = c.m_type == TYPE_NON_KEYSET ? 0 : c.m_primaryEndpointId;
        // The contact id is kept so that the report can tell whether this very contact is still
        // among the endpoint's contacts after the change.
        entry->m_contactId = c.m_id;
        entry->m_uaType = c.m_uaType;
        any = true;
    }
    if (!any)
        XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> No endpoint added for %s", fn, __LINE__, name);
    return any;
}

// The order matters because a later list replaces an endpoint's entry from an earlier one. For an
// endpoint whose contact 41 is removed and whose contact 42 is added, the entry ends up with 42,
// and the report speaks of the new contact.
void XdmDynamicContactReg::populateEndpointCompleteList(XdmPlatform& platform)
{
    populateEndpointListByContactList(platform, m_removeList, "removeList");
    populateEndpointListByContactList(platform, m_addList, "addList");
    populateEndpointListByContactList(platform, m_modifyList, "modifyList");
}

// Reports each collected endpoint's present state to the translation server. It must run after
// translate, since it reads the changed data, and it relies on entries made before the change for
// the earlier state. An entry that cannot be read is passed over and the rest are still reported.
XdmCatalogEnum XdmDynamicContactReg::updateRegistrationState(XdmPlatform& platform, XdmTranslationServer* translation,
                                                             bool startUp)
{
    const char* fn = "XdmDynamicContactReg::updateRegistrationState";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Number of endpoints in endpointTotalList= %d", fn, __LINE__,
                     static_cast<int>(m_endpointCompleteList.size()));
    if (translation == nullptr)
        return XDM_CAT_SUCCESS;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    const bool sync = getCommandType() == XDM_COMMAND_PROPAGATE;
    for (const sXdmEndpointComplete& entry : m_endpointCompleteList)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint Profile Id= %d, Account Auth.= %d", fn, __LINE__,
                         entry.m_profileId, entry.m_accountAuth);
        // An endpoint without a profile has no subscriber to report on. Rows loaded at start-up
        // with a null profile arrive as 0 and end here too.
        if (entry.m_profileId <= 0)
            continue;
        bool registered = false;
        uint32_t media = 0;
        // An endpoint this command has just registered in the translation
        // data (writeEndpoint) is registered there: its contacts decide.
        if (std::find(m_registeredEndpoints.begin(), m_registeredEndpoints.end(), entry.m_endpointId) !=
            m_registeredEndpoints.end())
            XdmEndpoint::getContactsStateAndMediaTypes(entry.m_endpointId, registered, media);
        else if (!XdmEndpoint::getAggregateStateAndMediaTypes(platform, entry.m_endpointId, registered, media))
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR,
                             "%s:%d> Error Accessing Endpoint information in XLA Shared Memory for Enpoint Id %d", fn,
                             __LINE__, entry.m_endpointId);
            result = kRcProfileUnreadable;
            continue;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint Id= %d, oldAggregateState= %s, newAggregatedState= %s", fn,
                         __LINE__, entry.m_endpointId, entry.m_registeredBefore ? "Registered" : "Not Registered",
                         registered ? "Registered" : "Not Registered");
        // A line alone is reported with its own profile; the primary's profile is given as 0 and
        // the contact flag as false.
        if (entry.m_primaryEndpointId == 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Endpoint is non-keyset", fn, __LINE__);
            result = translation->updateRegistrationState(entry.m_profileId, media, registered, startUp,
                                                          sync, 0, false, entry.m_uaType);
            continue;
        }
        XLA::XlaEpInfoReqMsg q;
        copyField(q.m_requester, sizeof q.m_requester, platform.getProcess(), 128);
        q.m_epId = entry.m_primaryEndpointId;
        XLA::XlaEpInfoReplyMsg primary;
        // A keyset report also names the profile of the primary line. If that cannot be read, the
        // entry is left out instead of being reported without it.
        if (XLA::xlaGetEpInfo(q, primary) != 1 || primary.m_returnCode != 0)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Error reading data for PrimaryEpId= %d", fn, __LINE__,
                             entry.m_primaryEndpointId);
            continue;
        }
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d>  Retrieved for PrimaryEpId= %d the profile id= %d", fn, __LINE__,
                         entry.m_primaryEndpointId, primary.m_epProfileId);
        // The contact's state follows the endpoint's unless the endpoint was registered both
        // before and after. Take contacts 41 and 42, with 41 removed: the endpoint stays
        // registered through 42, but 41 is no longer listed, so the contact flag becomes false. If
        // the list cannot be read, the flag stays true.
        bool contactRegistered = registered;
        if (entry.m_registeredBefore && registered)
        {
            XLA::XlaContactListReqMsg lq;
            copyField(lq.m_requester, sizeof lq.m_requester, platform.getProcess(), 128);
            lq.m_epId = entry.m_endpointId;
            lq.m_withExpired = true;
            XLA::XlaContactListReplyMsg& reply = XLA::xlaThreadContactReply();
            if (XLA::xlaGetContactList(lq, reply) == 1 && reply.m_returnCode == 0)
            {
                bool listed = false;
                // The loop is held to XLA_MAX_CONTACTS, so a larger reported count cannot lead it
                // past the limit.
                for (int i = 0; i < std::min(reply.m_numContacts, XLA::XLA_MAX_CONTACTS); ++i)
                    listed = listed || reply.m_contacts[i].m_bindingId == entry.m_contactId;
                if (!listed)
                {
                    contactRegistered = false;
                    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW,
                                     "%s:%d> Endpoint Id= %d, Contact Id= %d, newAggregatedState= %s, "
                                     "contactIsRegistered= %s",
                                     fn, __LINE__, entry.m_endpointId, entry.m_contactId, "Registered", "False");
                }
            }
        }
        result = translation->updateRegistrationState(entry.m_profileId, media, registered, startUp, sync,
                                                      primary.m_epProfileId, contactRegistered, entry.m_uaType);
    }
    return result;
}

XdmCatalogEnum XdmDynamicContactReg::initializeRegistrationStatus(XdmPlatform& platform, XdmDatabaseServer& database,
                                                                  XdmTranslationServer* translation)
{
    const char* fn = "XdmDynamicContactReg::initializeRegistrationStatus";
    const uint32_t started = wibTime();
    // Both lists are emptied, so the start-up report covers just the endpoints read below.
    m_endpointList.clear();
    m_endpointCompleteList.clear();
    // Every SIP endpoint of the database, with its subscriber profile and
    // account authorisation: its registration state as the translation data
    // holds it now is reported with the start-up mark (an endpoint the
    // translation data cannot tell about is answered 148 there).
    static const cDBEntryFormat kColumns[] = {{DB_COL_INT32, 4}, {DB_COL_INT32, 4}, {DB_COL_INT32, 4}};
    DBQueryDescriptor descriptor;
    descriptor.initialize(kColumns, 3);
    int32_t bytes = 0;
    int32_t rows = 0;
    int32_t code = 0;
    const DBBindList binds{XdmEndpoint::TYPE_SIP};
    // The pointer takes over the buffer returned by the query and frees it with delete[] on every
    // way out. The one bound value fills the type placeholder in the select and in its count
    // statement.
    std::unique_ptr<char[]> data(database.query(bytes, rows, code, descriptor,
                                                "select EP_ID, coalesce(PROFILE_ID, 0), coalesce(ACCOUNT_AUTH, 0)"
                                                " from ENDPOINT_T where EP_TYPE = ? order by EP_ID",
                                                "select count(*) from ENDPOINT_T where EP_TYPE = ?", 0, binds));
    platform.addDatabaseAccessCount(1);
    const int32_t width = descriptor.rowWidth();
    // A row is read only if it lies wholly within the returned bytes. With a width of 12, 3 rows
    // announced and 30 bytes returned, rows 0 and 1 are read, ending at byte 24; row 2 would need
    // 36 and is left out. A null buffer or a width of 0 ends the loop at once.
    for (int32_t i = 0; data != nullptr && width > 0 && i < rows && (i + 1) * width <= bytes; ++i)
    {
        const char* row = data.get() + static_cast<std::ptrdiff_t>(i) * width;
        sXdmEndpointComplete entry;
        // The offsets 0, 4 and 8 follow from the three 4-byte columns in the order of the select.
        // Changing a column means changing kColumns, the statement and these offsets together.
        entry.m_endpointId = xdmRowInt(row, 0);
        entry.m_profileId = xdmRowInt(row, 4);
        entry.m_accountAuth = static_cast<int16_t>(xdmRowInt(row, 8));
        m_endpointCompleteList.push_back(entry);
    }
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    if (!m_endpointCompleteList.empty())
        result = updateRegistrationState(platform, translation, true);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Elapsed time: %d", fn, __LINE__, static_cast<int>(wibTime() - started));
    return result;
}

// ---- an endpoint-audit request ----------------------------------------------------------------------

XdmCatalogEnum XdmDynamicContactReg::parseSet(const void* payload, int32_t length)
{
    // The tests run from left to right, so the decoder sees neither a null pointer nor a wrong
    // length. Its own refusal leads to the same code.
    if (payload == nullptr || length != kRcAuditImage ||
        !m_auditRequest.set(static_cast<const unsigned char*>(payload), length))
    {
        XDM_TRACE_CATALOG("XdmDynamicContactReg::parseSet", XDM_LEVEL_ERROR, kRcParseFailed, static_cast<int>(length));
        return kRcBadPayload;
    }
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmDynamicContactReg::validateSet(XdmPlatform&, XdmDatabaseServer&, bool)
{
    // An audit request is accepted without a look at the platform or the database; parseSet has
    // already checked its form. The success still passes through traceReply, like the result of
    // validatePropagate.
    return traceReply("XdmDynamicContactReg::validateSet", XDM_CAT_SUCCESS, false);
}
} // namespace XDM
