// The call-context tables of the process group and the Call-ID generator.
// This holds the look-ups that the SIP utilities use; the shared-memory store
// completes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cSipCallAppl;
class cSipNNIAppl;
class cSipQsigAppl;
class cSipEventHandler;
class cSipCpuGroup;
class cSipLineApp;
class cSubscription;
class cSipCCScan;
class cSipKeysetLineCall;
class cSipToggleApp;
class cSipLConfApp;
class cSipSubscribeNotifyAppl;
class cSipSessionTimer;
class cSipDialogProxy;
class cSipHotDeskingApp;
class cSipContext;
class cSipDialogBase;
class cUagateEndPointInfo;

class cSipShmData
{
public:
    // Result of every operation of the store's tables.
    enum eReturnCode : int32_t
    {
        SUCCESS = 0,
        DUPLICATE = 1,       // an entry with that key exists
        TABLE_FULL = 2,      // the hash table holds as many entries as its size
        NO_RESOURCE = 3,     // the pool had nothing to give, or the element is not in use
        NO_ENTRY = 4,        // no entry with that key or index; also no free table entry
        OUT_OF_RANGE = 5,    // key null or empty, or index outside the range
        INTERNAL_ERROR = 6,  // allocation, lock or pointer failure
    };
    // "SUCCESS" .. "INTERNAL_ERROR"; "UNKNOWN" for any other value.
    static const char* rcStr(int rc);
    // Maps a refused hash-table insert (-1 .. -4) to its result, traced
    // (forced on with the call's trace id for a detailed operation).
    static int handleHashInsertError(int insertResult, const char* key, bool detailed = false,
                                     uint32_t traceId = 0);

    // Contexts per table: the first (lower) table belongs to instance group
    // 1, the second (upper) one to group 2. An index travels as 32 bits
    // everywhere (the pool reference, the context id's first word, the
    // partner's copy, the transport's reference, the rfrid in decimal): the
    // bound is what a node is sized for (two contexts a call, so 131,072
    // calls up in one instance), not a field width.
    static constexpr int32_t CONTEXTS_PER_TABLE = 262144;

    // The in-use context with that Call-ID in this group's table (the first
    // for group 1, the second otherwise), then, with searchOther, in the
    // other table; null for an empty Call-ID or when not found.
    static cSipContext* findContextByCallId(const std::string& callId, int& rc, bool searchOther);
    // The in-use context at that index of the first or second table; null
    // (traced) for an index out of range (OUT_OF_RANGE), a context not in
    // use (NO_RESOURCE) or one in use whose block cannot be had in this
    // process (NO_ENTRY).
    static cSipContext* findContextByIndexAndRange(int32_t index, bool firstRange, int& rc);
    // The in-use context whose id (its index, then the tag that tells it
    // from earlier calls at that index) is the 16 bytes given, in the first
    // or second table; null when that slot is free or holds another call.
    static cSipContext* findContextById(const unsigned char (&contextName)[16], bool firstRange);
    static bool isContextInUse(int32_t index, bool firstRange);
    // A context's identity taken before work that may end its call (the
    // handling of one message), and whether that call still holds it
    // afterwards: true when finding the Call-ID again in this group's table
    // gives the same context for the same call (the element in use, under
    // the id it had, its index and the tag of its call, and under the same
    // Call-ID). With the store attached this reads the element's in-use word
    // and id where they are, without the table's cross-process lock: a
    // context that is freed leaves the in-use state, and one taken again
    // for another call gets another tag, so a stale context is never taken
    // for a live one (not even a new call's under the same Call-ID at the
    // same place, which the look-up alone cannot tell from the old one).
    struct sContextMark
    {
        const cSipContext* ctx = nullptr;
        unsigned char id[16] = {};
        bool upper = false;  // the element's range
    };
    static sContextMark markContext(const cSipContext* ctx);
    static bool stillHeld(const sContextMark& mark, const char* callId);
    // Whether finding the Call-ID in this group's table would give ctx (a
    // context some earlier step of the message found, or null): the element
    // in use in this group's range under that Call-ID. With the store
    // attached it is read where it is, without the table's cross-process
    // lock (the element stays mapped when its call ends); otherwise the
    // Call-ID is looked up.
    static bool isEnteredUnder(const cSipContext* ctx, const std::string& callId);

    // Enters a context into a table at its index (the context's index is
    // set) and under its Call-ID; false when the index is out of range or
    // taken. Removing frees the slot. (Process-local tables: they serve
    // while no context store is attached.)
    static bool insertContext(cSipContext* ctx, int32_t index, bool firstRange);
    static void removeContext(cSipContext* ctx);

    // ---- The context store in shared memory -----------------------------
    // Two ranges of contexts (lower: instance keys 11 and 12; upper: every
    // other key), each a pool of contextsPerRange elements with its Call-ID
    // table beside it (block 21 of the pool's type), shared by every
    // process of the node; any process may map them at any address. Once
    // attached, the look-ups above use the store.
    //
    // Attaches the ranges, creating what is missing. owner: this instance
    // owns the segments (the uagate instance starting on them): the contexts
    // in use get this process's vtables back; a reader of a running
    // instance's store passes false and never calls a virtual function of a
    // pooled context in place. readOnly: a reader (the dump mode) maps the
    // segments read-only and only looks up. False (traced) when a range
    // cannot be had.
    static bool attachContextStore(int32_t contextsPerRange, bool owner, bool readOnly = false);
    static bool contextStoreAttached();
    static int32_t contextsPerRange();

    // A new context under the Call-ID (at most 128 characters kept) in the
    // own range; null with rc OUT_OF_RANGE (empty Call-ID), INTERNAL_ERROR
    // (none free) or the refused insert's result (the element is freed).
    // The context carries threadId (the process thread that serves the call)
    // before it can be found: a repeat of the call's first message that the
    // dispatcher routes by it meanwhile goes to that same thread.
    static cSipContext* getNewContext(const char* callId, int& rc, bool detailed, int32_t callTraceId,
                                      int64_t threadId = 0);
    // The context of exactly that index (as the partner holds it): null with
    // OUT_OF_RANGE, NO_RESOURCE (in use, or not to be had) or the insert's result.
    static cSipContext* getContextByIndex(const char* callId, int32_t index, int& rc);
    // Gives the context of the index a new Call-ID.
    static int setCallIdbyIndex(const char* callId, int32_t index);
    static cSipContext* findContextByCallIdInOtherTbl(const char* callId, int& rc);
    // The same in the own range; quiet leaves the not-in-use case untraced.
    static cSipContext* findContextByIndex(int32_t index, int& rc, bool quiet);
    static int freeContextByCallId(const char* callId, bool detailed, int32_t callTraceId);
    static int freeContextByIndex(int32_t index, bool detailed, int32_t callTraceId);
    // Refills a context range's table from its pool, leaving out skipIndex
    // (reported to the operator log).
    static void rebuildHashTableFromFreeList(int32_t type, int32_t skipIndex);
    // Asks the store's audit to run early: a context could not be had.
    static void requestAuditDueToResourceExhaustion();
    // Entries of a range's Call-ID table (0 without a store).
    static uint32_t contextTableCount(bool lower);
    // The own range's index of a context address of this process; -1 when
    // it is not one.
    static int contextIndexOf(const cSipContext* ctx);
    // Where a context address of this process sits in the own range: the
    // range's first element and its context (null when that element is not
    // reachable here) and the element that holds ctx.
    static void contextPlaces(const cSipContext* ctx, const void*& firstElement, const cSipContext*& firstContext,
                              const void*& element);
    // Clears the process-memory references of every context of the own
    // range that this process can reach (after taking and giving back one
    // element, so that the first block exists): the number cleared.
    static int clearContextHeapPtrs();
    // Frees the contexts of the own range taken from the pool but never
    // entered under their Call-ID: a process of an earlier run ended between
    // the two steps, and nothing can find them. Called at start, before any
    // thread takes contexts. The number freed.
    static int freeContextsNeverEntered();
    // Links the call, trunk and QSIG applications of segments of an earlier
    // run again: each context gets the address of the application that
    // names it, each dialog of an application whose parent was an address
    // of that run names its application again. Beside a running sibling
    // only this instance's applications are linked. The number of contexts
    // linked.
    static int relinkContextApplications();
    // Frees every context in use of a range (list words -1, index set) and
    // empties its table: the number of indexes visited.
    static int releaseContextRange(bool lower);

    // ---- Objects by key (pools of pSipDynShmData) -----------------------
    // The pattern of every kind: allocate gives a free element (the key is
    // only checked); the owner constructs the object in it, gives it its key
    // and enters it; a failed enter returns the element to its pool (the
    // owner must not use it afterwards). A duplicate key or a full table is
    // met with one rebuild of the table before the enter fails. Without a
    // store every operation fails with NO_RESOURCE.

    // Dialogs ("Dialog"). getNewDialog: rc OUT_OF_RANGE for an empty key,
    // INTERNAL_ERROR when none is free; the second key is not used.
    // insertDialogList stores the pool index in the dialog (setIndex).
    // changeDialogKey: removes the current key, sets the new one and enters
    // it: the insert's result (a failure frees the dialog); OUT_OF_RANGE for
    // an empty new key, INTERNAL_ERROR for a null dialog or one without key.
    static cSipDialogBase* getNewDialog(const char* key, const char* secondKey, int& rc);
    static void insertDialogList(cSipDialogBase* dialog, int& rc);
    static int changeDialogKey(cSipDialogBase* dialog, const char* newKey);
    static cSipDialogBase* findDialogByKey(const char* key, int& rc);
    // Whether finding the key would give dialog (one some earlier step of
    // the message found, or null): an element of the pool in use under that
    // key, read where it is, without the table's cross-process lock (the
    // element stays mapped when its dialog ends). Only the pool's own
    // element addresses are read through.
    static bool isDialogEnteredUnder(const cSipDialogBase* dialog, const char* key);
    // NO_ENTRY at or beyond the pool's capacity or when not in use.
    static cSipDialogBase* findDialogByIndex(int32_t index, int& rc);
    static int freeDialogByKey(const char* key);
    // Frees the dialog's element: under its key when the table files this
    // element there, else by its pool index (a process that ended between
    // taking the element and filing it, or between unfiling and freeing it,
    // left one in use under no key). OUT_OF_RANGE for a dialog outside the
    // pool.
    static int freeDialog(cSipDialogBase* dialog);

    // Basic call applications ("CallApp").
    static cSipCallAppl* getSipCallApplByKey(const char* key, int& rc);
    static void insertSipCallApplList(cSipCallAppl* appl, int& rc);
    static cSipCallAppl* findSipCallApplByKey(const char* key, int& rc);
    static cSipCallAppl* findSipCallApplByIndex(int32_t index, int& rc);
    static int freeSipCallApplByKey(const char* key);
    // Frees the application's own element (see freeDialog): a newer
    // application entered under the same key stays.
    static int freeSipCallAppl(cSipCallAppl* appl);

    // Trunk applications ("NNIAppl"), the same way.
    static cSipNNIAppl* getSipNNIApplByKey(const char* key, int& rc);
    static void insertSipNNIApplList(cSipNNIAppl* appl, int& rc);
    static cSipNNIAppl* findSipNNIApplByKey(const char* key, int& rc);
    static cSipNNIAppl* findSipNNIApplByIndex(int32_t index, int& rc);
    static int freeSipNNIApplByKey(const char* key);
    static int freeSipNNIAppl(cSipNNIAppl* appl);

    // QSIG applications ("QsigApp"), found by key and, for a network call
    // pickup, by their second key in the network call-pickup table.
    // insertSipQsigApplList enters the second key too when one is given; a
    // failure there takes the key out again and frees the application.
    // freeSipQsigApplByKey frees the application named by the last delete
    // that found one; NO_ENTRY when either key was not found.
    static cSipQsigAppl* getSipQsigApplByKey(const char* key, int& rc);
    static void insertSipQsigApplList(cSipQsigAppl* appl, int& rc, const char* nwCpuKey);
    static cSipQsigAppl* findSipQsigApplByKey(const char* key, int& rc);
    static cSipQsigAppl* findSipNwCpuByKey(const char* key, int& rc);
    static cSipQsigAppl* findSipQsigApplByIndex(int32_t index, int& rc);
    static int freeSipQsigApplByKey(const char* key, const char* nwCpuKey);
    // Frees the application's own element (see freeSipCallAppl), and its
    // second key's entry only when that entry names it.
    static int freeSipQsigAppl(cSipQsigAppl* appl);

    // Call-pickup groups ("CPU Grp").
    static cSipCpuGroup* getNewCpuGroup(const char* key, int& rc);
    static void insertCpuGroupList(cSipCpuGroup* group, int& rc);
    static cSipCpuGroup* findCpuGroupByKey(const char* key, int& rc);
    static cSipCpuGroup* findCpuGroupByIndex(int32_t index, int& rc);
    static int freeCpuGroupByKey(const char* key);

    // Line appearances ("LineApp"); no operation frees one (their owner
    // decides how they go back).
    static cSipLineApp* getNewLineApp(const char* key, int& rc);
    static void insertLineAppList(cSipLineApp* app, int& rc);
    static cSipLineApp* findLineAppByKey(const char* key, int& rc);
    static cSipLineApp* findLineAppByIndex(int32_t index, int& rc);

    // Keyset line calls ("Keyset"), keyed by their call's Call-ID.
    // setKeysetCallIdbyKey re-keys one: NO_ENTRY for an unknown old key; a
    // failed insert leaves the call allocated without an entry.
    static cSipKeysetLineCall* getNewKeysetLine(int& rc);
    static void insertKeysetLineCallList(cSipKeysetLineCall* call, int& rc);
    static int setKeysetCallIdbyKey(const char* oldKey, const char* newCallId);
    static cSipKeysetLineCall* findKeysetLineCallByKey(const char* key, int& rc);
    static cSipKeysetLineCall* findKeysetLineCallByIndex(int32_t index, int& rc);
    static int freeKeysetLineCallByKey(const char* key);
    // Frees the call's own element: a newer call entered under the same key
    // stays.
    static int freeKeysetLineCall(cSipKeysetLineCall* call);

    // Toggle applications ("Toggle"), keyed by the subscriber index in
    // decimal.
    static cSipToggleApp* getNewToggleApp(const char* key, int& rc);
    static void insertToggleAppList(cSipToggleApp* app, int& rc);
    static cSipToggleApp* findToggleAppByKey(int32_t key, int& rc);
    static cSipToggleApp* findToggleAppByIndex(int32_t index, int& rc);
    static int freeToggleAppByKey(const char* key);

    // Large-conference applications ("LConf").
    static cSipLConfApp* getNewLConfApp(const char* key, int& rc);
    static void insertLConfAppList(cSipLConfApp* app, int& rc);
    static cSipLConfApp* findLConfAppByKey(const char* key, int& rc);
    static cSipLConfApp* findLConfAppByIndex(int32_t index, int& rc);
    static int freeLConfAppByKey(const char* key);

    // Subscribe-notify applications ("SubscribeNotify"); the second find
    // builds the key from the kind and id (kind 3, id 17: "317"; id 0:
    // "3").
    static cSipSubscribeNotifyAppl* getNewSubscribeNotifyAppl(const char* key, int& rc);
    static void insertSubscribeNotifyApplList(cSipSubscribeNotifyAppl* app, int& rc);
    static cSipSubscribeNotifyAppl* findSubscribeNotifyApplByKey(const char* key, int& rc);
    static cSipSubscribeNotifyAppl* findSubscribeNotifyApplByKey(int32_t type, int& rc, int32_t id);
    static cSipSubscribeNotifyAppl* findSubscribeNotifyApplByIndex(int32_t index, int& rc);
    static int freeSubscribeNotifyApplByKey(const char* key);

    // Call-completion scans ("CCScan"): getNewCCScan builds the object and
    // enters it under the key given (1 to 31 characters) or one it makes
    // itself (null key). Keys of 32 characters or more: OUT_OF_RANGE.
    static cSipCCScan* getNewCCScan(int& rc, const char* key);
    static cSipCCScan* findCCScanByKey(int& rc, const char* key);
    static cSipCCScan* findCCScanByIndex(int32_t index, int& rc);
    static int freeCCScanByKey(const char* key);

    // Subscriptions ("Subs"): a pool without table, freed by index.
    static cSubscription* getNewSubscription(int& rc);
    static int freeSubscriptionByIndex(int32_t index);

    // Session timers ("SesTime"): a pool without table. The object's
    // index must lie below the configured count (OUT_OF_RANGE), NO_ENTRY
    // when it is not in use.
    static cSipSessionTimer* getNewSessionTimerFromFreeList();
    static cSipSessionTimer* findSipSessionTimerByIndex(int32_t index, int& rc);
    static int freeSipSessionTimer(cSipSessionTimer* timer);

    // Dialog proxies ("DlgProxy"): a pool without table, taken by
    // cSipDialogProxy itself. Index and object as for session timers.
    static cSipDialogProxy* findSipDialogProxyByIndex(int32_t index, int& rc);
    static int freeSipDialogProxy(cSipDialogProxy* proxy);

    // The type mutexes that keep a look-up and a use together across
    // processes: false when taken, true when taking failed (the caller
    // unlocks only after false).
    static bool lockCpuGroup();
    static void unlockCpuGroup();
    static bool lockToggleApp();
    static void unlockToggleApp();
    static bool lockSubscribeNotifyAppl();
    static void unlockSubscribeNotifyAppl();
    // The line table's mutex: a thread that already holds it is refused
    // (true) and goes on under its own outer hold; only a caller whose
    // attempt returned false unlocks.
    static bool lockLineApp();
    static void unlockLineApp();
    // Whether this thread holds the line table's mutex.
    static bool holdsLineApp();
    static bool lockLConfApp();
    static void unlockLConfApp();

    // Hot-desking applications ("HotDesk"): records of one array of the
    // store handed out from its free list (first in line), entered by key,
    // found and freed (to the back of the free list); a record whose insert
    // fails goes back to the front. All four hold the hot-desking list
    // mutex. lockHotDeskingApp: 0 taken, 1 failed.
    static cSipHotDeskingApp* getNewHotDeskingApp(const char* key, int& rc);
    static void insertHotDeskingAppList(cSipHotDeskingApp* app, int& rc);
    static cSipHotDeskingApp* findHotDeskingAppByKey(const char* key, int& rc);
    static int freeHotDeskingAppByKey(const char* key);
    static int lockHotDeskingApp();
    static void unlockHotDeskingApp();
    // Free records of the hot-desking list.
    static int hotDeskingFreeCount();

    // Endpoint ("EndPtIn") and host ("EndPtHst") accounting records: keys
    // hashed without regard to case, compared exactly, at most 126
    // characters kept. create: OUT_OF_RANGE for an empty key, NO_RESOURCE
    // when none is free, else the refused insert's result; delete: NO_ENTRY
    // for a key not in the table (nothing freed).
    static cUagateEndPointInfo* createEndPoint(const char* key, int& rc);
    static cUagateEndPointInfo* createHost(const char* key, int& rc);
    static cUagateEndPointInfo* findEndPoint(const char* key, int& rc);
    static cUagateEndPointInfo* findHost(const char* key, int& rc);
    static int deleteEndPoint(const char* key);
    static int deleteHost(const char* key);
    // The record mutexes ("epInfoMutex", "epHostMutex"): 0 taken or
    // released, else failed (unlockEpInfo: the unlock's own negative code).
    static int lockEpInfo();
    static int unlockEpInfo();
    static int lockEpHost();
    static int unlockEpHost();
    // This instance took its group over from the partner: the session rows
    // of the endpoint records that name a call of this instance's context
    // range it does not hold (a call the partner had in set-up, never
    // copied here) are dropped, and a record they leave without any session
    // goes (not copied to the partner). Rows of calls held, and records
    // without such rows, are kept. The number of records that went.
    static int releaseUnheldEndPointSessions();

    // Attaches the node's mutexes once per process (a second call only
    // traces); the tables' own locks are attached with their pools.
    static void initMutexAndFreeCtxList();
    // The node's audit-state mutex: 0 taken or released, else failed.
    static int lockAuditState();
    static int unlockAuditState();
    // Hung-object checks of the audit pass: the own range's contexts of one
    // side (UA type 1 or 2; type 0 belongs to both) and the endpoint
    // records, each hung object counted and its release posted.
    static int shmCtxStateAudit(uint32_t now, int& count, int32_t uaType);
    static int shmEndPointAudit(uint32_t now, int& count);
    // The call-application and NNI audits: an application of the own group
    // (by its dialog, when it has one) whose last event is older than the
    // stable-state limit is unlinked from its context and posted for release
    // on the first process thread, unless it asked for no long-call audit.
    static int shmCallApplAudit(uint32_t now, int& count);
    static int shmNNIApplAudit(uint32_t now, int& count);
    // The dialog audit: INVITE and OPTIONS dialogs of the own group whose
    // state is older than the stable-state limit go to their thread for
    // release, unless their call application asked for no long-call audit.
    static int shmDlgStateAudit(uint32_t now, int& count);
    // The QSIG and keyset audits judge their calls as the call-application
    // audit does (a keyset call only once its line appearance is found);
    // the large-conference audit (only when switched on) releases an old
    // application whose subscription list has neither end left.
    static int shmQsigApplAudit(uint32_t now, int& count);
    static int shmKeysetApplAudit(uint32_t now, int& count);
    static int shmLConfApplAudit(uint32_t now, int& count);
    // The subscription audit: an expired subscription whose dialog is of
    // the own group and whose dialog's owner expires subscriptions (line
    // appearance, pickup group, call-completion scan, toggle, conference,
    // subscribe-notify) is posted to its dialog's thread.
    static int shmSubscriptionAudit(int& count);
    // Reports a hung application (trace and operator log) and posts its
    // release (kinds 5, 6, 7, 8, 10) to the first process thread. handler:
    // the application's handler part (cSipEventHandler), which the release
    // takes back by a checked cast to the kind's class.
    static void freeHungApplication(int32_t kind, void* handler, int32_t slot, const char* callId,
                                    const char* text);
    // Posts a graceful release of every call of the own range (the cluster
    // control's clear-all order): the server side first, then the client
    // side, a context of neither side in both walks.
    static void sipReleaseCallsForZooKeeper();
    static void sipCallReleaseForZK(int& count, int32_t uaType);

    // Builds the process's pools (pSipDynShmData) for the configured counts
    // with contextsPerRange contexts per range, empties the whole store when
    // initialise is set, clears the owner's process-memory references and
    // installs the call store: false (traced) when a pool cannot be had.
    // readOnly: a reader's view (the dump mode), mapped read-only, nothing
    // emptied, reset or installed.
    static bool attachStore(int32_t instanceKey, int32_t contextsPerRange, bool owner, bool initialise,
                            bool readOnly = false);
    // Makes the session accounting keep its records in the store (and the
    // partner's record messages reach them).
    static void installCallStore();
    // Empties every pool and table of the store (the instance that
    // initialises the segments, before its threads start).
    static void init();
};

// A walker's hold on the context at an index of this instance's range (the
// audit, the partner sync, the release of every call): get() is null unless
// the slot holds a whole context (constructed and entered, not yet
// withdrawn by its free). While held, the context is not freed and taken
// again under the walker; its owner's thread still changes its fields.
class cSipContextPin
{
public:
    explicit cSipContextPin(int32_t index);
    ~cSipContextPin();
    cSipContextPin(const cSipContextPin&) = delete;
    cSipContextPin& operator=(const cSipContextPin&) = delete;

    cSipContext* get() const { return m_ctx; }

private:
    cSipContext* m_ctx = nullptr;
    void* m_element = nullptr;
};

// Whether the sibling instance of the segment runs while this process
// attaches as the segment's owner (set before the store is attached). Its
// elements then keep the vtable pointers its process gave them: the owner
// restores in place only the elements it can tell are its own.
void sipShmSetSiblingRuns(bool runs);
bool sipShmSiblingRuns();

// Registers the partner decoders of the store's records that are not calls
// (pickup groups, scans, toggle, subscribe-notify and conference
// applications, line appearances with their keyset line calls).
void sipRegisterRecordSync();

// Allocate, without a result code.
cSipDialogBase* getDialogFromFreePool(const char* key);
cSipDialogBase* findDialogByKey(const char* key);
cSipCpuGroup* getCpuGroupFromFreePool(const char* key);
cSipLineApp* getLineAppFromFreePool(const char* key);
cSipKeysetLineCall* getKeysetLineCallFromFreePool();
cSipToggleApp* getToggleFromFreePool(const char* key);
cSipLConfApp* getLConfFromFreePool(const char* key);
cSipSubscribeNotifyAppl* getSubscribeNotifyFromFreePool(const char* key);
cSubscription* getSubscriptionFromFreePool();
cSipHotDeskingApp* getHotDeskingFromFreePool(const char* key);
// Look-ups that ignore their int pointer.
cSipCpuGroup* findCpuGroupByKey(const char* key, int* unused);
cSipLineApp* findLineAppByKey(const char* key, int* unused);
// Clears the subscription's dialog index and frees it by its pool index.
void addSubscriptionToFreePool(cSubscription* subscription);

// Call-IDs of new outgoing dialogs: "YMK", the instance key, "-", node 1
// and node 2 addresses in hex, "-", the group digit, "-" and 12 random
// letters and digits from the cryptographic source. Safe on every thread.
class cCallIdGenerator
{
public:
    // Writes a new Call-ID into buffer (size bytes, NUL-terminated; 128 is
    // always enough) and returns its length.
    int generateCallId(char* buffer, std::size_t size);
};

extern cCallIdGenerator g_callid_generator;

// ---- Sizing of the node's shared-memory store -------------------------------

// The configured values that size the store; the defaults apply to keys that
// are absent.
struct sSipShmSettings
{
    int32_t calls = 80000;                // "Quv/Sip/sip_max_calls"
    int32_t contextStrPoolSize = 1200;    // "Quv/Sip/ContextStrPoolSize"
    int32_t dialogStrPoolSize = 1200;     // "Quv/Sip/DialogStrPoolSize"
    int32_t qsigMaxCalls = 200000;        // "Quv/Sip/sipqsig_max_calls"
    int32_t maxCpu = 1000;                // "Quv/Sip/sip_max_CPU"
    int32_t maxCpuMembers = 10000;        // "Quv/Sip/sip_max_CPU_members"
    int32_t maxToggle = 5000;             // "Quv/Sip/sip_max_toggle_subscriptions"
    int32_t maxKeysetDN = 20000;          // "Quv/Sip/sip_max_KeysetDN"
    int32_t maxDynamicSubs = 1000;        // "Quv/Sip/sip_max_dynamic_subscriptions"
    int32_t keysetAppPerDN = 10;          // "Quv/Sip/sip_max_KeysetAppPerDN"
    int32_t interSwitchCallbacks = 1000;  // "Quv/Sip/InterSwitchCallbacks"
    int32_t maxHosts = 10;                // "Quv/Sip/max_hosts"
    int32_t lcSipUnity = 10000;           // "Quv/Main/LCSIPUnity"
    int32_t maxDeviceContacts = 30;       // "Quv/Xdm/MaxDeviceContacts"
    int32_t maxSubscribeNotify = 300;     // "Quv/Sip/sip_max_subscribenotify_subscriptions"
    // Sized by the SIP common settings, reported beside the store's counts.
    int32_t authInfoTableSize = 20000;    // "Quv/Sip/sipAuthInfoTableSize"
    int32_t maxTransactions = 30000;      // "Quv/Sip/sip_max_transactions"
};

// Reads the keys above inside one configuration read; absent keys keep
// their defaults.
sSipShmSettings sipReadShmSettings();

// The table counts of the store.
struct sSipShmConfig
{
    int32_t contexts;              // "Context"
    int32_t contextsPerRange;
    int32_t endPointInfo;          // "EndPtIn"
    int32_t callAppl;              // "CallApp"
    int32_t contextStrPoolSize;
    int32_t dialogStrPoolSize;
    int32_t qsigAppl;              // "QsigApp"
    int32_t nniAppl;               // "NNIAppl"
    int32_t cpuGroups;             // "CPU Grp"
    int32_t cpuMembers;            // "CPUmemb"
    int32_t toggleAppl;            // "Toggle"
    int32_t hotDesking;            // "HotDesk"
    int32_t lineAppl;              // "LineApp"
    int32_t keysetLineCalls;       // "Keyset"
    int32_t subscriptions;         // "Subs"
    int32_t dialogs;               // "Dialog"
    int32_t sessionTimers;         // "SesTime"
    int32_t ccScans;               // "CCScan"
    int32_t endPointHosts;         // "EndPtHst"
    int32_t lConfAppl;             // "LConf"
    int32_t nwCpuEntries;          // "nwCPU"
    int32_t dialogProxies;
    int32_t subscribeNotifyAppl;   // "SubscribeNotify"
};

// Bytes of one element of each object kind the size report lists. The store
// keeps each kind in a pool of its own (there is no single segment holding
// them all): each size is the element size of that kind's pool; the
// hot-desking records, the authentication table and the transaction table
// are reported with their record sizes.
struct sSipShmElementSizes
{
    int32_t context;          // "Context": an element of a context range
    int32_t endPointInfo;     // "EndPtIn"
    int32_t callAppl;         // "CallApp"
    int32_t nniAppl;          // "NNIAppl"
    int32_t qsigAppl;         // "QsigApp"
    int32_t cpuGroup;         // "CPU Grp"
    int32_t lineAppl;         // "LineApp"
    int32_t dialog;           // "Dialog"
    int32_t subscription;     // "Subs"
    int32_t ccScan;           // "CCScan"
    int32_t keysetLineCall;   // "Keyset"
    int32_t toggleAppl;       // "Toggle"
    int32_t subscribeNotify;  // "SubscribeNotify"
    int32_t lConfAppl;        // "LConf"
    int32_t sessionTimer;     // "SesTime"
    int32_t endPointHost;     // "EndPtHst"
    int32_t hotDesking;       // "HotDesk"
    int32_t authInfo;         // "Auth"
    int32_t transaction;      // "TxBase"
};

// The element sizes of this build.
sSipShmElementSizes sipShmElementSizes();
// Bytes of one element of a context range (the context and its list words).
int sipShmContextElementSize();

// Why this process could not set the store up: the first refusal noted
// (which part, what size was asked, the limit it met), empty when none. The
// start-up writes it to the trace and to its own output whatever the trace
// flags say.
std::string sipShmSetupFailure();
void sipShmNoteSetupFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The system's shared-memory limits as a text ("shmmax ... bytes, shmall
// ... pages, shmmni ... segments"), for the notes of a segment refused.
std::string sipShmSystemLimits();

// The size computation of the store: the counts from the settings, the
// sizes of its 17 hash tables and the bytes of the node's segment.
class cSipBaseShmData
{
public:
    static constexpr int NUM_HASH_TABLES = 17;

    // recordBytes: one hot-desking record; fixedBytes: the segment's own
    // object at its start.
    cSipBaseShmData(const sSipShmSettings& settings, uint64_t recordBytes, uint64_t fixedBytes)
        : m_settings(settings), m_recordBytes(recordBytes), m_fixedBytes(fixedBytes)
    {
    }

    // Fills the counts (each at most INT32_MAX) and writes the size report: 0.
    int setupShmTableParams(sSipShmConfig& config);
    // Stores every hash table's size and returns the estimated bytes.
    uint64_t mem_calc(int32_t unused);
    // The segment size: the estimate plus 3 %: 0.
    int setupShmTableParams(uint64_t& size);

    const sSipShmConfig& config() const { return m_config; }
    // Requested count and size of each hash table, in the order of the segment.
    uint32_t tableSize(int table) const { return m_tableSize[table]; }

private:
    sSipShmSettings m_settings;
    uint64_t m_recordBytes;
    uint64_t m_fixedBytes;
    sSipShmConfig m_config{};
    uint32_t m_tableSize[NUM_HASH_TABLES] = {};
};
