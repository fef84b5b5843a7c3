#include "ShmDbUpdateRecordTbl.h"

#include "OpTime.h"
#include "ShmTables.h"
#include "XlaContactIds.h"
#include "DalNodeDb.h"

#include "OpLog.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The records of images copied one after the other (IMAGE_SIZE each), each
// read with ShmDbUpdateRecord::setUsed: of its two parts only the one its
// type uses.
void readRecordImages(const std::vector<unsigned char>& images, std::vector<XDM::ShmDbUpdateRecord>& records)
{
    constexpr std::size_t kImage = XDM::ShmDbUpdateRecord::IMAGE_SIZE;
    records.clear();
    records.reserve(images.size() / kImage);
    for (std::size_t at = 0; at + kImage <= images.size(); at += kImage)
        records.emplace_back().setUsed(images.data() + at);
}
} // namespace

namespace XDMI
{
ShmDbUpdateRecordTbl* DBUPDATETBL = nullptr;

namespace
{
using tQueueMgr = ShmDbUpdateRecordTblStorMgr;
const std::string kSeparator = "/*" + std::string(82, '-');

#define QTRACE(function, text, ...)                                                                            \
    do                                                                                                         \
    {                                                                                                          \
        if (XDM::XdmTracing::isActive(AUC_DEBUG_INFO))                                                         \
            XDM::XdmTracing::traceDirect(AUC_DEBUG_INFO, "%s:%d> " text, "ShmDbUpdateRecordTbl::" function,    \
                                         __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                 \
    } while (0)

std::string padded(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

[[noreturn]] void damaged() { throw std::runtime_error("invalid_argument: from QueuePlus::removeAt, cmnQueuePlus"); }
} // namespace

ShmDbUpdateNode* ShmDbUpdateRecordTbl::node(std::uint32_t off) const { return CMN::resolve<ShmDbUpdateNode, tQueueMgr>(off); }

std::int64_t ShmDbUpdateRecordTbl::maxSteps() const { return static_cast<std::int64_t>(m_count) + 1; }

template <class F>
std::uint32_t ShmDbUpdateRecordTbl::visit(std::uint32_t start, bool toOlder, F f) const
{
    std::int64_t steps = 0;
    for (std::uint32_t off = start; off != 0; off = toOlder ? node(off)->m_next : node(off)->m_prev)
    {
        if (++steps > maxSteps())
            damaged();
        if (!f(off))
            return off;
    }
    return 0;
}

int ShmDbUpdateRecordTbl::removeOlder(std::uint32_t start, std::uint32_t stop)
{
    int removed = 0;
    for (std::uint32_t off = start; off != 0 && off != stop; ++removed)
    {
        const std::uint32_t older = node(off)->m_next;
        removeAt(off);
        off = older;
    }
    return removed;
}

namespace
{
// The record a remove notice names.
bool named(const XDM::ShmDbUpdateRecord& r, const XDM::ShmDbUpdateRecordRemove& notice)
{
    return r.getRecordType() == notice.getRecordType() && r.getTimeStamp() == notice.getTimeStamp() &&
           r.getRecordEndpointId() == notice.getEndpointId();
}
} // namespace

XDM::ShmDbUpdateRecord ShmDbUpdateRecordTbl::recordOf(std::uint32_t off) const
{
    XDM::ShmDbUpdateRecord record;
    if (!record.set(node(off)->m_image))
        throw std::runtime_error("damaged record image in the database-update queue");
    return record;
}

void ShmDbUpdateRecordTbl::readInto(XDM::ShmDbUpdateRecord& record, std::uint32_t off) const
{
    if (!record.reset(node(off)->m_image))
        throw std::runtime_error("damaged record image in the database-update queue");
}

void ShmDbUpdateRecordTbl::append(std::uint32_t off)
{
    ShmDbUpdateNode* n = node(off);
    n->m_prev = 0;
    n->m_next = m_head;
    if (m_head != 0)
        node(m_head)->m_prev = off;
    else
        m_tail = off;
    m_head = off;
    ++m_count;
}

void ShmDbUpdateRecordTbl::removeAt(std::uint32_t off)
{
    ShmDbUpdateNode* n = node(off);
    if (n == nullptr || (n->m_prev != 0 ? node(n->m_prev)->m_next != off : m_head != off) ||
        (n->m_next != 0 ? node(n->m_next)->m_prev != off : m_tail != off))
        damaged();
    if (n->m_prev != 0)
        node(n->m_prev)->m_next = n->m_next;
    else
        m_head = n->m_next;
    if (n->m_next != 0)
        node(n->m_next)->m_prev = n->m_prev;
    else
        m_tail = n->m_prev;
    --m_count;
    CMN::release<tQueueMgr>(off);
}

bool ShmDbUpdateRecordTbl::add(const XDM::ShmDbUpdateRecord& record)
{
    const std::uint32_t off = CMN::allocate<ShmDbUpdateNode, tQueueMgr>();
    if (!record.image(node(off)->m_image))
    {
        CMN::release<tQueueMgr>(off);
        return false;
    }
    append(off);
    return true;
}

bool ShmDbUpdateRecordTbl::prepareTransaction(const XDM::ShmDbUpdateRecordTransaction& tx, bool synchronized,
                                              std::vector<std::uint32_t>& nodes)
{
    const auto listed = [](int count, const void* list) { return list != nullptr && count > 0 ? count : 0; };
    const int changes = listed(tx.removeContactCount, tx.removeContactList) +
                        listed(tx.addContactCount, tx.addContactList) +
                        listed(tx.modifyContactCount, tx.modifyContactList) +
                        listed(tx.updateEndpointCount, tx.updateEndpointList);
    if (changes == 0)
        return false;
    // Room for every node's offset first: a node once taken is always noted.
    const std::size_t needed = nodes.size() + static_cast<std::size_t>(changes) + 1;
    if (needed > nodes.capacity())
        nodes.reserve(std::max(needed, 2 * nodes.capacity()));
    const std::uint32_t t = wibTime();
    // Each record imaged into its node as it is made, straight from the
    // transaction's lists: a part its type does not use is the one the
    // record before carried, copied from that record's image, as if one work
    // record were reused for the whole run (without copying each change into
    // it). A transaction that cannot fit leaves no record, never one without
    // its end.
    const std::size_t first = nodes.size();
    const unsigned char* endpointPart = XDM::ShmDbUpdateRecord::emptyEndpointImage();
    const unsigned char* contactPart = XDM::ShmDbUpdateRecord::emptyContactImage();
    const auto put = [&](XDM::ShmDbUpdateRecordType type, std::int32_t stamp, const XdmEndpoint_t* endpoint,
                         const XdmEndpointContact_t* contact) {
        nodes.push_back(CMN::allocate<ShmDbUpdateNode, tQueueMgr>());
        if (!XDM::ShmDbUpdateRecord::imageInRun(node(nodes.back())->m_image, type, stamp, synchronized, endpoint,
                                                contact, endpointPart, contactPart))
            throw std::runtime_error("record image refused");
    };
    const auto contacts = [&](XDM::ShmDbUpdateRecordType type, int count, const XdmEndpointContact_t* list) {
        for (int i = 0; list != nullptr && i < count; ++i)
            put(type, list[i].m_timestamp, nullptr, &list[i]);
    };
    try
    {
        contacts(XDM::XDM_SHM_UPDT_CONTACT_REMOVE, tx.removeContactCount, tx.removeContactList);
        contacts(XDM::XDM_SHM_UPDT_CONTACT_CREATE, tx.addContactCount, tx.addContactList);
        contacts(XDM::XDM_SHM_UPDT_CONTACT_MODIFY, tx.modifyContactCount, tx.modifyContactList);
        for (int i = 0; tx.updateEndpointList != nullptr && i < tx.updateEndpointCount; ++i)
            put(XDM::XDM_SHM_UPDT_ENDPOINT_UPDT, static_cast<std::int32_t>(t), &tx.updateEndpointList[i], nullptr);
        put(XDM::XDM_SHM_UPDT_END_TRANSACTION, static_cast<std::int32_t>(t), nullptr, nullptr);
    }
    catch (...)
    {
        for (std::size_t i = first; i < nodes.size(); ++i)
            CMN::release<tQueueMgr>(nodes[i]);
        nodes.resize(first);
        throw;
    }
    return true;
}

void ShmDbUpdateRecordTbl::appendPrepared(const std::vector<std::uint32_t>& nodes)
{
    for (std::uint32_t off : nodes)
        append(off);
}

void ShmDbUpdateRecordTbl::releasePrepared(const std::vector<std::uint32_t>& nodes)
{
    for (std::uint32_t off : nodes)
        CMN::release<tQueueMgr>(off);
}

bool ShmDbUpdateRecordTbl::hasRoomFor(int count)
{
    // Trial blocks of a node's size, given back at once: nothing is written
    // into them (a node is some 3 KB, and the question is asked for every
    // registration with what its command group holds).
    std::vector<std::uint32_t> taken;
    taken.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    bool room = true;
    try
    {
        for (int i = 0; i < count; ++i)
            taken.push_back(tQueueMgr::mmapArena.allocate(sizeof(ShmDbUpdateNode)));
    }
    catch (const std::bad_alloc&)
    {
        room = false;
    }
    releasePrepared(taken);
    return room;
}

bool ShmDbUpdateRecordTbl::addTransaction(XDM::ShmDbUpdateRecordTransaction& tx, bool synchronized)
{
    std::vector<std::uint32_t> nodes;
    if (!prepareTransaction(tx, synchronized, nodes))
        return false;
    appendPrepared(nodes);
    return true;
}

bool ShmDbUpdateRecordTbl::readFromTop(XDM::ShmDbUpdateRecord& record) const
{
    if (m_head == 0)
    {
        QTRACE("readFromTop", "DbUpdateQueue is empty");
        return false;
    }
    readInto(record, m_tail);
    return true;
}

bool ShmDbUpdateRecordTbl::removeFromTop(XDM::ShmDbUpdateRecord& record)
{
    if (m_head == 0)
    {
        QTRACE("removeFromTop", "DbUpdateQueue is empty");
        return false;
    }
    readInto(record, m_tail);
    removeAt(m_tail);
    return true;
}

int ShmDbUpdateRecordTbl::readTransactionsFromTop(std::vector<XDM::ShmDbUpdateRecord>& records,
                                                  int maxTransactions) const
{
    std::vector<unsigned char> images;
    const int transactions = copyTransactionsFromTop(images, maxTransactions);
    readRecordImages(images, records);
    return transactions;
}

int ShmDbUpdateRecordTbl::copyTransactionsFromTop(std::vector<unsigned char>& images, int maxTransactions) const
{
    constexpr std::size_t kImage = XDM::ShmDbUpdateRecord::IMAGE_SIZE;
    images.clear();
    int transactions = 0;
    std::size_t complete = 0;
    if (m_head == 0 || maxTransactions < 1)
        return 0;
    visit(m_tail, false, [&](std::uint32_t off) {
        const unsigned char* image = node(off)->m_image;
        images.insert(images.end(), image, image + kImage);
        // The record's type, where ShmDbUpdateRecord::setUsed reads it.
        XDM::ShmDbUpdateRecordType type;
        std::memcpy(&type, image + 8, sizeof type);
        if (type != XDM::XDM_SHM_UPDT_END_TRANSACTION)
            return true;
        complete = images.size();
        return ++transactions < maxTransactions;
    });
    // A transaction still without its end record is not taken.
    images.resize(complete);
    return transactions;
}

int ShmDbUpdateRecordTbl::removeRecordsFromTop(int count)
{
    int removed = 0;
    for (; removed < count && m_tail != 0; ++removed)
        removeAt(m_tail);
    return removed;
}

std::int32_t ShmDbUpdateRecordTbl::setAllSynch()
{
    std::int32_t result = 0;
    if (m_head == 0)
        QTRACE("setAllSynch", "DbUpdateQueue is empty");
    else
        visit(m_head, true, [&](std::uint32_t off) {
            node(off)->m_image[16] = 0;
            ++result;
            return true;
        });
    QTRACE("setAllSynch", "DB Queue records synched. Result: %d", result);
    return result;
}

bool ShmDbUpdateRecordTbl::removeTransaction(const XDM::ShmDbUpdateRecordRemove& notice)
{
    if (m_head == 0)
    {
        QTRACE("removeTransaction", "DbUpdateQueue is empty");
        return false;
    }
    std::uint32_t boundary = 0;
    const std::uint32_t match = visit(m_tail, false, [&](std::uint32_t off) {
        const XDM::ShmDbUpdateRecord r = recordOf(off);
        if (named(r, notice))
            return false;
        if (r.getRecordType() == XDM::XDM_SHM_UPDT_END_TRANSACTION)
            boundary = off;
        return true;
    });
    if (match == 0)
        return false;
    QTRACE("removeTransaction", "found record");
    std::uint32_t end = match;
    while (recordOf(end).getRecordType() != XDM::XDM_SHM_UPDT_END_TRANSACTION)
    {
        if (node(end)->m_prev == 0)
        {
            QTRACE("removeTransaction", "end of queue reached, no EoT found");
            break;
        }
        QTRACE("removeTransaction", "moving to the previous record");
        end = node(end)->m_prev;
    }
    // From the end towards older records, up to the boundary.
    removeOlder(end, boundary);
    return true;
}

bool ShmDbUpdateRecordTbl::removeAllTransactionsOlderThanTS(const XDM::ShmDbUpdateRecordId& id)
{
    if (m_head == 0)
    {
        QTRACE("removeAllTransactionsOlderThanTS", "DbUpdateQueue is empty");
        return false;
    }
    std::uint32_t lastEnd = 0;
    const std::uint32_t found = visit(m_head, true, [&](std::uint32_t off) {
        const XDM::ShmDbUpdateRecord r = recordOf(off);
        if (r.getTimeStamp() <= id.getTimeStamp())
            return false;
        if (r.getRecordType() == XDM::XDM_SHM_UPDT_END_TRANSACTION)
            lastEnd = off;
        return true;
    });
    if (found == 0)
        return false;
    std::uint32_t start = found;
    if (recordOf(found).getRecordType() != XDM::XDM_SHM_UPDT_END_TRANSACTION && lastEnd != 0)
        start = lastEnd;
    const int removed = removeOlder(start, 0);
    QTRACE("removeAllTransactionsOlderThanTS", "Removed %d DB Queue records from XDM shared memory", removed);
    return true;
}

bool ShmDbUpdateRecordTbl::remove(const XDM::ShmDbUpdateRecordRemove& notice)
{
    if (m_head == 0)
    {
        QTRACE("remove", "DbUpdateQueue is empty");
        return false;
    }
    const std::uint32_t off = visit(m_head, true, [&](std::uint32_t at) { return !named(recordOf(at), notice); });
    if (off == 0)
        return false;
    removeAt(off);
    return true;
}

std::int32_t ShmDbUpdateRecordTbl::getNextEndpointContactId()
{
    m_nextEndpointContactId += 2;
    return m_nextEndpointContactId;
}

bool ShmDbUpdateRecordTbl::check() const
{
    if ((m_head == 0) != (m_tail == 0) || m_count < 0)
        return false;
    std::int64_t n = 0;
    std::uint32_t newer = 0;
    for (std::uint32_t off = m_head; off != 0; off = node(off)->m_next)
    {
        if (++n > m_count || node(off)->m_prev != newer)
            return false;
        newer = off;
    }
    return n == m_count && newer == m_tail;
}

std::ostream& ShmDbUpdateRecordTbl::totals(std::ostream& out, int printed) const
{
    return out << kSeparator << std::endl
               << "/* Total Number of Records Printed     : " << printed << std::endl
               << "/* Total Number of Records Accounted   : " << m_count << std::endl
               << kSeparator << std::endl;
}

std::ostream& ShmDbUpdateRecordTbl::display(std::ostream& out, bool oldestFirst) const
{
    out << kSeparator << std::endl
        << padded("/* rType\tcId\tepId\ttimestamp", 48) << std::endl
        << kSeparator << std::endl;
    int printed = 0;
    visit(oldestFirst ? m_tail : m_head, !oldestFirst, [&](std::uint32_t off) {
        const XDM::ShmDbUpdateRecord r = recordOf(off);
        out << "  " << r.getRecordType() << '\t' << r.getContact().m_id << '\t' << r.getRecordEndpointId() << '\t'
            << r.getTimeStamp() << std::endl;
        ++printed;
        return true;
    });
    return totals(out, printed);
}

std::ostream& operator<<(std::ostream& out, const ShmDbUpdateRecordTbl& table)
{
    out << kSeparator << std::endl;
    out << "/* [" << ShmDbUpdateRecordTbl::SHM_TABLE_NAME << "] TABLE " << std::endl;
    out << kSeparator << std::endl;
    out << "/* Last Endpoint Contact ID= " << table.m_nextEndpointContactId << std::endl;
    out << kSeparator << std::endl;
    out << padded("/* Record Type                 Synch Time Stamp            Data", 84) << std::endl;
    out << padded("/* UPD_ENDPOINT                      EpID IP        Port", 84) << std::endl;
    out << padded("/* UPD_CONTACT                       CtID Host", 84) << std::endl;
    out << kSeparator << std::endl;
    int printed = 0;
    table.visit(table.m_head, true, [&](std::uint32_t off) {
        out << "  " << table.recordOf(off) << std::endl;
        ++printed;
        return true;
    });
    return table.totals(out, printed);
}

// The highest contact id the node database's contact table holds: 0 when
// the table is empty or absent (a node whose provisioning tables were never
// made), -1 when the database cannot be read.
std::int32_t highestDatabaseContactId()
{
    DAL::cDalConnection* db = DAL::dalNodeConnection(nullptr);
    if (db == nullptr)
        return -1;
    const int present = DAL::dalNodeHasTable(db, "EPT_CONTACT_DEVICE_T");
    if (present <= 0)
        return present;
    DAL::cDalNodeStmt highest(db, "SELECT coalesce(max(EPT_CONTACT_DEVICE_ID), 0) FROM EPT_CONTACT_DEVICE_T");
    if (highest.step() != DAL::eDalRow::ROW)
        return -1;
    const int64_t value = highest.columnInt64(0);
    if (value < 0 || value > INT32_MAX)
        return -1;
    return static_cast<std::int32_t>(value);
}

// The counter is the node's only source of contact ids: a new queue starts
// above every id the translation data and the node database's contact table
// hold (static contacts included).
void resetContactIds(char* object)
{
    std::int32_t highest = XLA::xlaHighestContactId();
    if (highest < 0)
    {
        OpLogReport(__FILE__, __LINE__, 0, 2, 0x350034,
                    "Cannot read the highest contact id of the translation data: contact ids start at 2");
        highest = 0;
    }
    const std::int32_t stored = highestDatabaseContactId();
    if (stored < 0)
        OpLogReport(__FILE__, __LINE__, 0, 2, 0x350034,
                    "Cannot read the highest contact id of the node database: it is not counted");
    else if (stored > highest)
        highest = stored;
    reinterpret_cast<ShmDbUpdateRecordTbl*>(object)->setNextEndpointContactId(highest);
}

sShmTable& dbUpdateTableDesc()
{
    static sShmTable t = describeTable<ShmDbUpdateRecordTbl, tQueueMgr, DBUPDATETBL>("DB Update Record", "mappedDbUpdateRecordTbl", "mappedDbUpdateRecordTblAddr", &ShmConfig::m_mappedDbUpdateRecordTblSize, &shmDbLock, resetContactIds);
    return t;
}
} // namespace XDMI

namespace XDM
{
using namespace XDMI;
namespace
{
constexpr const char* kSrc = "src/shmDbUpdateRecordTblModifier";
}

bool ShmDbUpdateRecordTblModifier::add(const ShmDbUpdateRecord& record)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] { return DBUPDATETBL->add(record); });
}

bool ShmDbUpdateRecordTblModifier::addTransaction(ShmDbUpdateRecordTransaction& transaction, bool synchronized)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false,
                   [&] { return DBUPDATETBL->addTransaction(transaction, synchronized); });
}

bool ShmDbUpdateRecordTblModifier::prepareTransactions(
    const std::vector<const ShmDbUpdateRecordTransaction*>& transactions, const std::vector<bool>& synchronized,
    std::vector<std::uint32_t>& nodes)
{
    nodes.clear();
    if (transactions.size() != synchronized.size())
        return false;
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] {
        try
        {
            for (std::size_t i = 0; i < transactions.size(); ++i)
                if (transactions[i] == nullptr || !DBUPDATETBL->prepareTransaction(*transactions[i], synchronized[i], nodes))
                {
                    DBUPDATETBL->releasePrepared(nodes);
                    nodes.clear();
                    return false;
                }
        }
        catch (const std::bad_alloc&)
        {
            // A full queue is an answer here, not a damaged table.
            DBUPDATETBL->releasePrepared(nodes);
            nodes.clear();
            return false;
        }
        catch (...)
        {
            DBUPDATETBL->releasePrepared(nodes);
            nodes.clear();
            throw;
        }
        return true;
    });
}

bool ShmDbUpdateRecordTblModifier::appendPrepared(const std::vector<std::uint32_t>& nodes)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] {
        DBUPDATETBL->appendPrepared(nodes);
        return true;
    });
}

bool ShmDbUpdateRecordTblModifier::releasePrepared(const std::vector<std::uint32_t>& nodes)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] {
        DBUPDATETBL->releasePrepared(nodes);
        return true;
    });
}

bool ShmDbUpdateRecordTblModifier::hasRoomFor(int count)
{
    if (count <= 0)
        return true;
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [count] { return DBUPDATETBL->hasRoomFor(count); });
}

int ShmDbUpdateRecordTblModifier::recordsOf(const ShmDbUpdateRecordTransaction& tx)
{
    const auto counted = [](int count, const void* list) { return list != nullptr && count > 0 ? count : 0; };
    const int changes = counted(tx.removeContactCount, tx.removeContactList) +
                        counted(tx.addContactCount, tx.addContactList) +
                        counted(tx.modifyContactCount, tx.modifyContactList) +
                        counted(tx.updateEndpointCount, tx.updateEndpointList);
    return changes > 0 ? changes + 1 : 0;
}

bool ShmDbUpdateRecordTblModifier::readFromTop(ShmDbUpdateRecord& record)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] { return DBUPDATETBL->readFromTop(record); });
}

bool ShmDbUpdateRecordTblModifier::removeFromTop(ShmDbUpdateRecord& record)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] { return DBUPDATETBL->removeFromTop(record); });
}

int ShmDbUpdateRecordTblModifier::readTransactionsFromTop(std::vector<ShmDbUpdateRecord>& records, int maxTransactions)
{
    // The copy's buffer kept from one drain to the next.
    thread_local std::vector<unsigned char> images;
    const int transactions = shmCall(SHM_DB_UPDATE_TBL, true, kSrc, 0,
                                     [&] { return DBUPDATETBL->copyTransactionsFromTop(images, maxTransactions); });
    if (transactions < 1)
        images.clear();
    readRecordImages(images, records);
    return transactions;
}

int ShmDbUpdateRecordTblModifier::removeRecordsFromTop(int count)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, 0, [&] { return DBUPDATETBL->removeRecordsFromTop(count); });
}

int ShmDbUpdateRecordTblModifier::setAllSynch()
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, 0, [] { return DBUPDATETBL->setAllSynch(); });
}

bool ShmDbUpdateRecordTblModifier::removeTransaction(const ShmDbUpdateRecordRemove& notice)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] { return DBUPDATETBL->removeTransaction(notice); });
}

bool ShmDbUpdateRecordTblModifier::removeAllTransactionsOlderThanTS(const ShmDbUpdateRecordId& id)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false,
                   [&] { return DBUPDATETBL->removeAllTransactionsOlderThanTS(id); });
}

bool ShmDbUpdateRecordTblModifier::remove(const ShmDbUpdateRecordRemove& notice)
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [&] { return DBUPDATETBL->remove(notice); });
}

bool ShmDbUpdateRecordTblModifier::isEmpty()
{
    return shmCall(SHM_DB_UPDATE_TBL, false, kSrc, true, [] { return DBUPDATETBL->isEmpty(); });
}

int ShmDbUpdateRecordTblModifier::count()
{
    return shmCall(SHM_DB_UPDATE_TBL, false, kSrc, 0, [] { return DBUPDATETBL->count(); });
}

int ShmDbUpdateRecordTblModifier::getNextEndpointContactId()
{
    return shmCall(SHM_DB_UPDATE_TBL, true, kSrc, 0, [] { return DBUPDATETBL->getNextEndpointContactId(); });
}

void ShmDbUpdateRecordTblModifier::setNextEndpointContactId(int id)
{
    shmCall(SHM_DB_UPDATE_TBL, true, kSrc, false, [id] {
        DBUPDATETBL->setNextEndpointContactId(id);
        return true;
    });
}

std::ostream& ShmDbUpdateRecordTblModifier::print(std::ostream& out)
{
    return *shmCall<std::ostream*>(SHM_DB_UPDATE_TBL, false, kSrc, &out, [&] { return &(out << *DBUPDATETBL); });
}

std::ostream& ShmDbUpdateRecordTblModifier::display(std::ostream& out, bool oldestFirst)
{
    return *shmCall<std::ostream*>(SHM_DB_UPDATE_TBL, false, kSrc, &out,
                                   [&] { return &DBUPDATETBL->display(out, oldestFirst); });
}
} // namespace XDM
