// cSipTransactionBase: one SIP transaction (RFC 3261 section 17): an INVITE
// or non-INVITE, client or server transaction of the signalling manager.
//
// A transaction is created on a process thread (getNewTransaction), filed
// under its key in the process's transaction table (cSipTimerTxData), run
// through the transaction state table by process_event, and released with
// free() on that same thread. It reports to its parent (a dialog or an
// application) through cSipEvents.
//
// Key: Call-ID ":" branch ":" method in upper case (sipBuildTxKey).
#pragma once

#include "sipCmnTrace.h"
#include "sipConnHdl.h"
#include "sipCmnTxUtils.h"
#include "sipEventHandler.h"
#include "sipLinkedList.h"
#include "sipTimer.h"
#include "sipHashTable.h"
#include "sipKeptText.h"
#include "spiPool.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <pthread.h>
#include <string>
#include <vector>

class cSipMsg;
class cSipMsgTxData;
struct sSipTxAnswerData;
struct sip_msg_struct_t;

// States of a transaction.
enum eSipTxState : int32_t
{
    SIP_TX_INIT = 0,
    SIP_TX_TRYING = 1,
    SIP_TX_CALLING = 2,
    SIP_TX_PROCEEDING = 3,
    SIP_TX_COMPLETED = 4,
    SIP_TX_TERMINATED = 5,
    SIP_TX_CONFIRMED = 6,
};

// Kinds of transaction.
enum eSipTxType : int32_t
{
    SIP_TX_INV_CLIENT = 0,
    SIP_TX_INV_SERVER = 1,
    SIP_TX_NONINV_CLIENT = 2,
    SIP_TX_NONINV_SERVER = 3,
    SIP_TX_UNKNOWN = 4,
};

// Application timer types of the transaction timers.
enum eSipTxTimer : int32_t
{
    SIP_TX_TIMER_A = 0,
    SIP_TX_TIMER_B = 1,
    SIP_TX_TIMER_D = 3,
    SIP_TX_TIMER_E = 4,
    SIP_TX_TIMER_F = 5,
    SIP_TX_TIMER_G = 6,
    SIP_TX_TIMER_H = 7,
    SIP_TX_TIMER_I = 8,
    SIP_TX_TIMER_J = 9,
    SIP_TX_TIMER_K = 10,
    SIP_TX_TIMER_X = 11,
    SIP_TX_TIMER_PBS = 12,
    SIP_TX_TIMER_NS = 13,
    SIP_TX_TIMER_TLS = 14,
};

constexpr int SIP_TX_MAX_VIAS = 15;
constexpr int SIP_TX_MAX_RETRANS = 10;

class cSipTransactionBase : public cListObject<cSipTransactionBase>, public virtual cSipEventHandler
{
public:
    cSipTransactionBase();
    ~cSipTransactionBase() override;
    // Two or more are made for every call: the parser's record pool keeps
    // the blocks.
    SPI_POOLED_RECORD
    cSipTransactionBase(const cSipTransactionBase&) = delete;
    cSipTransactionBase& operator=(const cSipTransactionBase&) = delete;

    // ---- handler slots --------------------------------------------------------
    // Starts the free timer X first when asked, the type is known and timer B
    // is idle; then clears the parent.
    virtual void removeParent(bool startFreeTimer);
    using cSipEventHandler::removeParent;
    int handlerType() override { return 0; }
    void setIndex(int index) override { m_index = index; }
    int getIndex() override { return m_index; }
    void setKey(const char* key) override;
    const char* getKey() override { return m_key.c_str(); }
    // Runs the event through the transaction state table: 0 handled, else a
    // failure. The transaction may be freed inside.
    int process_event(cSipEvent& event) override;

    // ---- creation and release ---------------------------------------------
    static cSipTransactionBase* getNewTransaction(const char* callId, const char* branch, const char* method,
                                                  int groupId);
    static cSipTransactionBase* getNewTransaction(const std::string& key, const char* method);
    void init();
    // Releases the transaction; locked: the caller holds the table lock.
    void free(bool locked);

    // ---- accessors ------------------------------------------------------------
    void getCallId(std::string& out) const;
    const char* getViaHost(int index) const;
    const char* getViaProtocol(int index) const;
    uint16_t getViaPort(int index) const;
    void setRemoteTarget(bool secure, const char* user, const char* host, int port);
    static void updateTxIfData(cSipTransactionBase* tx, cSipMsgTxData* data);
    bool isStaleTransaction() const;

    // ---- transaction-built messages ------------------------------------------
    int saveDataFromRequest(sip_msg_struct_t* request);
    void saveDataFromRequest(cSipMsg* request);
    static bool getCurrHdrName(const char* text, int length, int& position, char* name, int nameLength);
    int buildTryingMsg(cSipMsg* msg, sip_msg_struct_t* request);
    int buildBasicResponse(int status, cSipMsg* msg, unsigned endpointId);
    int sendResponse(int status, cSipMsg* msg, const char* headers, const char* body, unsigned endpointId);
    int build3XXTo6XXAckMsg(cSipMsg* msg, sip_msg_struct_t* response);

    // ---- answering after a restart ------------------------------------------
    // Copies what answering this INVITE server transaction's request takes;
    // false (out cleared) when it is no such transaction or does not fit.
    bool keepAnswerData(sSipTxAnswerData& out) const;
    // An INVITE server transaction in Proceeding rebuilt from kept answer
    // data and filed under its key; null when nothing was kept or it cannot
    // be filed.
    static cSipTransactionBase* restoreInviteServer(const char* callId, const sSipTxAnswerData& in, int groupId);

    // ---- dispatch helpers --------------------------------------------------
    bool hndlSwitchSourceIp_ReSendOnErr();
    void checkConnHdlChange(cSipEvent* event);
    // Starts a transaction timer (stopping it first when it runs) with the
    // transaction as handler and m_msgId as the timer's message id.
    void startTimer(cSipTimer& timer, int durationType, int appType, int ms = 0);
    static void stopTimer(cSipTimer& timer);

    // ---- members ---------------------------------------------------------------
    int64_t m_createTime = 0;
    int32_t m_index = 0;
    int32_t m_threadId = 0;
    // Records a dispatcher handed this transaction to on their way to its
    // owner thread (cSipTimerTxData::transactionThreadByKey), that the owner
    // has not taken yet: while there is one, freeing the transaction moves
    // the owner's unfiled mark (cSipTimerTxData::stillFiledSince).
    std::atomic<uint32_t> m_dispatched{0};
    int32_t m_state = SIP_TX_INIT;
    char m_topViaTransport[24] = {};
    char m_topViaHost[128] = {};
    uint16_t m_topViaPort = 5060;
    // The Vias kept (at most SIP_TX_MAX_VIAS): m_count of them in m_vias.
    int32_t m_count = 0;
    // One Via of the request: its whole line (a response must carry the
    // request's Vias unchanged), its host (at most 127 characters), port and
    // transport. Only the Vias the request has are kept: a transaction lives
    // on for its retransmission time (32 s after a final answer over UDP),
    // and most requests have one or two of the fifteen the list may hold.
    struct sVia
    {
        cSipKeptText<104> m_text;
        cSipKeptText<39> m_host;
        uint16_t m_port = 5060;
        char m_protocol[8] = {};
    };
    // The kept Vias: the first two inside the transaction, any further ones
    // in a heap block.
    class cVias
    {
    public:
        sVia& operator[](std::size_t i) { return i < kInline ? m_inline[i] : m_more[i - kInline]; }
        const sVia& operator[](std::size_t i) const { return i < kInline ? m_inline[i] : m_more[i - kInline]; }
        std::size_t size() const { return m_size; }
        sVia& emplace_back()
        {
            if (m_size < kInline)
            {
                m_inline[m_size] = sVia{};
                return m_inline[m_size++];
            }
            ++m_size;
            return m_more.emplace_back();
        }
        // n empty Vias.
        void assign(std::size_t n)
        {
            clear();
            for (std::size_t i = 0; i < n; ++i)
                emplace_back();
        }
        void clear()
        {
            m_more.clear();
            m_size = 0;
        }

    private:
        static constexpr std::size_t kInline = 2;
        sVia m_inline[kInline];
        std::vector<sVia> m_more;
        std::size_t m_size = 0;
    };
    cVias m_vias;
    char m_branch[129] = {};
    // The request's From and To values as received (a client transaction's
    // To as its final response gave it).
    cSipKeptText<88> m_from;
    cSipKeptText<88> m_to;
    char m_toTag[33] = {};
    char m_timeStamp[65] = {};
    int32_t m_transportType = 3;
    cConnHdl m_connHdl;
    uint32_t m_txId = 0xFFFFFFFFu;
    int32_t m_txType = SIP_TX_UNKNOWN;
    // The key (at most SIP_TX_KEY_MAX characters): a Call-ID, a branch and a
    // method, most often well under the room kept inside the transaction.
    cSipKeptText<112> m_key;
    cSipTimer timerA;
    cSipTimer timerB;
    cSipTimer timerPBS;
    cSipTimer timerNS;
    cSipTimer timerTLS;
    int32_t m_retransCount = 0;
    char m_targetHost[129] = {};
    uint16_t m_targetPort = 0;
    char m_method[16] = {};
    char m_cseq[16] = {};
    int32_t m_msgId = 176;
    cSipMsg* m_sentMsg = nullptr;
    char* m_headers = nullptr;
    char* m_routeData = nullptr;
    // The far end's target (a client transaction's request URI target, a
    // server transaction's top Contact host and port).
    cSipKeptText<96> m_remoteTarget;
    std::string m_authInfo;
    // The VIP mark: a time-out is reported to the VIP log as well.
    bool m_extraReport = false;
    bool m_opLogged = false;
    bool m_queuedCancel = false;
    bool m_isolatedForCancel = false;
    char m_traceIdText[67] = {};
    int32_t m_ocsTimer = 0;
    int32_t m_pbsTimer = 0;
    int32_t m_nonInvTimer = 0;
    std::string m_dn;
    // Every Via of a request with more than the fifteen kept apart.
    std::string m_allVias;
    // Per-call trace of the request: mark and trace id.
    bool m_callTraceFlag = false;
    uint16_t m_callTraceIndex = 0;

    static int32_t m_cur_index;
    static const int sm_tmr_a_vals[SIP_TX_MAX_RETRANS];
    static const int sm_tmr_e_vals[SIP_TX_MAX_RETRANS];
    static const int sm_tmr_g_vals[SIP_TX_MAX_RETRANS];

private:
    // Files the new transaction and gives it its id; false when refused.
    bool file(bool keyForm);
    void dropQueuedEvents();
};

// Transaction id to key of every live filed transaction, under its mutex
// (hashed: ids are filed and taken out at every transaction, found by id).
// A table of transactions finds one by its key's text.
template <>
struct cHashKeyOf<cSipTransactionBase>
{
    static const char* get(const cSipTransactionBase* tx) { return tx->m_key.c_str(); }
};

using tTxIndexMap = std::unordered_map<int, std::string>;
// The transactions the id map is sized for at the first one filed (its
// buckets some 8 MB): it grows only beyond them.
constexpr std::size_t kTxIndexReserved = std::size_t{1} << 20;
extern tTxIndexMap TxIndexMap;
extern pthread_mutex_t TxIndexMapMutex;
void sipTxInitTxMapIndexMutex();
// The key of a transaction id; false when the id is not filed.
bool sipTxKeyOfId(int id, std::string& key);

// Trace facility "SIP_TX" of the transaction layer.
class cSipTxTrace
{
public:
    static int rttTraceId;
    static void rttTxInitRtt();
};
constexpr unsigned SIP_TX_TRC_ERROR = 1;
constexpr unsigned SIP_TX_TRC_INFO = 2;
constexpr unsigned SIP_TX_TRC_ENTRY_EXIT = 4;
constexpr unsigned SIP_TX_TRC_DETAIL = 8;
void sipTxTrace(unsigned flag, bool callTrace, int callTraceId, const char* src, int line, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// True when sipTxTrace writes a line of this flag for a call not traced.
// Inlined at every line: the layer tests it many times a message, nearly
// always for a line that is off.
[[gnu::always_inline]] inline bool sipTxTraceOn(unsigned flag)
{
    return sipCmnFlagOn(cSipTxTrace::rttTraceId, flag);
}
// The format's arguments are evaluated only when the line is written.
#define SIPTX_TRACE(flag, fmt, ...) \
    (sipTxTraceOn((flag)) ? sipTxTrace((flag), false, 0, SIPTX_SRC, __LINE__, fmt, ##__VA_ARGS__) : void())
// A line of a call that may be under call trace: written when callTrace is
// set or the flag is on, tested before the call (the arguments are
// evaluated only then).
#define SIPTX_CALL_TRACE(flag, callTrace, callTraceId, fmt, ...)                                       \
    (((callTrace) || sipTxTraceOn((flag)))                                                             \
         ? sipTxTrace((flag), (callTrace), (callTraceId), SIPTX_SRC, __LINE__, fmt, ##__VA_ARGS__) \
         : void())

// Queue message of a process thread that runs a forced table audit.
constexpr int SIP_TX_AUDIT_QUEUE_MSG = 9201;
