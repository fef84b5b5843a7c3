// cUagateEndPointInfo: the per-endpoint and per-host session-accounting
// record, kept on both nodes of the pair.
//
// An endpoint record (subscriber of this switch, keyed by its user) holds up
// to six session rows; a host record ("host:port" of a foreign endpoint)
// holds four counters, originating and terminating for each node. Records
// are plain data: they live in the store's pools and tables, reached through
// cSipCallStore, which also gives the two record mutexes and the partner link.
//
// The mutexes are not recursive: nothing here sends a record or a counter
// while it holds one.
#pragma once

#include "sipEncodeDecode.h"

#include <cstdint>
#include <string>

class cSipContext;

enum SipEpInfoSessionType : int32_t
{
    SIP_EP_SESSION_FREE = 0,
    SIP_EP_SESSION_VOICE_LOW = 1,
    SIP_EP_SESSION_VOICE_HIGH = 2,
    SIP_EP_SESSION_VOICE = 3,  // count queries only
    SIP_EP_SESSION_IM_LOW = 4,
    SIP_EP_SESSION_IM_HIGH = 5,
    SIP_EP_SESSION_IM = 6,   // count queries only
    SIP_EP_SESSION_ANY = 7,  // count queries only
};

// The four host counters and the two operations on them.
enum eSessionCounter : int32_t
{
    eOrigNode1 = 0,
    eOrigNode2 = 1,
    eTermNode1 = 2,
    eTermNode2 = 3,
};
enum eCounterOperation : int32_t
{
    eCounterIncrement = 0,
    eCounterDecrement = 1,
};

// Operations and kinds of a record's partner message: those of every sync
// message.
using eEpSyncOp = eSyncOp;
using eEpDataType = eDataType;
constexpr eSyncOp eOpEpNone = eOpNone;

constexpr int SIP_EP_SESSIONS = 6;
// Shortest time between two reports of one endpoint's full session table.
constexpr int32_t kEpFullReportSeconds = 10;
constexpr int SIP_EP_KEY_SIZE = 128;

struct sSipSessionRow
{
    int32_t type;
    int32_t ctxIndex;
    int32_t callIdCheckSum;
};

struct cSipSessionTable
{
    sSipSessionRow session[SIP_EP_SESSIONS];

    void initRow(int i) { session[i] = {SIP_EP_SESSION_FREE, -1, 0}; }
    void init()
    {
        for (int i = 0; i < SIP_EP_SESSIONS; ++i)
            initRow(i);
    }
};

class cUagateEndPointInfo
{
public:
    // Starting values of a record the store creates.
    void create(const char* key, int64_t threadIdx, int32_t now);

    int addSession(const cSipContext* ctx, SipEpInfoSessionType type);
    int removeSession(const cSipContext* ctx, SipEpInfoSessionType type);
    int updateSession(const cSipContext* ctx, SipEpInfoSessionType type);
    // Frees rows whose call no longer exists; the caller holds the
    // endpoint mutex.
    void verifySessionTable(bool force);
    int getSessionCount(SipEpInfoSessionType type) const;
    static SipEpInfoSessionType getVoiceSessionCtxRange();
    static SipEpInfoSessionType getIMSessionCtxRange();
    bool isOneCallARecordedCall();
    cSipContext* getFirstVoiceSessionContext();
    void setSessionTimerSupported(bool on);

    void incrementOrigSessionCount();
    void decrementOrigSessionCount();
    void incrementTermSessionCount();
    void decrementTermSessionCount();
    int getOrigSessionCount() const { return m_origSessionCount_node1 + m_origSessionCount_node2; }
    int getTermSessionCount() const { return m_termSessionCount_node1 + m_termSessionCount_node2; }
    // A counter change received from the partner.
    void incDecSyncedCounter(eSessionCounter counter, eCounterOperation op);
    // Deletes the record, on the partner too when asked: 0 done, 1 failed.
    int removeEpInfo(bool syncToPartner);

    // Host records, by "host:port".
    static void incrementHostOrigSessionCount(const std::string& host);
    static void incrementHostTermSessionCount(const std::string& host);
    static void decrementHostOrigSessionCount(const std::string& host);
    static void decrementHostTermSessionCount(const std::string& host);
    static int getHostOrigSessionCount(const std::string& host);
    static int getHostTermSessionCount(const std::string& host);

    // Partner copy of the record. setUpEndpointSync queues the record with
    // m_syncOperation: 0 queued or partner unreachable, 1 failed. The
    // encoder takes the endpoint mutex itself. EPbulkSync is the bulk
    // sync's step for one record: setUpEndpointSync and its traces, with the
    // same result.
    int setUpEndpointSync();
    int EPbulkSync();
    int encodeEndpoint(char*& cursor, int& len);
    // Applies a received record (kind 12 or 18; del: delete it): 0 done,
    // 1 refused (traced, nothing changed).
    static int decodeEndpoint(const char*& cursor, int& len, eEpDataType type, bool del);

    bool m_busyLineFlag;
    bool m_acarSubsFlag;
    bool m_sessionTimerSupported;
    // The full table was reported and no row was freed since (this node
    // only; never sent to the partner).
    bool m_fullReported;
    int32_t m_syncOperation;
    int64_t m_threadIdx;
    int32_t m_origSessionCount_node1;
    int32_t m_origSessionCount_node2;
    int32_t m_termSessionCount_node1;
    int32_t m_termSessionCount_node2;
    int32_t m_epInfo_time;
    char m_epKey[SIP_EP_KEY_SIZE];
    cSipSessionTable m_sessionTable;
    // When the full table was last reported (store clock, s; 0 never).
    int32_t m_fullReportTime;

private:
    void changeOwnCounter(bool orig, bool increment);
    void reportFull(const cSipContext* ctx);
};

// The store's side of the call data: endpoint and host tables, their
// mutexes, contexts by index and the partner link. The store installs its
// own; until then a process-local one serves (one node, no partner).
class cSipCallStore
{
public:
    virtual ~cSipCallStore() = default;
    virtual cUagateEndPointInfo* findEndPoint(const char* key) = 0;
    virtual cUagateEndPointInfo* createEndPoint(const char* key) = 0;
    virtual int deleteEndPoint(const char* key) = 0;  // 0 done
    virtual cUagateEndPointInfo* findHost(const char* key) = 0;
    virtual cUagateEndPointInfo* createHost(const char* key) = 0;
    virtual int deleteHost(const char* key) = 0;  // 0 done
    // 0 locked / unlocked, else the error.
    virtual int lockEpInfo() = 0;
    virtual int unlockEpInfo() = 0;
    virtual int lockEpHost() = 0;
    virtual int unlockEpHost() = 0;
    // The in-use context at an index of the lower or upper range, or null.
    virtual cSipContext* findContext(int32_t index, bool lowerRange) = 0;
    // Partner link: whether it can send; queue a message (the link takes
    // the malloc'ed buffer over); a counter change.
    virtual bool isAbleToSend() = 0;
    virtual void addToSyncQueue(char* msg, int len) = 0;
    virtual void updateSessionCounterOnOtherNode(const char* key, eSessionCounter counter, eCounterOperation op) = 0;
    // Encodes the whole context and queues it for the partner: 0 queued,
    // -1 not (the partner keeps its copy).
    virtual int sendContextToPartner(const cSipContext& ctx) = 0;
    // A shared-memory audit pass is running.
    virtual bool auditRunning() = 0;
    // Seconds of the process clock.
    virtual int32_t now() = 0;
    virtual int64_t threadIndex() = 0;
};

cSipCallStore& sipCallStore();

// One of the two record mutexes for a scope; a failed lock is a failure of
// the caller's operation (traced), never ignored.
class cSipEpMutexLock
{
public:
    enum eWhich
    {
        EP_INFO,
        EP_HOST,
    };
    explicit cSipEpMutexLock(eWhich which);
    ~cSipEpMutexLock();
    cSipEpMutexLock(const cSipEpMutexLock&) = delete;
    cSipEpMutexLock& operator=(const cSipEpMutexLock&) = delete;
    bool locked() const { return m_locked; }

private:
    eWhich m_which;
    bool m_locked;
};
// Installs the store (null: back to the process-local one).
void sipSetCallStore(cSipCallStore* store);
// A fresh process-local store (tests and programs without a store).
cSipCallStore* sipNewLocalCallStore();
