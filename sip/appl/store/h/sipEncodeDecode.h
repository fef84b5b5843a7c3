// Synchronisation messages between a uagate instance and its partner: a
// 12-byte header (what the message carries, what to do with it, a count),
// then tag-length-value items written by the objects' own encoders.
//
// handleSyncMsg dispatches a received message by its data type: polls,
// poll acknowledgements and bundles (each message of it in turn) are the
// link's own, a bulk-sync request is answered
// once start-up has completed, and every other type goes to the decoder its
// subsystem registered (setSyncHandler; call contexts have theirs from the
// start, DecodeContextAll); a type without one is traced and dropped. Decoders get the items and their length and check every length
// against the bytes left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

class cSipContext;

enum eDataType : int32_t
{
    eDataPoll = 0,
    eDataPollAck = 1,
    eDataSyncRequest = 2,
    eDataSyncRequestAck = 3,
    eDataSyncComplete = 4,
    eDataSyncCompleteAck = 5,
    eDataContext = 7,
    eDataLineApp = 8,
    eDataCpuGroup = 10,
    eDataE911Appl = 11,
    eDataEndPoint = 12,
    eDataCallAppl = 13,
    eDataQsigAppl = 14,
    eDataCCScan = 15,
    eDataToggleApp = 16,
    eDataLConfApp = 17,
    eDataEndPointHost = 18,
    eDataSplitNodeInfo = 19,
    eDataNNIAppl = 20,
    // A check sent behind the copy of a call answered (the count the
    // context's index, then the Call-ID), and the partner's answer to it
    // once it has read the copy before it: the answered call's 200 waits for
    // that answer (sipAnswerAfterPartnerCopy.h).
    eDataCallCopyCheck = 21,
    eDataCallCopyHeld = 22,
    eDataSubscribeNotifyAppl = 23,
    // Several messages queued together, read all or none (sipSyncBundle.h):
    // the link's own, like the polls, with no decoder of its own.
    eDataBundle = 24,
};
// Data types with a decoder slot (the bundle has none).
constexpr int32_t SIP_SYNC_NUM_DATA_TYPES = 24;

enum eSyncOp : int32_t
{
    eOpSendContextData = 0,
    eOpSendLineAppData = 1,
    // 2 and 3 both carry one keyset line call's data (this build sends 2).
    eOpSendKeysetLineCallData = 2,
    eOpKeysetLineCallData = 3,
    eOpSendDialogData = 4,
    eOpSendCpuGroupData = 5,
    // 6 and 7 send one subscription's data (a missing one is made), 8
    // deletes a subscription, 16 sends a subscription's NOTIFY counter.
    eOpSendSubscriptionData = 6,
    eOpCCScanSubscriptionData = 7,
    eOpDeleteSubscription = 8,
    eOpSendCCScanAppData = 10,
    eOpClearCCScanSubscription = 11,
    eOpContextSync = 12,
    // 15 sends the NOTIFY counters of a line appearance's subscriptions
    // after its own record (operation 1); 16 one subscription's.
    eOpSendLineNotifyState = 15,
    eOpSendNotifyIndex = 16,
    eOpSendSipCallApplData = 13,
    eOpSendSipQsigApplData = 14,
    eOpDeleteEndPoint = 18,
    eOpSendEpInfoData = 19,
    eOpSendToggleApp = 22,
    eOpSendLConfAppData = 25,
    eOpSendEpHost = 34,
    eOpSendNNIAppData = 35,
    eOpSendSubscribeNotifyppl = 37,
    eOpBulkSyncComplete = 38,
    eOpNone = 39,
};

struct cSyncHeader
{
    int32_t meDataType;
    int32_t meOperation;
    int32_t miCount;
    eSyncOp operation() const { return static_cast<eSyncOp>(meOperation); }
};
static_assert(sizeof(cSyncHeader) == 12, "the sync header is 12 bytes on the wire");

class sipEncodeDecode
{
public:
    // An item's head: tag, then the length of the value that follows.
    struct Header
    {
        int16_t meTag;
        int16_t miLen;
    };
    static_assert(sizeof(Header) == 4);

    // Appends one item (a null value reserves its bytes unwritten): 0, or 1
    // when fewer than length + 4 bytes remain or the length is negative
    // (nothing written, counters unchanged).
    static int encodeObj(char*& cursor, int& remaining, const void* value, int16_t length, int16_t tag, int& used);
    // Appends a text item of at most n characters and a terminating zero
    // (the zero is part of the value): 0, or 1 when fewer than n + 5 bytes
    // remain. A null text writes nothing.
    static int encodeStr(char*& cursor, int& remaining, const char* text, int n, int16_t tag, int& used);
    // Copies an item's text into dest (destSize bytes), always terminated
    // and never beyond either end.
    static void decodeStr(char* dest, const char* value, int itemLen, int destSize);

    // A received message (len bytes), on the link's server thread.
    static void handleSyncMsg(const char* bytes, int len);
    // Keeps received messages and the bulk walks apart: handleSyncMsg holds
    // it while a decoder applies a message, and each walk while it reads
    // and encodes one object, so that a walk never reads an object that a
    // decoder is writing or freeing. Taken before any lock of a table.
    static std::mutex& storeSyncLock();

    // A decoder of one data type: the header and the items after it.
    using tSyncHandler = void (*)(const cSyncHeader& header, const char* items, int len);
    // Registers (or with null removes) the decoder of a data type; types 0
    // and 1 belong to the link and cannot be taken.
    static bool setSyncHandler(int32_t dataType, tSyncHandler handler);
    // Whether start-up has completed (bulk-sync requests are served only then).
    static void setInitComplete(bool complete);

    // Hands a complete message to the link's send thread; ownership of the
    // malloc'd bytes passes in every case: 0. At normal priority, while the
    // thread handles one message (cSipSyncBundleScope), it waits for the
    // others of that handling and goes with them.
    static int addToSyncQueue(char* bytes, int len, bool highPriority);
    // The buffer of a message for the partner, as addToSyncQueue takes it
    // over (malloc'd): null when no memory is left. A test puts an
    // allocator of its own in malloc's place (null: malloc again) to drive
    // the senders' no-memory paths.
    using tSyncBufferAlloc = void* (*)(std::size_t size);
    static char* allocSyncBuffer(int size);
    static void setSyncBufferAlloc(tSyncBufferAlloc alloc);
    // Queues a poll / a poll acknowledgement at high priority.
    static void pollOtherNode();
    static void handlePoll();
    // A header-only message of the type, operation and count (malloc'd).
    static char* makeHeaderOnly(int32_t dataType, int32_t operation, int32_t count);

    // ---- Call contexts to the partner ----------------------------------
    // Bytes of a context message (header and items).
    static constexpr int CONTEXT_MSG_SIZE = 25000;
    // The context's items (false on success, true when the room ran out).
    static bool EncodeContextAll(const cSipContext* ctx, char*& cursor, int& len);
    // Encodes the context and queues it for the partner: 0, or -1 for a
    // null context or a failed encoding.
    static int SendContextToBackupNode(const cSipContext* ctx);
    // Applies a received context message: into ctx when given, else into
    // the context of the same index and Call-ID of the own range (allocated
    // there when missing; one of another Call-ID there is freed first). A
    // context that the other instance of this node holds is left alone.
    static void DecodeContextAll(cSipContext*& ctx, const char* cursor, int len);

    // ---- Split-node data (upgrade messaging) ----------------------------
    // Bytes of a split-node message (header and items).
    static constexpr int SPLIT_NODE_MSG_SIZE = 32776;
    // The context's split-node items (false on success).
    static bool EncodeContextForSplitNode(const cSipContext* ctx, char*& cursor, int& len);
    // Builds the split-node message of a context (header alone without one)
    // and sends it to the upgrade messaging process of this node ("smucom1"
    // or "smucom2"), asking for an acknowledgement when requestAck is set:
    // 0 sent, -1 no own node id or the queue is full, -2 the destination is
    // unavailable or another send error.
    static int SendSplitNodeInfoToSMUCOM(const cSipContext* ctx, bool requestAck);
    // Applies received split-node items: into ctx when given, else into the
    // context of their Call-ID (a new one when there is none), which is then
    // marked as carried over by a split-node upgrade.
    static void DecodeContextForSplitNode(cSipContext*& ctx, const char* cursor, int len);
    // A received upgrade inter-node message (the body of SMU_INTERNODE_MSG):
    // its data goes to handleSyncMsg; true when it asked for an
    // acknowledgement (the caller then ends the synchronisation). False for
    // a body that does not read.
    static bool handleInterNodeMsg(const void* body, int size, bool& ackRequested);

    // ---- Endpoint and host session counters ----------------------------
    // Item tag of a counter change's key.
    static constexpr int16_t eTagIncDecSessionCounter = 10030;
    // Queues the change of one counter (0-3) of the key's record for the
    // partner (data type 12): 0. A counter outside 0-3 is traced and the
    // message keeps the operation eOpNone.
    static int updateSessionCounterOnOtherNode(const char* key, int32_t counter, int32_t operation);
    // Appends the key item (the caller guarantees the room).
    static void EncodeIncDecSessionCounter(int16_t tag, char*& cursor, int& used, const char* key);
    // Reads the key item of `remaining` bytes into key (128 bytes): empty
    // unless the item fills them exactly and holds at most 127 characters.
    static void DecodeIncDecSessionCounter(const Header& header, const char* cursor, int remaining, char* key);
    // Applies a received counter change: the endpoint record of the key,
    // else its host record (created when missing; deleted again once both
    // its counts are 0).
    static void handleEpInfoRequest(const cSyncHeader& header, const char* items, int len);
    // Registers the decoders of endpoint and host records (data types 12
    // and 18) with handleSyncMsg.
    static void registerEndpointSync();

    // ---- Bulk synchronisation ------------------------------------------
    // A process that starts on a fresh store pulls every live object from
    // its partner, one phase (object type) after the other; the partner
    // walks its pools on a thread of its own and reports each phase
    // complete. Requests and completions are sent again once a period
    // (verifySyncState) up to 5 times; a phase may take 180 s. The state of
    // the exchange is guarded by one lock.
    enum eSyncState : int32_t
    {
        eSyncStateUnknown = 0,
        eSyncStateNoSync = 1,
        eSyncStateSyncing = 3,
        eSyncStateNormal = 4,
    };
    struct sBulkSyncHooks
    {
        std::function<bool()> needsSync;        // own process state 2 or 3: the store was initialised
        std::function<void()> ownStatusNormal;  // the own process status becomes normal
        std::function<void()> clearTransientCalls;  // the exchange's end on the standby (keys 12, 22)
    };
    static void setBulkSyncHooks(const sBulkSyncHooks& hooks);
    // The walk of one phase: queues one message per object, returns the number sent.
    using tBulkWalk = int (*)();
    static void setBulkSyncWalk(int32_t operation, tBulkWalk walk);
    static int32_t syncState();
    static int32_t syncSubState();
    // An object passes the stale test when the stale-object time
    // ("Quv/Sip/AuditMaxBulkSyncObjectTime" of the audit's settings, read at
    // each test) is 0, its state time is 0 or less, or it is not older than
    // that time on the program clock. A time of -1 blocks the exchange.
    static bool allowBulkSync(int64_t stateTime);

    static void requestBulkSync();
    static void requestSync(int32_t operation, bool newExchange);
    static void handleSyncRequest(const cSyncHeader& header);
    static void handleSyncRequestAck();
    static void handleSyncComplete(const cSyncHeader& header);
    static void handleSyncCompleteAck();
    static void verifySyncState();
    static void linkDown();
    // Phases this side walked for the partner but did not report complete
    // because the link dropped or refused a message during the walk (the
    // partner's retransmitted request walks them again).
    static uint64_t bulkPhasesAbandoned();
    // A message for the partner was refused or the link is missing.
    static void noteSyncMessageLost();
    static void setSyncDoneStatus();
    // A connection to the partner could not be made: a state still unknown
    // becomes no-sync, so that start-up need not wait for the partner.
    static void connectFailed();
    // No partner to synchronise with (none configured, a simplex node, no
    // connection in the first period of the link, a server that cannot
    // listen): no-sync unless an exchange runs, own status normal.
    static void noPartner();
    // The call contexts of the own range in a state the partner must hold.
    static int SyncContextToBackupNode();
    // The walks of the basic call and the trunk applications: those whose
    // call belongs to this instance, sent unless stale (the call's state
    // time; an application without long-call audit is always sent).
    static int bulkSyncSipCallAppl();
    static int syncNNIApps();
    // The QSIG walk, by the same rule (the call is the context the
    // application names).
    static int bulkSyncSipQsigAppl();
    // The walks of the records that are not calls: every one in use that
    // passes the stale test (its state time; a scan's creation time; an
    // endpoint or host record's time) is sent. Line appearances are all
    // sent; each withholds its stale keyset line calls itself.
    static int syncCpuGroups();
    static int syncCCScan();
    static int syncLineApps();
    static int syncEpInfos();
    static int syncToggleApps();
    static int syncSubscribeNotifyAppl();
    static int syncEpHosts();
    static int syncLConfApps();
    // A withheld stale object: counted, and reported to the operator log for
    // the first 10 and then every 50th of the walk.
    static void opLogBulkSyncReport(int& counter, const char* text);
    // The walk's summary report when count is at least 1.
    static void opLogBulkSyncObjectReport(int count, const char* summary);
    // Pacing: every n-th object sent the walk pauses 200 ms.
    static void bulkSyncSleepCount(int& counter, int n);
};
