// The context store over one memory-mapped file (see VytCtx.h for the
// contract). The Vyt* calls use one store per process, opened on first use;
// tests and tools may open stores of their own with a smaller geometry.
//
// File area layout (offsets from the area start, all fixed at lay-out):
//   sCtxHeader   geometry, counters, the redo journal
//   buckets      uint32 per bucket: first slot of the chain + 1 (0: empty)
//   slots        sCtxSlot per record slot
//   bitmap       one bit per data block (1: in use)
//   queue        sReplEntry ring of changes for the partner node
//   data         the records' bytes, each record in consecutive blocks
//
// Crash safety: every change of the slot table, the chains, the free list
// and the queue indexes is first written as one journal entry (a full image
// of the changed slot and up to eight word writes), then applied, then the
// journal is marked empty. A record's new data is copied into newly
// allocated blocks before the journal entry is written, so a process that
// dies anywhere leaves either the old or the new record. The recovery (run
// by the next locker after EOWNERDEAD) re-applies a pending journal entry and
// rebuilds the block bitmap from the slots, which frees blocks leaked by a
// half-done put.
#pragma once

#include "VytCtx.h"
#include "VytShmFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyt::ctx
{
struct sCtxGeometry
{
    std::uint32_t m_slots = 65536;        // records
    std::uint32_t m_blockSize = 512;      // bytes per data block
    std::uint32_t m_blocks = 1u << 20;    // data blocks (512 MiB, sparse)
    std::uint32_t m_queue = 16384;        // replication entries
};

struct sCtxSlot
{
    std::uint32_t m_used;
    std::uint32_t m_next;        // chain (used) or free list (free): slot + 1, 0 = end
    std::int32_t m_type;
    std::uint32_t m_nameLen;
    std::uint8_t m_name[VYT_CTX_MAX_NAME];
    std::uint32_t m_dataLen;
    std::uint32_t m_firstBlock;
    std::uint32_t m_blockCount;
    std::int32_t m_flags;        // attribute flags (VYT_CTX_ATTR_TIMER)
    std::int32_t m_lifespan;     // seconds since the epoch, 0: none
    std::int32_t m_timerMs;      // audit timer, 0: none
    std::int64_t m_deadlineNs;   // armed audit timer (CLOCK_MONOTONIC), 0: not armed
    std::uint32_t m_replica;     // 1: last written by the partner; timers wait for a local put
    char m_ownerAlias[VYT_CTX_ALIAS_SIZE];
    char m_pad[3];
    std::int32_t m_attrMask, m_timerKind, m_timerMode, m_reserved7, m_reserved9;
    std::uint64_t m_version;     // see sReplicationItem::m_version
};

struct sReplEntry
{
    std::int32_t m_op;
    std::int32_t m_type;
    std::uint32_t m_nameLen;
    std::uint8_t m_name[VYT_CTX_MAX_NAME];
    std::uint64_t m_version;     // a delete's version (a put's is in its slot)
};

struct sJournalWord
{
    std::uint32_t m_offset;  // from the area start
    std::uint32_t m_size;    // 4 or 8
    std::uint64_t m_value;
};

struct sJournal
{
    std::atomic<std::uint32_t> m_valid;
    std::uint32_t m_hasImage;
    std::uint32_t m_imageSlot;
    std::uint32_t m_wordCount;
    sJournalWord m_words[8];
    sCtxSlot m_image;
};

struct sCtxHeader
{
    sCtxGeometry m_geo;
    std::uint32_t m_bucketCount;
    std::uint32_t m_freeHead;    // slot + 1, 0: none
    std::uint32_t m_highWater;   // slots at or above it were never used
    std::uint32_t m_usedCount;
    std::uint32_t m_epoch;       // creation time, part of generated names
    std::uint32_t m_rover;       // where the next block search starts
    std::uint64_t m_nameCounter;
    std::uint64_t m_replHead;
    std::uint64_t m_replTail;
    std::uint32_t m_replOverflow;
    std::uint32_t m_reservedBlocks;   // data blocks below it have their disk space reserved
    std::uint64_t m_bucketsOff, m_slotsOff, m_bitmapOff, m_queueOff, m_dataOff;
    sJournal m_journal;
    // Confirmation of replicated changes by the partner (see awaitPartner).
    std::atomic<std::uint32_t> m_linkUp;       // pid of the daemon whose link to the partner is up; 0: none
    std::atomic<std::uint32_t> m_ackWord;      // futex: moves on every confirmation and link change
    std::atomic<std::uint64_t> m_replAcked;    // queue position up to which the partner holds the changes
    // A wait hit its limit (when, on the store's clock): puts do not wait
    // and answer "unconfirmed" until the partner confirms again or the link
    // goes down or up.
    std::atomic<std::int64_t> m_ackStalledNs;
    std::atomic<std::uint32_t> m_bell;         // 1: the link was rung and has not drained since
    std::atomic<std::uint32_t> m_refusals;     // moves on every change the partner refused (see refused)
};
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "the header's layout is stored");

// A record as handed out by get.
struct sCtxRecord
{
    std::string m_data;
    VytCtxContextAttr m_attr;
};

class cVytCtxStore
{
public:
    using tClock = std::function<std::int64_t()>;  // nanoseconds

    cVytCtxStore();
    ~cVytCtxStore();
    cVytCtxStore(const cVytCtxStore&) = delete;
    cVytCtxStore& operator=(const cVytCtxStore&) = delete;
    // Opens (creating when needed) the store file. false with errno set.
    bool open(const std::string& path, const sCtxGeometry& geo = sCtxGeometry{});
    bool isOpen() const { return m_file.isOpen(); }
    // True when the last write of the calling thread failed because the
    // file system refused the room of its data (ENOSPC from a reserve), not
    // because the store itself is full; lastRefusedBlocks() is then the
    // data blocks that write needed.
    static bool lastWriteFoundNoRoom();
    static std::uint32_t lastRefusedBlocks();
    // Asks the file system for room past what the store holds, at least
    // blocks data blocks and one step of them, all at once; the room given
    // is the store's. True when given, or when the whole data area already
    // has its room. A write failed for lack of room does not tell whether
    // room came back; this does, and a file system at its edge (a few
    // blocks left, less than a refused write needs) does not pass for one
    // with room.
    bool probeRoom(std::uint32_t blocks);
    // Clock of the audit timers and of the wait for the partner
    // (CLOCK_MONOTONIC unless a test sets one).
    void setClock(tClock monoNow) { m_monoNow = std::move(monoNow); }
    void setNodeId(int nodeId) { m_nodeId = nodeId; }

    // Each returns 0 or an error number (VytCtx.h).
    int create(int type, const VytCtxContextAttr* attr, const void* data, int length, std::string& name);
    int get(int type, const void* name, int nameLength, std::string& data);
    // Copies the record straight out of the store, under its lock: into
    // buffer when it is given (VYT_EOVERFLOW, and the needed length in
    // length, when its length bytes do not hold it), else into a block of
    // malloc that *block receives. length gets the record's length.
    int getInto(int type, const void* name, int nameLength, void* buffer, int& length, void** block);
    int put(int type, const void* name, int nameLength, const VytCtxContextAttr* attr, const void* data,
            int length, bool replicate);
    int remove(int type, const void* name, int nameLength, bool replicate = true);
    int setLifespan(int type, const void* name, int nameLength, std::int32_t lifespan);
    int names(int type, std::vector<VytCtxNameRec>& out, int& used);
    std::uint32_t slotCount() const { return hdr()->m_geo.m_slots; }

    int sweep(std::int64_t monoNowNs, std::int64_t wallNowSec, const tSendFn& send);
    // upTo, when given, gets the queue position drained to.
    int drain(const std::function<void(const sReplicationItem&)>& fn, std::uint64_t* upTo = nullptr);

    // A change put with replication while the pair link is up is confirmed
    // by the partner before the call returns: the call waits until the
    // link says the partner applied the queue up to it, or the link goes
    // down (the daemon says so, or it died), at most kAwaitLimitNs. The
    // wait's outcome is the call's result: 0 confirmed (or no partner to
    // wait for), VYT_CTX_EREFUSED when the partner answered that it could
    // not store this change, VYT_CTX_EUNCONFIRMED when the wait ran out
    // (then later puts do not wait, and answer the same, until the partner
    // confirms again or the link goes down or up).
    // The node daemon's link thread drives it: setLinkUp at link up and
    // down, refused with the queue position of a change the partner could
    // not store (before the confirmation that covers it), confirmed with
    // the queue position the partner acknowledged, linkTurn on each of its
    // turns (it returns when the running episode of unconfirmed puts
    // began, 0: none). A waiting put rings the link awake through a
    // datagram to <run>/kBellName.
    static constexpr const char* kBellName = "ctx.bell";
    static constexpr std::int64_t kAwaitLimitNs = 6'000'000'000;   // above the link's 5 s silence limit
    static constexpr std::int64_t kDaemonLookNs = 100'000'000;
    void setLinkUp(bool up);
    // false only when the store cannot be locked (the mark is not made).
    bool refused(std::uint64_t position);
    void confirmed(std::uint64_t upTo);
    std::int64_t linkTurn();
    std::string bellPath() const;
    int forEach(const std::function<void(const sReplicationItem&)>& fn);
    int apply(const sReplicationItem& item, bool* keptNewer = nullptr);

    // Test access: the file (to take its lock) and a journal entry written
    // but not applied, as a process killed between the two would leave it.
    vyt::shm::cVytShmFile& file() { return m_file; }
    int putJournalOnly(int type, const void* name, int nameLength, const void* data, int length);
    std::uint64_t recoveries() const { return m_file.header()->m_recoveries; }
    std::uint32_t blocksInUse();

    // Normalises a type argument (plain or 0xC0000000 | type); -1 when invalid.
    static int plainType(int type);

private:
    sCtxHeader* hdr() const { return static_cast<sCtxHeader*>(m_file.area()); }
    char* base() const { return static_cast<char*>(m_file.area()); }
    std::uint32_t* buckets() const;
    sCtxSlot* slots() const;
    std::uint64_t* bitmap() const;
    sReplEntry* queue() const;
    char* data(std::uint32_t block) const;

    std::uint32_t bucketOf(int type, const void* name, std::uint32_t nameLen) const;
    // Slot index of a record, or -1; prev gets the chain predecessor (-1: bucket head).
    std::int64_t find(int type, const void* name, std::uint32_t nameLen, std::int64_t& prev) const;
    // The same without the predecessor, trying first the slot this process
    // found or wrote last (a message loads its call's record and puts it
    // back): the slot is checked to hold the record, else the chain is walked.
    std::int64_t locate(int type, const void* name, std::uint32_t nameLen);
    bool holds(std::uint32_t slot, int type, const void* name, std::uint32_t nameLen) const;
    bool allocBlocks(std::uint32_t count, std::uint32_t& first);
    // A run of count blocks this process freed lately and that is still
    // free in the bitmap; false when there is none.
    bool takeFreedRun(std::uint32_t count, std::uint32_t& first);
    bool runFree(std::uint32_t first, std::uint32_t count) const;
    // Reserves the disk space of the data blocks up to first + count (the
    // data area is sparse and is reserved as it is first used); false when
    // the file system is full.
    bool reserveBlocks(std::uint32_t first, std::uint32_t count);
    void setBlocks(std::uint32_t first, std::uint32_t count, bool used);
    void rebuildBitmap();
    void recover();

    // Journal helpers.
    void jBegin();
    void jImage(std::uint32_t slot, const sCtxSlot& image);
    void jWord32(const void* field, std::uint32_t value) { jWord(field, 4, value); }
    void jWord64(const void* field, std::uint64_t value) { jWord(field, 8, value); }
    // Records that the size-byte word at field becomes value.
    void jWord(const void* field, std::uint32_t size, std::uint64_t value);
    void jCommit();
    void jApply();
    // Adds a queue entry to the current journal entry.
    void jQueue(int op, int type, const void* name, std::uint32_t nameLen, std::uint64_t version = 0);
    // A version for a write or delete now: the wall clock in ns, at least
    // one above the version it replaces (a clock set back).
    static std::uint64_t nextVersion(std::uint64_t replaced);

    int writeLocked(int type, const void* name, std::uint32_t nameLen, const VytCtxContextAttr* attr,
                    const void* data, std::uint32_t length, bool replicate, bool replica, bool commit);
    int removeLocked(int type, const void* name, std::uint32_t nameLen, bool replicate);
    // Checks the type and name, takes the lock and finds the record; then
    // returns onSlot(slot index) with the lock held. VYT_EINVAL, VYT_EBUSY or
    // VYT_ENOENT when a step fails. Used by get and setLifespan (defined with them).
    template <class tOnSlot>
    int withRecord(int typeArg, const void* name, int nameLength, tOnSlot&& onSlot);
    static void attrToSlot(const VytCtxContextAttr& attr, sCtxSlot& slot);
    static void slotToAttr(const sCtxSlot& slot, VytCtxContextAttr& attr);
    std::int64_t armDeadline(const sCtxSlot& slot) const;
    // The wait of a change at queue position (its entry is position - 1)
    // of the record type/name; refusals is m_refusals as it was under the
    // lock of the write. Returns 0 or the error of the change (see setLinkUp).
    int awaitPartner(std::uint64_t position, std::uint32_t refusals, int type, const void* name,
                     std::uint32_t nameLen);
    // What the partner said of the change of entry position - 1 (under the
    // lock): 0 nothing against it, VYT_CTX_EREFUSED refused, or
    // VYT_CTX_EUNCONFIRMED when a later change took the entry over.
    int refusedLocked(std::uint64_t position, int type, const void* name, std::uint32_t nameLen) const;
    void ringBell();

    vyt::shm::cVytShmFile m_file;
    // Runs of data blocks this process freed lately, newest last: a put
    // frees the record's previous run, and the next put of a record of the
    // same size takes such a run back instead of searching the bitmap. Only
    // hints, used under the file's lock: another process may have taken a
    // run since, so each is checked free in the bitmap before it is used.
    struct sFreedRun
    {
        std::uint32_t m_first;
        std::uint32_t m_count;
    };
    static constexpr int kFreedRuns = 16;
    sFreedRun m_freedRuns[kFreedRuns] = {};
    int m_freedRunCount = 0;
    std::int64_t m_lastSlot = -1;   // see locate; a hint only, used under the lock
    tClock m_monoNow;
    int m_bellFd = -1;
    std::uint64_t m_applyVersion = 0;   // version of the replica being written (under the lock)
    int m_nodeId = 1;
};

// The process's store (opened on first use); null with errno when it cannot
// be opened.
cVytCtxStore* processStore();
} // namespace vyt::ctx
