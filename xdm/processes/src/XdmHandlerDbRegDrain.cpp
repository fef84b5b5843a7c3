// The contact-database process's writing: one queued record, one
// transaction, the active drain, the secondary processing, the propagation
// of a transaction to the partner node, the removal notices and the
// hand-over to a starting partner.
#include "XdmHandlerDbReg.h"

#include "OpLog.h"
#include "ShmDbUpdateRecordTbl.h"
#include "XdmEndpoint.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmEndpointContactDb.h"
#include "XdmPropagateContacts.h"
#include "XdmServerTrace.h"
#include "WibDatabase.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace XDM
{
namespace
{
constexpr XdmCatalogEnum kDrainCatalogCommitted = static_cast<XdmCatalogEnum>(51);
constexpr XdmCatalogEnum kDrainCatalogCommitFailed = static_cast<XdmCatalogEnum>(52);
constexpr const char* kDrainSource = "src/XdmHandlerDbReg";
// The records of a group are written inside one savepoint of the
// transaction; a group that holds a refused record is undone and written
// again with a savepoint for each record, so that a refused record is
// undone alone. The group's savepoint is not released: the transaction's
// commit, which follows the group at once, releases it with the rest (and
// its rollback undoes it).
constexpr const char* kGroupSavepoint = "SAVEPOINT drain_group";
constexpr const char* kGroupUndo = "ROLLBACK TO SAVEPOINT drain_group";
constexpr const char* kRecordSavepoint = "SAVEPOINT drain_record";
constexpr const char* kRecordUndo = "ROLLBACK TO SAVEPOINT drain_record";
constexpr const char* kRecordKeep = "RELEASE SAVEPOINT drain_record";

// The same queued record: its type, time stamp and endpoint.
bool sameRecord(const ShmDbUpdateRecord& a, const ShmDbUpdateRecord& b)
{
    return a.getRecordType() == b.getRecordType() && a.getTimeStamp() == b.getTimeStamp() &&
           a.getRecordEndpointId() == b.getRecordEndpointId();
}

// Codes by which a write failed in the database rather than by the writer's
// own checks of the record.
bool databaseRefusal(XdmCatalogEnum code)
{
    return code == XDM_CAT_EXCEPTION || code == XDM_CAT_NO_CONNECTION || code == XDM_CAT_COMMIT_FAILED ||
           code == XDM_CAT_INSERT_FAILED || code == XDM_CAT_UPDATE_FAILED || code == XDM_CAT_DELETE_FAILED;
}
} // namespace

// ---- one record, one transaction ------------------------------------------------

XdmCatalogEnum XdmHandlerDbReg::processDBUpdate(ShmDbUpdateRecord& record)
{
    const ShmDbUpdateRecordType type = record.getRecordType();
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> recordType %s", "XdmHandlerDbReg::processDBUpdate", __LINE__,
                     getDbUpdateRecordStr(type));
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    switch (type)
    {
    case XDM_SHM_UPDT_ENDPOINT_UPDT:
    {
        const XdmEndpoint_t& endpoint = record.getEndpoint();
        result = m_databaseServer.updateEndpoint(endpoint, true);
        if (result != XDM_CAT_SUCCESS)
            OpLogReport(kDrainSource, __LINE__, 17, 1, 0x350025, "Did not update EP (%d, %s) in database", endpoint.m_id,
                        endpoint.m_name);
        // An update that found no row: the endpoint was removed after the
        // registrar queued the transaction. Its record is skipped as the
        // contact create of a gone endpoint is; kept, it would be written
        // again at every drain and hold every later transaction behind it.
        bool present = true;
        if (result == XDM_CAT_UPDATE_FAILED &&
            XdmEndpointContactDb::readEndpointPresent(m_platform, m_databaseServer, endpoint.m_id, present) &&
            !present)
        {
            OpLogReport(kDrainSource, __LINE__, 0, 1, 0x35002A, "Registering endpoint not found.");
            result = XDM_CAT_REGISTERING_ENDPOINT_GONE;
        }
        break;
    }
    case XDM_SHM_UPDT_CONTACT_CREATE:
    case XDM_SHM_UPDT_CONTACT_MODIFY:
    case XDM_SHM_UPDT_CONTACT_REMOVE:
        // The registrar's own field check.
        result = XdmDynamicContactReg::validateFields(record.getContact());
        if (result == XDM_CAT_SUCCESS)
        {
            XdmEndpointContactDb writer;
            const int32_t endpoint = record.getContact().m_endpointId;
            writer.setEndpointPresent(std::find(m_updatedEndpoints.begin(), m_updatedEndpoints.end(), endpoint) !=
                                      m_updatedEndpoints.end());
            result = writer.process(m_platform, m_databaseServer, type, record.getContact());
        }
        break;
    default:
        OpLogReport(kDrainSource, __LINE__, 29, 1, 0x35000E, "%s: record type %d is unknown", getProcess(),
                    static_cast<int>(type));
        return XDM_CAT_UNKNOWN_RECORD_TYPE;
    }
    if (!databaseRefusal(result))
        return result;
    // The database refused the record's data (a constraint or a trigger):
    // the record is skipped. Anything else is the database failing.
    SolidODBCDatabase* connection = m_databaseServer.getConnection();
    if (connection != nullptr && connection->lastFailureRefusedTheData())
    {
        OpLogReport(kDrainSource, __LINE__, 17, 1, 0x350025,
                    "Record %s of endpoint %d refused by the database and skipped", getDbUpdateRecordStr(type),
                    record.getRecordEndpointId());
        return result;
    }
    m_databaseRefused = true;
    return result;
}

bool XdmHandlerDbReg::runSavepoint(const char* statement)
{
    SolidODBCDatabase* connection = m_databaseServer.getConnection();
    bool ok = false;
    try
    {
        ok = connection != nullptr && connection->executeNonQuery(0, statement);
    }
    catch (const SoftwareException&)
    {
        ok = false;
    }
    if (!ok)
        m_databaseRefused = true;
    return ok;
}

bool XdmHandlerDbReg::writeRecord(ShmDbUpdateRecord& record, XdmCatalogEnum& result)
{
    if (!m_recordSavepoints)
    {
        result = processDBUpdate(record);
        if (result != XDM_CAT_SUCCESS && !m_databaseRefused)
            m_groupRefused = true;
        return result == XDM_CAT_SUCCESS;
    }
    if (!runSavepoint(kRecordSavepoint))
    {
        // Without a savepoint nothing can be undone alone.
        result = XDM_CAT_EXCEPTION;
        return false;
    }
    result = processDBUpdate(record);
    if (m_databaseRefused)
        return false;
    if ((result != XDM_CAT_SUCCESS && !runSavepoint(kRecordUndo)) || !runSavepoint(kRecordKeep))
    {
        result = XDM_CAT_EXCEPTION;
        return false;
    }
    return true;
}

XdmCatalogEnum XdmHandlerDbReg::writeRecords(ShmDbUpdateRecord* first, ShmDbUpdateRecord* last)
{
    // The endpoint updates go first: the rows they change are the
    // endpoints the contact creates of the same transaction would read
    // again (the records touch different tables, so the order leaves the
    // same rows; each is still undone alone).
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    m_updatedEndpoints.clear();
    for (ShmDbUpdateRecord* it = first; it != last; ++it)
    {
        if (it->getRecordType() != XDM_SHM_UPDT_ENDPOINT_UPDT)
            continue;
        if (!writeRecord(*it, result))
            return result;
        if (result == XDM_CAT_SUCCESS)
            m_updatedEndpoints.push_back(it->getEndpoint().m_id);
    }
    for (ShmDbUpdateRecord* it = first; it != last; ++it)
        if (it->getRecordType() != XDM_SHM_UPDT_ENDPOINT_UPDT && !writeRecord(*it, result))
            return result;
    return result;
}

XdmCatalogEnum XdmHandlerDbReg::writeQueued(ShmDbUpdateRecord* base, const sQueuedTransaction* first,
                                            std::size_t count)
{
    if (!runSavepoint(kGroupSavepoint))
        // Without a savepoint nothing can be undone alone.
        return XDM_CAT_EXCEPTION;
    XdmCatalogEnum result = XDM_CAT_SUCCESS;
    m_groupRefused = false;
    m_recordSavepoints = false;
    for (std::size_t i = 0; i < count && !m_databaseRefused && !m_groupRefused; ++i)
        result = writeRecords(base + first[i].m_first, base + first[i].m_end);
    if (m_groupRefused && !m_databaseRefused)
    {
        // A record was refused: the group again from its start, each record
        // in a savepoint of its own (at most twice the writing of a group
        // whatever the number of its refused records).
        m_recordSavepoints = true;
        if (runSavepoint(kGroupUndo))
            for (std::size_t i = 0; i < count && !m_databaseRefused; ++i)
                result = writeRecords(base + first[i].m_first, base + first[i].m_end);
        m_recordSavepoints = false;
    }
    if (m_databaseRefused)
        return XDM_CAT_EXCEPTION;
    return result;
}

XdmCatalogEnum XdmHandlerDbReg::transactionDbUpdate()
{
    const sQueuedTransaction whole{0, m_transaction.size()};
    return writeQueued(m_transaction.data(), &whole, 1);
}

XdmCatalogEnum XdmHandlerDbReg::writeTransaction()
{
    m_databaseRefused = false;
    transactionDbUpdate();
    return commitWritten();
}

XdmCatalogEnum XdmHandlerDbReg::writeTransactions(std::vector<ShmDbUpdateRecord>& records,
                                                  const std::vector<sQueuedTransaction>& group)
{
    m_databaseRefused = false;
    writeQueued(records.data(), group.data(), group.size());
    return commitWritten();
}

XdmCatalogEnum XdmHandlerDbReg::commitWritten()
{
    const char* fn = "XdmHandlerDbReg::writeTransaction";
    if (!m_databaseRefused && m_databaseServer.AucDatabaseServer::commit(true))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kDrainCatalogCommitted);
        return XDM_CAT_SUCCESS;
    }
    // The database failed: nothing of it is kept, the whole transaction is
    // written again later.
    m_databaseRefused = false;
    m_databaseServer.AucDatabaseServer::rollback();
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_ERROR, kDrainCatalogCommitFailed);
    return XDM_CAT_COMMIT_FAILED;
}

void XdmHandlerDbReg::retainTransaction(const ShmDbUpdateRecord& endRecord)
{
    sRetainedTransaction kept;
    kept.m_records.swap(m_transaction);
    kept.m_end = endRecord;
    m_retained.push_back(std::move(kept));
    XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> Transaction kept for the next drain (%d kept)",
                     "XdmHandlerDbReg::retainTransaction", __LINE__, static_cast<int>(m_retained.size()));
}

bool XdmHandlerDbReg::writeRetained(int& count, int limit, bool& limitReached)
{
    limitReached = false;
    std::vector<ShmDbUpdateRecord> open;
    open.swap(m_transaction);
    bool ok = true;
    while (!m_retained.empty())
    {
        sRetainedTransaction& kept = m_retained.front();
        m_transaction = kept.m_records;
        if (writeTransaction() != XDM_CAT_SUCCESS)
        {
            ++kept.m_attempts;
            ok = false;
            break;
        }
        if (kept.m_end.isSynchronized())
            partnerXDMDbRegTransRemove(kept.m_end);
        m_retained.pop_front();
        ++count;
        if (limit != 0 && count >= limit)
        {
            limitReached = true;
            break;
        }
    }
    m_transaction.swap(open);
    return ok;
}

// ---- the active drain ----------------------------------------------------------------

int XdmHandlerDbReg::syncProcessDBUpdate(int limit)
{
    const char* fn = "XdmHandlerDbReg::syncProcessDBUpdate";
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> record count %d", fn, __LINE__, limit);
    int count = 0;
    // How many this drain wrote, whichever way it ends.
    struct sCounted
    {
        int& m_to;
        const int& m_count;
        ~sCounted() { m_to = m_count; }
    } counted{m_lastDrainCount, count};
    bool limitReached = false;
    if (!writeRetained(count, limit, limitReached))
        return DRAIN_REFUSED;
    if (limitReached)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> finished processing %d records", fn, __LINE__, count);
        return DRAIN_LIMIT;
    }
    // The transactions handed over to a starting partner first.
    while (!m_handedOver.empty())
    {
        while (!m_handedOver.empty() && m_handedOver.front()->getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
        {
            m_transaction.push_back(*m_handedOver.front());
            m_handedOver.pop_front();
        }
        if (m_handedOver.empty())
            break;
        const ShmDbUpdateRecord end = *m_handedOver.front();
        m_handedOver.pop_front();
        if (writeTransaction() != XDM_CAT_SUCCESS)
        {
            retainTransaction(end);
            return DRAIN_REFUSED;
        }
        partnerXDMDbRegTransRemove(end);
        m_transaction.clear();
        ++count;
        if (limit != 0 && count >= limit)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> finished processing %d records", fn, __LINE__, count);
            return DRAIN_LIMIT;
        }
    }
    if (ShmDbUpdateRecordTblModifier::isEmpty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Queue is empty", fn, __LINE__);
        return DRAIN_EMPTY;
    }
    // The queued transactions in groups, each group in one database
    // transaction: they leave the queue only once committed.
    if (m_transaction.empty())
        for (;;)
        {
            const int room = limit == 0 ? kDrainGroup : std::min(kDrainGroup, limit - count);
            const int grouped = drainGroup(room);
            if (grouped < 0)
                return DRAIN_REFUSED;
            if (grouped == 0)
                break;
            count += grouped;
            if (limit != 0 && count >= limit)
            {
                XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> finished processing %d records", fn, __LINE__, count);
                return DRAIN_LIMIT;
            }
        }
    // A transaction begun but not ended (its end record not queued yet), and
    // what follows it, record by record.
    ShmDbUpdateRecord record;
    while (ShmDbUpdateRecordTblModifier::removeFromTop(record))
    {
        if (record.getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
        {
            m_transaction.push_back(record);
            continue;
        }
        if (!record.isSynchronized())
            syncToPeerXDM(false, true);
        if (writeTransaction() != XDM_CAT_SUCCESS)
        {
            retainTransaction(record);
            return DRAIN_REFUSED;
        }
        if (record.isSynchronized())
            partnerXDMDbRegTransRemove(record);
        m_transaction.clear();
        ++count;
        if (limit != 0 && count >= limit)
        {
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> finished processing %d records", fn, __LINE__, count);
            return DRAIN_LIMIT;
        }
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Queue is empty", fn, __LINE__);
    return DRAIN_EMPTY;
}

int XdmHandlerDbReg::drainGroup(int room)
{
    // The records stay where they were read: each transaction is a range of
    // them (a record is some 3 kB, copied field by field).
    std::vector<ShmDbUpdateRecord>& records = m_drained;
    const int taken = ShmDbUpdateRecordTblModifier::readTransactionsFromTop(records, room);
    if (taken < 1)
        return 0;
    std::vector<sQueuedTransaction> group;
    group.reserve(static_cast<std::size_t>(taken));
    std::size_t first = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const ShmDbUpdateRecord& r = records[i];
        if (r.getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
            continue;
        // The partner gets each transaction before it is written, as one,
        // and once: those a failed group sent stay queued, marked sent.
        const bool sent = !m_sentAhead.empty() && sameRecord(m_sentAhead.front(), r);
        if (sent)
            m_sentAhead.pop_front();
        else
            m_sentAhead.clear();
        if (!r.isSynchronized() && !sent)
            syncRecordsToPeer(records.data() + first, records.data() + i, false, true);
        group.push_back({first, i});
        first = i + 1;
    }
    if (writeTransactions(records, group) != XDM_CAT_SUCCESS)
    {
        // The oldest is kept for the next drain, as a transaction that
        // failed alone is; the others stay queued behind it, already sent
        // to the partner.
        for (std::size_t i = 1; i < group.size(); ++i)
            m_sentAhead.push_back(records[group[i].m_end]);
        const sQueuedTransaction& oldest = group.front();
        ShmDbUpdateRecordTblModifier::removeRecordsFromTop(static_cast<int>(oldest.m_end - oldest.m_first) + 1);
        m_transaction.assign(records.begin() + static_cast<std::ptrdiff_t>(oldest.m_first),
                             records.begin() + static_cast<std::ptrdiff_t>(oldest.m_end));
        retainTransaction(records[oldest.m_end]);
        return -1;
    }
    ShmDbUpdateRecordTblModifier::removeRecordsFromTop(static_cast<int>(records.size()));
    for (const sQueuedTransaction& t : group)
        if (records[t.m_end].isSynchronized())
        {
            // As partnerXDMDbRegTransRemove does with a transaction list.
            partnerXDMDbRegTransRemove(records[t.m_end]);
            if (t.m_end > t.m_first)
                partnerXDMDbRegRemove(records[t.m_first]);
        }
    return taken;
}

// ---- the secondary processing ------------------------------------------------------------

bool XdmHandlerDbReg::processSecondaryDBUpdate()
{
    const char* fn = "XdmHandlerDbReg::processSecondaryDBUpdate";
    int written = 0;
    bool limitReached = false;
    if (!writeRetained(written, 0, limitReached))
        return false;
    ShmDbUpdateRecord head;
    if (!ShmDbUpdateRecordTblModifier::readFromTop(head))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No records in the queue. Handling over to Primary DB.", fn, __LINE__);
        return true;
    }
    if (head.isSynchronized())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No unsynched records in the queue. Handling over to Primary DB.", fn,
                         __LINE__);
        return true;
    }
    bool ok = true;
    ShmDbUpdateRecord record;
    while (ShmDbUpdateRecordTblModifier::removeFromTop(record))
    {
        if (record.getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
            m_transaction.push_back(record);
        else
        {
            syncToPeerXDM(false, true);
            if (writeTransaction() != XDM_CAT_SUCCESS)
            {
                retainTransaction(record);
                return false;
            }
            m_transaction.clear();
        }
        if (!ShmDbUpdateRecordTblModifier::readFromTop(head) || head.isSynchronized())
            return ok;
    }
    return ok;
}

// ---- the partner -----------------------------------------------------------------------------

bool XdmHandlerDbReg::syncToPeerXDM(bool replicateToQueue, bool toAliases)
{
    return syncRecordsToPeer(m_transaction.data(), m_transaction.data() + m_transaction.size(), replicateToQueue,
                             toAliases);
}

bool XdmHandlerDbReg::syncRecordsToPeer(const ShmDbUpdateRecord* first, const ShmDbUpdateRecord* last,
                                        bool replicateToQueue, bool toAliases)
{
    const char* fn = "XdmHandlerDbReg::syncToPeerXDM";
    if (m_platform.getClusterConfSimplex())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> simplex skip", fn, __LINE__);
        return true;
    }
    // The registrar's own propagation: its lists, sent in its records (at
    // most eight entries each, the last marked), nothing queued here.
    XdmDynamicContactReg registrar;
    for (const ShmDbUpdateRecord* it = first; it != last; ++it)
        switch (const ShmDbUpdateRecord& r = *it; r.getRecordType())
        {
        case XDM_SHM_UPDT_CONTACT_CREATE: registrar.addToAddList(r.getContact()); break;
        case XDM_SHM_UPDT_CONTACT_MODIFY: registrar.addToModifyList(r.getContact()); break;
        case XDM_SHM_UPDT_CONTACT_REMOVE: registrar.addToRemoveList(r.getContact()); break;
        case XDM_SHM_UPDT_ENDPOINT_UPDT: registrar.addToEndpointList(r.getEndpoint()); break;
        default:
            OpLogReport(kDrainSource, __LINE__, 29, 1, 0x35000E, "%s: record type %d is unknown", getProcess(),
                        static_cast<int>(r.getRecordType()));
            return false;
        }
    registrar.propagateLocal(m_platform, nullptr, true, !replicateToQueue, toAliases);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Transaction synchronization finished: processed %d records, propagateToAlias=%s",
                     fn, __LINE__, static_cast<int>(last - first), toAliases ? "true" : "false");
    return true;
}

int XdmHandlerDbReg::syncAllToPeerXDM()
{
    const char* fn = "XdmHandlerDbReg::syncAllToPeerXDM";
    const int marked = ShmDbUpdateRecordTblModifier::setAllSynch();
    if (m_platform.sendMessage(getPeer(), XDM_MSG_SYNCHRONIZE_ACK, "", 0, false))
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Sent XDM_READY_TO_SYNCHRONIZE_ACK to %s", fn, __LINE__, getPeer());
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Could not send XDM_READY_TO_SYNCHRONIZE_ACK to %s", fn, __LINE__,
                         getPeer());
    if (ShmDbUpdateRecordTblModifier::isEmpty())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> queue empty", fn, __LINE__);
        return 0;
    }
    // Only what was queued when the request came: records the registrar
    // adds meanwhile stay for the drain.
    int left = ShmDbUpdateRecordTblModifier::count();
    int result = 0;
    int looped = 0;
    std::vector<ShmDbUpdateRecord> open;
    open.swap(m_transaction);
    ShmDbUpdateRecord record;
    while (left-- > 0 && ShmDbUpdateRecordTblModifier::removeFromTop(record))
    {
        ++looped;
        if (record.getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
            m_transaction.push_back(record);
        else
        {
            if (!record.isSynchronized() && !syncToPeerXDM(true, false))
                result = XDM_CAT_HANDOVER_FAILED;
            m_transaction.clear();
        }
        auto copy = std::make_unique<ShmDbUpdateRecord>(record);
        copy->setSynchronized(true);
        m_handedOver.push_back(std::move(copy));
    }
    m_transaction.swap(open);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Records marked in syncAll: %d and Records looped through in the queue: %d",
                     fn, __LINE__, marked, looped);
    return result;
}

void XdmHandlerDbReg::partnerXDMDbRegRemove(const ShmDbUpdateRecord& record)
{
    const char* fn = "XdmHandlerDbReg::partnerXDMDbRegRemove";
    if (m_platform.getClusterConfSimplex())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> simplex skip", fn, __LINE__);
        return;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> sending remove msg to partner", fn, __LINE__);
    XdmRemoveDbRegRecord_t notice;
    notice.m_timestamp = record.getTimeStamp();
    notice.m_recordType = static_cast<int16_t>(record.getRecordType());
    notice.m_endpointId = record.getRecordEndpointId();
    unsigned char buffer[256] = {};
    int space = sizeof(buffer);
    const int length = notice.encode(buffer, space);
    m_platform.postMessage(getPeer(), XDM_MSG_REMOVE_DBREG_RECORD, buffer, length, false);
}

void XdmHandlerDbReg::partnerXDMDbRegTransRemove(const ShmDbUpdateRecord& endRecord)
{
    if (endRecord.getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
        OpLogReport(kDrainSource, __LINE__, 29, 1, 0x35000E, "%s: record type %d is unknown", getProcess(),
                    static_cast<int>(endRecord.getRecordType()));
    if (!m_transaction.empty())
        partnerXDMDbRegRemove(m_transaction.front());
}

int XdmHandlerDbReg::onMessageRemove(const char* /*sender*/, int32_t /*id*/, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerDbReg::onMessageRemove";
    XdmRemoveDbRegRecord_t notice;
    int remaining = length;
    if (payload == nullptr || notice.decode(static_cast<const unsigned char*>(payload), remaining) < 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Cannot decode message. Message size: %d", fn, __LINE__,
                         static_cast<int>(length));
        OpLogReport(kDrainSource, __LINE__, 0, 1, 0x35001F, "Cannot decode message XdmRemoveDbRegRecord_t");
        return XDM_CAT_BAD_REQUEST;
    }
    const ShmDbUpdateRecordType type = static_cast<ShmDbUpdateRecordType>(notice.m_recordType);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XdmRemoveDbRegRecord_t:timestamp:%d:type:%s:EPid:%d", fn, __LINE__,
                     notice.m_timestamp, getDbUpdateRecordStr(type), notice.m_endpointId);
    int position = 0;
    for (auto it = m_handedOver.begin(); it != m_handedOver.end(); ++it)
    {
        ++position;
        const ShmDbUpdateRecord& r = **it;
        if (r.getTimeStamp() != notice.m_timestamp || r.getRecordType() != type ||
            r.getRecordEndpointId() != notice.m_endpointId)
            continue;
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> The removed record has been found in the loop %d", fn, __LINE__,
                         position);
        auto last = it;
        while (last != m_handedOver.end() && (*last)->getRecordType() != XDM_SHM_UPDT_END_TRANSACTION)
            ++last;
        if (last != m_handedOver.end())
            ++last;
        m_handedOver.erase(it, last);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> New Size of the list= %d", fn, __LINE__,
                         static_cast<int>(m_handedOver.size()));
        return 0;
    }
    ShmDbUpdateRecordRemove named;
    named.setRecordType(type);
    named.setTimeStamp(notice.m_timestamp);
    named.setEndpointId(notice.m_endpointId);
    if (ShmDbUpdateRecordTblModifier::removeTransaction(named))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Removed transaction records on queue", fn, __LINE__);
        return 0;
    }
    OpLogReport(kDrainSource, __LINE__, 0, 3, 0x35001E,
                "Cannot find record endpoint id = %d, record type = %d, timestamp = %d to remove", notice.m_endpointId,
                static_cast<int>(notice.m_recordType), notice.m_timestamp);
    m_staleRecordTimestamp = notice.m_timestamp;
    return XDM_CAT_REMOVE_NOT_FOUND;
}
} // namespace XDM
