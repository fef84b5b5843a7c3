// The database-update queue: writers append the records of a transaction at
// the newest end (all of them and the closing end-of-transaction record, or
// none), the contact-database process reads and removes from the oldest.
// It also keeps the node's endpoint-contact id counter (steps of 2).
//
// Nodes (3048 bytes: the record image, then the offsets of the next older
// and next newer node) are linked by offsets; every link is checked before
// it is followed and every walk is bounded by the count.
#pragma once

#include "CmnRelativePtr.h"
#include "ShmDbUpdateRecord.h"
#include "ShmStorMgr.h"

#include <cstdint>
#include <ostream>
#include <vector>

namespace XDMI
{
struct ShmDbUpdateNode
{
    unsigned char m_image[XDM::ShmDbUpdateRecord::IMAGE_SIZE];
    std::uint32_t m_next;  // next older, 0 at the tail
    std::uint32_t m_prev;  // next newer, 0 at the head
};
static_assert(sizeof(ShmDbUpdateNode) == 3048, "queue node is 3048 bytes");

class ShmDbUpdateRecordTbl
{
public:
    static constexpr const char* SHM_TABLE_NAME = "DB Update Record";

    bool add(const XDM::ShmDbUpdateRecord& record);
    bool addTransaction(XDM::ShmDbUpdateRecordTransaction& transaction, bool synchronized);
    // The nodes of a transaction's records (its end record last), taken from
    // the arena but not yet in the queue: false when empty; std::bad_alloc
    // (nothing taken) when the arena cannot hold them all.
    bool prepareTransaction(const XDM::ShmDbUpdateRecordTransaction& transaction, bool synchronized,
                            std::vector<std::uint32_t>& nodes);
    // Links prepared nodes at the newest end, in their order.
    void appendPrepared(const std::vector<std::uint32_t>& nodes);
    // Gives prepared nodes back to the arena.
    void releasePrepared(const std::vector<std::uint32_t>& nodes);
    // Whether the arena can take count more records at this moment.
    bool hasRoomFor(int count);
    bool readFromTop(XDM::ShmDbUpdateRecord& record) const;
    bool removeFromTop(XDM::ShmDbUpdateRecord& record);
    // Copies the records of the oldest complete transactions (each with its
    // end record), at most maxTransactions of them, oldest first, leaving
    // them queued: how many transactions were copied.
    int readTransactionsFromTop(std::vector<XDM::ShmDbUpdateRecord>& records, int maxTransactions) const;
    // The same transactions' record images, byte for byte, one after the
    // other (IMAGE_SIZE each): what the reader holds the table's lock for
    // is a copy, the records are read from it after the lock is given back.
    int copyTransactionsFromTop(std::vector<unsigned char>& images, int maxTransactions) const;
    // Removes the count oldest records: how many were removed.
    int removeRecordsFromTop(int count);
    std::int32_t setAllSynch();
    bool removeTransaction(const XDM::ShmDbUpdateRecordRemove& notice);
    bool removeAllTransactionsOlderThanTS(const XDM::ShmDbUpdateRecordId& id);
    bool remove(const XDM::ShmDbUpdateRecordRemove& notice);
    bool isEmpty() const { return m_head == 0; }
    std::int32_t count() const { return m_count; }
    std::int32_t getNextEndpointContactId();
    void setNextEndpointContactId(std::int32_t id) { m_nextEndpointContactId = id; }
    std::ostream& display(std::ostream& out, bool oldestFirst) const;
    // Bounded check: links agree both ways and the count matches (recovery).
    bool check() const;

    friend std::ostream& operator<<(std::ostream& out, const ShmDbUpdateRecordTbl& table);

private:
    ShmDbUpdateNode* node(std::uint32_t off) const;
    // The record of a node (read through the image setters).
    XDM::ShmDbUpdateRecord recordOf(std::uint32_t off) const;
    // The same read straight into the caller's record (one copy, not two).
    void readInto(XDM::ShmDbUpdateRecord& record, std::uint32_t off) const;
    void append(std::uint32_t off);
    void removeAt(std::uint32_t off);
    std::int64_t maxSteps() const;
    // Calls f(offset) from start towards older nodes (or newer ones) until f
    // returns false: the offset it stopped at, 0 at the end of the chain.
    template <class F>
    std::uint32_t visit(std::uint32_t start, bool toOlder, F f) const;
    // Removes start and the older nodes up to (not including) stop: how many.
    int removeOlder(std::uint32_t start, std::uint32_t stop);
    // The closing lines of a print: the records printed and counted.
    std::ostream& totals(std::ostream& out, int printed) const;

    [[maybe_unused]] std::uint32_t m_changeMark = 0;
    std::uint32_t m_head = 0;  // newest
    std::uint32_t m_tail = 0;  // oldest
    std::int32_t m_count = 0;
    std::int32_t m_nextEndpointContactId = 0;
};
static_assert(sizeof(ShmDbUpdateRecordTbl) == 20, "queue object is 20 bytes");

extern ShmDbUpdateRecordTbl* DBUPDATETBL;
} // namespace XDMI

namespace XDM
{
class ShmDbUpdateRecordTblModifier
{
public:
    static bool add(const ShmDbUpdateRecord& record);
    static bool addTransaction(ShmDbUpdateRecordTransaction& transaction, bool synchronized);
    // The nodes of every transaction, each with its flag, taken at once or
    // none (false; also when one is empty). They are not in the queue until
    // appendPrepared; releasePrepared gives them back.
    static bool prepareTransactions(const std::vector<const ShmDbUpdateRecordTransaction*>& transactions,
                                    const std::vector<bool>& synchronized, std::vector<std::uint32_t>& nodes);
    static bool appendPrepared(const std::vector<std::uint32_t>& nodes);
    static bool releasePrepared(const std::vector<std::uint32_t>& nodes);
    // Whether the queue can take count more records now (another writer may
    // take the room before they are added).
    static bool hasRoomFor(int count);
    // The records a transaction gives: one per change and its end record.
    static int recordsOf(const ShmDbUpdateRecordTransaction& transaction);
    static bool readFromTop(ShmDbUpdateRecord& record);
    static bool removeFromTop(ShmDbUpdateRecord& record);
    // The oldest complete transactions copied under one lock, still queued,
    // so that they are removed (removeRecordsFromTop) only once written:
    // the number of transactions, 0 when none is complete. Each record is
    // read with ShmDbUpdateRecord::setUsed: the part its type does not use
    // is left empty. Under the lock the images are only copied; the records
    // are read from the copy once the lock is given back, so that the
    // registrar, which takes the same lock several times a registration
    // (its contact ids, the queue's room, its group's records), seldom
    // waits for the drain's read.
    static int readTransactionsFromTop(std::vector<ShmDbUpdateRecord>& records, int maxTransactions);
    static int removeRecordsFromTop(int count);
    static int setAllSynch();
    static bool removeTransaction(const ShmDbUpdateRecordRemove& notice);
    static bool removeAllTransactionsOlderThanTS(const ShmDbUpdateRecordId& id);
    static bool remove(const ShmDbUpdateRecordRemove& notice);
    static bool isEmpty();
    static int count();
    static int getNextEndpointContactId();
    static void setNextEndpointContactId(int id);
    static std::ostream& print(std::ostream& out);
    static std::ostream& display(std::ostream& out, bool oldestFirst);
};
} // namespace XDM
