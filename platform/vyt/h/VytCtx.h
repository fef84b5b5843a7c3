// Context store: typed, named records shared by every process of a node.
//
// A record is named by 1..64 bytes (the call engine uses 16) and an int32
// context type; it holds up to VYT_CTX_MAX_DATA bytes. The records live in a
// memory-mapped file of the node (<run dir>/vytctx.store), so the call engine,
// its mate process and the maintenance tool see one store. Every access takes
// the file's process-shared robust mutex: a get never sees half of a put, and
// a process killed inside the store does not wedge the node (the next process
// to lock repairs the interrupted update from a one-entry redo journal).
//
// Results: 0 (VytSuccess) or 1 (VytFailure) with ___VytErrno set.
//
// Error numbers:
//   VYT_ENOENT (2)     no such record (get, delete, lifespan); callers treat it
//                      as "already gone"
//   VYT_EBUSY (16)     the store cannot be opened or locked right now; the
//                      record may well exist (callers must not treat this as
//                      "gone")
//   VYT_EINVAL (22)    bad argument: null pointer, name length outside 1..64,
//                      negative or oversized length, unknown type form
//   VYT_EOVERFLOW (75) get into a caller buffer that is too small (the needed
//                      length is returned in *length)
//   VYT_CTX_ENOSPC     no free record slot or no room for the data
//   VYT_CTX_EREFUSED   a replicated put, create or delete is done on this
//                      node, but the partner node answered that it could not
//                      apply it (its store full or not lockable): the partner
//                      holds no copy (or, for a delete, still holds the
//                      record). The record (or the delete) goes to the
//                      partner again when the link next comes up, a record
//                      also with its next put.
//   VYT_CTX_EUNCONFIRMED  a replicated put, create or delete is done on this
//                      node, but the partner's confirmation did not come
//                      within the wait (6 s), or such a wait ran out before
//                      and the partner has not confirmed anything since: the
//                      change is queued for the partner, which may not hold
//                      it yet. Said once per episode in the operator log.
//                      With either of these two, a create hands out the name.
//
// Context types: both the plain type (55) and the type word
// 0xC0000000 | type (0xC0000037) name the same records; every call accepts
// either form.
//
// Generated names (VytCtxCreateContext): 16 bytes, byte 0 = 0xFF, byte 1 =
// the node id (1 or 2), bytes 2..5 the store's creation time in seconds,
// bytes 8..15 a counter of the store. They never equal the null leg id
// (FF FF FF FF and twelve zero bytes) and never collide between the two nodes
// of a pair.
//
// Replication: a put "with replication" (VytCtxPutContextWithAttr), a create
// and a delete queue a replication entry that the node daemon sends to the
// partner node; VytCtxPutContextNoReplication keeps the change local.
//
// Context timer: see VytCtxContextAttr below. On expiry the owner alias gets
// message VYT_MSG_CTX_TM_NOTIFY_TIMER (0x60022) with a VytCtxTimerMsg body.
// The node daemon checks the timers once a second. A record written by the
// partner node keeps its timer settings, but its timer runs only once a
// process of this node puts the record (so the two nodes never both audit it).
//
// Capacity: 65536 records and 512 MiB of record data per node (the file is
// sparse: only what records use takes room).
#pragma once

#include "VytTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr int VYT_CTX_MAX_NAME = 64;
constexpr int VYT_CTX_ALIAS_SIZE = 65;          // 64 characters and a NUL
constexpr int VYT_CTX_MAX_DATA = 1024 * 1024;   // largest record
constexpr int VYT_CTX_BATCH_MAX = 16;           // names per VytCtxNamesData call
constexpr int VYT_CTX_GENERATED_NAME_LEN = 16;
constexpr std::uint32_t VYT_CTX_TYPE_WORD = 0xC0000000u;
constexpr int VYT_CTX_ENOSPC = 28;
constexpr int VYT_CTX_EUNCONFIRMED = 110;
constexpr int VYT_CTX_EREFUSED = 121;

constexpr int VYT_MSG_CTX_TM_NOTIFY_TIMER = 0x60022;

// Attribute record, nine fields in this order.
//   m_lifespan   absolute end of the record's life, seconds since the epoch
//                (0: none). When it passes, the owner alias gets the context
//                timer message; a record without an owner alias is deleted.
//   m_attrMask   which attributes the caller fills (the call engine passes
//                6/4/2, the maintenance tool 2 or 6); kept, not interpreted.
//   m_flags      bit VYT_CTX_ATTR_TIMER (0x4): the record carries a context
//                timer (m_timerMs and/or m_lifespan and the owner alias below
//                apply). Without the bit, a put with attributes disarms the
//                timer. The engine passes 4 or 7 with a timer, 0 or 3
//                without; the tool passes 84 with a lifespan.
//   m_timerKind, m_timerMode   kept, not interpreted.
//   m_ownerAlias the alias that receives the context timer message.
//   m_reserved7  kept, not interpreted.
//   m_timerMs    audit timer in milliseconds (0: none). It is re-armed by
//                every put of the record (with or without attributes), so it
//                fires after m_timerMs of inactivity.
//   m_reserved9  kept, not interpreted.
struct VytCtxContextAttr
{
    std::int32_t m_lifespan;
    std::int32_t m_attrMask;
    std::int32_t m_flags;
    std::int32_t m_timerKind;
    std::int32_t m_timerMode;
    char m_ownerAlias[VYT_CTX_ALIAS_SIZE];
    std::int32_t m_reserved7;
    std::int32_t m_timerMs;
    std::int32_t m_reserved9;
};
constexpr std::int32_t VYT_CTX_ATTR_TIMER = 0x4;

// One entry of the name array of VytCtxNamesData (68 bytes).
struct VytCtxNameRec
{
    char m_name[VYT_CTX_MAX_NAME];  // the first m_nameLength bytes count
    std::int32_t m_nameLength;
};
static_assert(sizeof(VytCtxNameRec) == 68);

// Context timer id carried in the timer message (72 bytes).
struct VytCtxTmTimerId
{
    std::uint8_t m_timerType;               // 0: the record's audit timer / lifespan
    std::uint8_t m_name[VYT_CTX_MAX_NAME];  // bytes 1..64
    std::uint8_t m_pad[3];
    std::int32_t m_nameLength;              // byte 68
};
static_assert(sizeof(VytCtxTmTimerId) == 72);

// Body of message 0x60022: the plain context type, then the timer id at 4.
struct VytCtxTimerMsg
{
    std::int32_t m_contextType;
    VytCtxTmTimerId m_timerId;
};
static_assert(sizeof(VytCtxTimerMsg) == 76);

extern "C" {

// Access set-up. The five words and the exclusion text are accepted and not
// interpreted (every context type is stored and replicated alike).
int VytCtxInitAccessMethod(int a1, int a2, int a3, int a4, int a5, const char* excludeTypes);
// Opens the node's store for this process (also done on first use).
int VytCtxInit();
// Ends this process's use of the store. The mapping itself stays until the
// process ends, since other threads may still be inside a store call.
int VytCtxExit();

// Creates a record under a name the store chooses. *name receives a malloc'd
// 16-byte name (the caller frees it), *nameLength 16. attr may be null.
// The create is replicated; when only the partner's copy failed
// (VYT_CTX_EREFUSED, VYT_CTX_EUNCONFIRMED) the record exists and *name is
// set all the same.
int VytCtxCreateContext(char** name, int* nameLength, int type, const VytCtxContextAttr* attr,
                        int length, const void* data);

// Copies a record out. When *data is null the store allocates the copy with
// malloc (the caller frees it) and sets *length; otherwise *data is a caller
// buffer of *length bytes (VYT_EOVERFLOW and the needed length in *length
// when too small).
int VytCtxGetContext(const void* name, int nameLength, int type, int* length, void** data);

// Writes a record (creating it when missing) and queues it for the partner
// node. attr (may be null) replaces the record's attributes; the audit timer
// is re-armed.
int VytCtxPutContextWithAttr(const void* name, int nameLength, int type, const VytCtxContextAttr* attr,
                             int length, const void* data);
// Writes a record (creating it when missing) on this node only; attributes
// stay, the audit timer is re-armed.
int VytCtxPutContextNoReplication(const void* name, int nameLength, int type, int length,
                                  const void* data);
// Deletes a record (replicated); VYT_ENOENT when it does not exist.
int VytCtxDeleteContext(const void* name, int nameLength, int type);
// Sets the record's lifespan (absolute seconds since the epoch; 0 clears).
int VytCtxSetAttrContextLifespan(const void* name, int nameLength, int type, std::int32_t lifespan);

// Name listing. Setup takes a snapshot of the names of one type:
//   *handle     malloc'd listing (the caller frees it); null when total is 0
//   *descCount  record slots of the store
//   *descUsed   records of all types in the store
//   *total      names in this listing (non-zero: some exist)
// The two words after the type are accepted and not interpreted.
int VytCtxNamesSetup(int type, int a2, int a3, void** handle, int* descCount, int* descUsed, int* total);
// The same; the selector (3: every record of the type) is accepted, every
// selector lists every record of the type.
int VytCtxNamesSetupExt(int type, int selector, void** handle, int* descCount, int* descUsed, int* total);
// Next batch from position start (0 first): at most min(batch, 16) names.
// *done becomes 1 with the last batch; *next is the next start position;
// *count the names in *names. *names is one malloc'd array per listing,
// the same pointer for every batch: free it once, after the last batch.
int VytCtxNamesData(void* handle, int start, int batch, int* done, int* next, int* count,
                    VytCtxNameRec** names);

} // extern "C"

// ---------------------------------------------------------------------------
// Node daemon side: the context timer sweep and the replication queue.
namespace vyt::ctx
{
// Sends one message to an alias; returns 0 when sent, else an error number.
using tSendFn = std::function<int(const char* alias, int type, const void* body, int length)>;

// Runs every due audit timer and lifespan of the store: sends the context
// timer message to the owner alias, deletes records whose lifespan ended
// without an owner. A failed send is retried 60 s later. monoNowNs is
// CLOCK_MONOTONIC in nanoseconds, wallNowSec seconds since the epoch.
// Returns the number of messages sent.
int sweepTimers(std::int64_t monoNowNs, std::int64_t wallNowSec, const tSendFn& send);

// A change the partner node must apply.
struct sReplicationItem
{
    enum eOp : int { Put = 1, Delete = 2 };
    eOp m_op;
    int m_type;                       // plain type
    std::string m_name;               // raw name bytes
    std::string m_data;               // Put: the record's data as it is now
    std::int32_t m_lifespan;
    std::int32_t m_timerMs;
    std::string m_ownerAlias;
    // Put: the record's version, the wall-clock time of its write in ns
    // since the epoch (at least one above the version it replaced). Kept
    // with the record, so it outlives restarts; the newer write wins when
    // the partner's copy meets this node's.
    // Delete: the version of the delete, stamped the same way (above the
    // version of the record it deleted): a delete wins over older writes
    // only, and a write newer than it wins over the delete.
    std::uint64_t m_version = 0;
    // Of a change drained from the queue: the queue position it brings the
    // partner to (its writer waits for it); 0 for a record of forEachRecord.
    std::uint64_t m_position = 0;
};

// Hands every queued change to fn in order and empties the queue; the changes
// leave it only after fn has taken them all, so a drainer killed midway finds
// them again at its next drain. Returns the
// number handed over, or -1 when the queue overflowed since the last drain
// (changes were lost: the daemon must send the partner every record again,
// with forEachRecord).
// upTo, when given, gets the queue position drained to (for confirmReplication).
int drainReplication(const std::function<void(const sReplicationItem&)>& fn, std::uint64_t* upTo = nullptr);
// The node daemon's pair link: a change put with replication while the link
// is up returns only once the partner confirmed it (or the link went down),
// with VYT_CTX_EREFUSED when the partner could not apply it, or
// VYT_CTX_EUNCONFIRMED when the wait ran out (see the error numbers).
// replicationLinkUp at every link up and down; refuseReplication with the
// queue position (sReplicationItem::m_position) of a change the partner
// could not apply, before the confirmation that covers it;
// confirmReplication with the queue position the partner holds everything
// up to; replicationTurn on every turn of the link thread: it returns when
// the running episode of unconfirmed puts began (the store's monotonic
// clock, ns), 0 when there is none; replicationBellPath is the datagram
// socket that waiting puts ring to wake the link thread. No-ops without a
// store.
void replicationLinkUp(bool up);
bool refuseReplication(std::uint64_t position);   // false: the store could not be locked
void confirmReplication(std::uint64_t upTo);
std::int64_t replicationTurn();
std::string replicationBellPath();
// Calls fn for every record of the store (as a Put item).
int forEachRecord(const std::function<void(const sReplicationItem&)>& fn);
// Applies a change received from the partner without queueing it again. A
// put older than the record this node holds is not applied, nor a delete
// older than it (keptNewer, when given, says so); 0 then too.
int applyReplica(const sReplicationItem& item, bool* keptNewer = nullptr);

// A run directory without room: when a create or put of this process fails
// because the file system of the run directory has no room for the record
// (or the store cannot be opened for that reason), the process raises alarm
// 217/14 (object "run directory", its logical name, the run directory) once;
// when a later write succeeds and the file system gives room again (room
// for the largest write refused meanwhile, at least 64 KiB, not a crumb
// that the next write would miss), it clears it (217/16) once. The
// observer (one per process, null: none) is called at each of the two,
// before the alarm, with full true at the first; the operator log's library
// sets one that writes the operator-log line.
using tRoomObserver = void (*)(bool full, const char* runDir);
void setRoomObserver(tRoomObserver observer);
} // namespace vyt::ctx
