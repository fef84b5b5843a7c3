// Threads of the SIP signalling manager: the parse queue and the process
// queues, the thread registry that the thread monitor watches, the parse
// thread, the process threads and the monitor itself, and the rule that
// binds every message of a call to one process thread.
//
// Ownership of queued records: a sip_msg_struct_t handed to a queue belongs
// to the receiving thread once SendMsg/ForwardMsg returned 0; the receiver
// frees block and record with sipFreeMsgBlockAndStruct.
#pragma once

#include "sipCmnVytComSepList.h"
#include "sipMsgIds.h"
#include "sipThreadQueue.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class cSip;
struct sip_msg_struct_t;
namespace XLA
{
struct XlaContact;
}

// Process-queue message ids.
enum eSipQueueMsgId : uint32_t
{
    SIPQ_CTX_REQACK = 136,
    SIPQ_CTX_INFO_REQ_CPUD_EARLY_ACK = 152,
    SIPQ_CTX_INFO_REQ_CPUD_EARLY_NACK = 153,
    SIPQ_INGRESS_MSG = 1000,
    // A received REGISTER not parsed yet, queued by the main loop straight
    // to the process thread its address of record hashes to
    // (sipRegisterThreadOfText): that thread parses it and handles it
    // itself, or forwards it to the thread the parse picked.
    SIPQ_INGRESS_UNPARSED = 1001,
    SIPQ_UCE_MSG = 2000,
    SIPQ_MWI_MSG = 2100,
    SIPQ_UCE_INFO_MSG = 2200,
    SIPQ_CPU_MSG = 2300,
    SIPQ_ACAR_REQ_MSG = 2400,
    SIPQ_CFWD_INDICATION_CHG = 2500,
    SIPQ_RELSTALECALLS_MSG = 2600,
    SIPQ_VYT_TIMER_MSG = 3000,
    SIPQ_VYT_FAST_TIMER_MSG = 3001,
    SIPQ_TRANSPORT_ERROR_MSG = 6000,
    SIPQ_UPDATE_CONNECTION_ID = 6100,
    SIPQ_RM_RESERVE_RESPONSE = 6200,
    SIPQ_RM_UPDATE_RESPONSE = 6201,
    SIPQ_RM_RELEASE_RESPONSE = 6202,
    // A leg this call pre-empted has gone (sipRmTakePreemptionAck).
    SIPQ_RM_PREEMPTION_ACK = 6203,
    // The registrar's reply for a waiting registration (its frame).
    SIPQ_REGISTER_REPLY = 6210,
    // Release of an object requested by the shared-memory audit.
    SIPQ_AUDIT_RELEASE = 6301,
    SIPQ_SMD_COMMAND = 7000,
    SIPQ_HEARTBEAT = 9000,
    SIPQ_DUMPCLEAR_CONTEXTINDEX = 9100,
    SIPQ_TX_TABLE_CLEANUP = 9201,
    SIPQ_CPU_RESP_MSG = 9300,
    SIPQ_TRANSIENT_CALLS_AFTER_SYNC = 9301,
    SIPQ_CPU_REQ_MSG = 9302,
    SIPQ_SUBSCRIBENOTIFY_GOING_DOWN = 9303,
    // An authorisation switch of the element or service state package was
    // turned off: the subscribers are checked again.
    SIPQ_SUBSCRIBENOTIFY_ELEMENTSTATE_FALSE = 9304,
    SIPQ_SUBSCRIBENOTIFY_SERVICESTATE_FALSE = 9306,
    // The process changed its role: each thread restarts or removes the
    // session timers of its own calls.
    SIPQ_SESSION_TIMERS_ROLE = 9305,
    // A trunk's talk NOTIFY for a line leg whose call lives on this thread
    // (sSipTalkNotifyRequest, handled by sipHandleTalkNotifyRequest).
    SIPQ_TALK_NOTIFY = 9307,
    // A call taken over answered whose 200 its dialog kept: the call's own
    // thread sends the 200 again and repeats it from a block whose timers
    // sit on that thread's lists (m_index1 the context index, the text the
    // Call-ID; handled by sipResendKeptInviteOkOnThread).
    SIPQ_RESEND_KEPT_OK = 9308,
    // A caller's 200 held until the partner holds the call's copy: the
    // check goes behind the copy, and the partner's answer reached the
    // call's thread (m_index1 the context index, the text the Call-ID;
    // sipAnswerAfterPartnerCopy.h).
    SIPQ_PARTNER_COPY_CHECK = 9311,
    SIPQ_PARTNER_COPY_HELD = 9312,
    SIPQ_CFG_CHANGE = 0x90000,
    // Audit queue: a pass on the audit timer's expiry, an immediate pass.
    SIPQ_AUDIT_TIMER = 0x30001,
    SIPQ_AUDIT_NOW = 0x90000,
    // The transport's connection request result, passed on to the thread
    // that owns the dialog or transaction.
    SIPQ_TTUD_CON_REQ_RES = 0x100145C,
};

// True for the process-queue ids whose record names a call's trace: the
// ids up to 6405 and 9100, 9300 and 9302. The process thread's lines about
// such a message are written under the record's call-trace id, and whatever
// the trace flags say while its per-call trace bit is set.
constexpr bool sipQueueMessageOfCall(uint32_t id)
{
    return id <= 6405 || id == SIPQ_DUMPCLEAR_CONTEXTINDEX || id == SIPQ_CPU_RESP_MSG || id == SIPQ_CPU_REQ_MSG;
}

// Results of getThreadId other than a thread number.
constexpr int SIP_THREAD_IGNORE = -2;
constexpr int SIP_THREAD_STOP_TRACE = -99;

extern cQuvThrQueue gParseQueue;
extern cQuvThrQueue gGarbageCollectQueue;
extern cQuvThrQueue gContextSendQueue;
extern cQuvThrQueue gAudit;
// gMaxProcessQueues queues, one per process thread (null before start-up);
// gMaxProcessQueues and gFirstProcessThreadId (the thread index of process
// thread 0) are the SIP common library's.
extern cQuvThrQueue* gProcessQueue;
extern int32_t gMaxParseQueues;
// Messages received and not yet processed: the longer of the parse queue and
// the longest process queue. The overload control of new calls measures this
// backlog, so that new calls are refused while the process threads fall
// behind, before their queues fill and messages of calls in progress (the
// call engine's answers and releases, the phones' responses) are lost.
int sipBacklogLength();
// The backlog of one process thread: the longer of the parse queue (whose
// messages may be for it) and that thread's own queue; the whole backlog
// (sipBacklogLength) for a number that names no process thread. A new call
// is refused by the backlog of the thread that serves it: a thread that
// keeps up takes its calls while another one is behind.
int sipThreadBacklogLength(int queue);
// Whether the parse and process threads have worked off their queues: every
// queue empty and each of its threads waiting on it. A queue whose threads
// were never started (or whose thread has gone) is never idle while it holds
// a message.
bool sipWorkersIdle();
// Shut-down flags read by the worker threads.
extern std::atomic<bool> gShuttingDown;
extern std::atomic<bool> bThreadShutDown;
// Set by the dump tool's reset: the workers discard what they receive.
extern std::atomic<bool> memCleanup;

// One worker thread as the monitor sees it.
struct cThreadInfo
{
    pthread_t m_tid{};
    int32_t m_active = 1;
    int32_t m_kind = 0;
    void* (*m_entry)(void*) = nullptr;
    int (*m_restart)(cThreadInfo*) = nullptr;
    void* m_arg = nullptr;
    // Last sign of life: the monitor's clock (ms) when the thread last went
    // back to wait on its queue; the record's creation time until then.
    std::atomic<int64_t> m_lastAlive{0};
    // A further word of the starter's (0).
    int32_t m_word = 0;
    // The attributes the thread was created with (default ones for a thread
    // that entered itself).
    pthread_attr_t m_attr{};
    std::string m_name;
    // The system's clock ticks per second and the milliseconds per tick
    // (1000 / ticks per second; 10 when the system reports no tick rate).
    int64_t m_ticksPerSec = 0;
    int32_t m_msPerTick = 10;
};

// The attributes every thread of the process core is started with: system
// scope, all else default.
void sipPrepareThreadAttributes(pthread_attr_t& attr);

// The thread registry and the monitor's shared values.
class cThreadMon
{
public:
    static std::mutex smInstanceMutex;
    // The records, one per thread id (guarded by smInstanceMutex).
    static std::vector<cThreadInfo*>& registry();
    // The calling thread's record, created (named `name`) when missing.
    static cThreadInfo* registerSelf(const char* name);
    // The record of a started thread: a record the thread entered first
    // keeps its name and stamp; kind, entry, callback, argument, creation
    // attributes (when given) and the further word are set.
    static cThreadInfo* enter(pthread_t tid, int kind, void* (*entry)(void*), int (*restart)(cThreadInfo*),
                              void* arg, const std::string& name, const pthread_attr_t* attr = nullptr);
    // Removes every record (tests).
    static void clear();

    // The longest wait of a worker on its queue: 5 s at load, 1 s once the
    // registry exists, then what the monitor derives.
    static timespec sleepTime();
    static void setSleepTime(const timespec& t);
    // The monitor's last clock reading in ms; the workers' stamp.
    static std::atomic<int64_t> nextThreadCheck;

    // True when no thread with a stamp is more than limitMs behind nowMs
    // (or the registry is busy); else false with " name(active,now,stamp)"
    // per late thread in report.
    static bool checkThreads(int64_t limitMs, int64_t nowMs, std::string& report);

    // The check interval in force, whether a late thread ends the process,
    // and the workers' sleep time for a configured "Quv/Sip/thread_check_timer".
    struct sInterval
    {
        int32_t intervalMs;
        bool exitOnError;
        timespec sleep;
    };
    static sInterval deriveInterval(int32_t configuredMs);

private:
    static std::atomic<int64_t> s_sleepNs;
};

// The next wait deadline: now (CLOCK_REALTIME) plus the monitor's sleep time.
timespec sipNextDeadline();

// Frees a queue block and the record it carries (null: traced only).
void sipFreeMsgBlockAndStruct(quv_msg_block_t* block);

// Sends a record to a queue; a refused record is traced with `what` and
// deleted. 0 queued.
int sipQueueRecord(cQuvThrQueue& queue, uint32_t id, sip_msg_struct_t* rec, const char* what,
                   bool highPriority = false);

// A received SIP message on its way in (the main loop): with the intake
// route enabled, a REGISTER whose thread its text shows
// (sipRegisterThreadOfText) is queued to that process thread unparsed (one
// hand-off between threads, none through the parse thread); else parsed
// here and forwarded to its process thread when the intake route says so
// (sipIntakeRoute.h), else queued to the parse thread. The record is the
// callee's; 0 taken (parsed or queued), else not queued (the record freed).
int sipTakeIngress(sip_msg_struct_t* rec, bool highPriority);

// The process thread of a parsed message: a thread number, SIP_THREAD_IGNORE
// (answered where needed, or not to be processed) or SIP_THREAD_STOP_TRACE.
// A message that no context, transaction or dialog ties to a thread goes by
// the hash of its Request-URI's user; a REGISTER by that of its To URI's
// user (its address of record).
int getThreadId(eSipMsgId msgId, cSip* sip, int queues, sip_msg_struct_t* rec);
// The transaction of a received message in the process's table (of the
// method's request when a method is given), or null.
class cSipTransactionBase;
cSipTransactionBase* sipFindTransaction(cSip* sip, const char* method = nullptr);
// The process thread that owns that transaction, read under the table's lock
// (for a thread that does not own it: the owner may free it at any moment);
// -1 when there is none.
int sipFindTransactionThread(cSip* sip, const char* method = nullptr);
// As sipFindTransactionThread for the message's own transaction, and the
// transaction found kept in the record (m_dispatchTx) for the thread that
// owns it (sipMessageTransaction); without a record, only the thread.
int sipFindMessageTransactionThread(cSip* sip, sip_msg_struct_t* rec);
// The transaction of a received message, on its process thread: the one the
// dispatcher kept in the record while it is surely still filed (this thread
// owns it and let none of its own go since), else looked up by its key.
cSipTransactionBase* sipMessageTransaction(sip_msg_struct_t* rec, cSip* sip);

// ---- originating endpoint and responsible domain ----------------------------------
// The provisioned endpoint that sent the request, from the translation data,
// copied into the record (type, id, profile, attribute words, home DN, VIP
// and trusted bits; the reply is handed to the record). False when it is not
// known; the reason (at most 511 characters) may then say why.
bool determineOriginatingEndpoint(sip_msg_struct_t* rec, char* reason);
// Whether the request's top Contact (host and port) is one of the
// endpoint's contact bindings, copied to binding; an anonymous From with
// asserted-identity authentication on is taken without a look.
bool isMsgContactInEpContactList(cSip* sip, uint32_t epId, XLA::XlaContact& binding);
// A REGISTER whose originator is not known, with digest authentication on
// and no credentials, is challenged as a known subscriber's first REGISTER
// is (the stateless 401 is sent here): true. False for anything else, which
// gets the refusal of an unknown originator.
bool challengeUnknownRegister(sip_msg_struct_t* rec, eSipMsgId msgId);
// False when the request may not be processed (an unknown maddr); an
// unknown Request-URI domain only marks the record.
bool determineResponsibleDomain(sip_msg_struct_t* rec, char* reason);
// Whether a new request (no dialog, no transaction) must prove its
// mutual-TLS identity: identity verification on, TLS, server-to-server
// connection and a common name of the peer's certificate.
bool sipMtlsCheckApplies(const sip_msg_struct_t* rec);
// True when the certificate's common name and the top Via host name the
// same provisioned endpoint (or the common name names the directly
// connected subscriber that sent it); otherwise the request is answered 403
// and the alarm raised, and false returned.
bool sipVerifyMtlsIdentity(sip_msg_struct_t* rec);
// The mutual-TLS provisioning checks of a request (not an ACK): an endpoint
// provisioned for mutual TLS that sends over TLS on a connection that is
// not mutual TLS, or a proxy in front of one whose bottom Via lacks
// "x-tramo-transport=mtls", is answered 403 with the reason and logged;
// false then (the caller frees the message).
bool sipAdmitByMtlsProvisioning(sip_msg_struct_t* rec);
// The stop-trace request between the two instances of a pair: platform
// message type, without body.
constexpr uint32_t SIP_STOP_RTT_TRACE = 0x94;
// The alias of the other instance of the pair for an instance key ("" for a
// key other than 11, 12, 21, 22).
const char* sipPartnerUagateAlias(int key);
// Asks the other instance to stop its per-call traces when the partner link
// can send; a failed send is traced and logged.
void sipTellPartnerToStopTraces(uint32_t traceId, bool traced);
class cSipContext;
// The record's endpoint type from the context's application kind.
void setEpType(sip_msg_struct_t* rec, cSipContext* ctx);
// Size of the reason buffers of the two determinations.
constexpr int SIP_REASON_SIZE = 512;
// The From URI's user (a tel URI's number) and host of a parsed message.
std::string sipFromUriUser(cSip* sip);
std::string sipFromUriHost(cSip* sip);
// The To URI's user (a tel URI's number) and the Request-URI's user (up to
// its first ';') of a parsed message; empty when absent.
std::string sipToUriUser(cSip* sip);
std::string sipRequestUriUser(cSip* sip);
// Removes leading and trailing blanks and tabs.
void sipTrimBlanks(std::string& text);
// Copies a home directory number into the record's field (at most 29
// characters, terminated).
void sipCopyHomeDn(char* out, const char* dn);
// Hash thread of a text: 0 below two queues, else its hash modulo queues.
int sipHashThread(const char* text, int queues);
// The thread a new call of a received request's text goes to, read from its
// first line alone (before it is parsed): the hash thread of the
// Request-URI's user up to its first ';', as getThreadId gives it, when the
// Request-URI is a sip or sips URI with a user part and no password; -1 when
// the line shows none of that.
int sipNewCallThreadOfText(const char* text, uint32_t length, int queues);
// The thread a received REGISTER's text goes to, read before it is parsed:
// the hash thread of its To URI's user, as getThreadId gives it to a
// REGISTER of a Call-ID without a context or transaction here, when the
// text is a REGISTER request whose one To header (not folded) holds a sip or
// sips URI with a user of plain characters (no escape, parameter or
// password) and no quoted display name; -1 otherwise (the parse decides).
int sipRegisterThreadOfText(const char* text, uint32_t length, int queues);

// ---- Call context of a network message (process threads) ------------------------
// The context of the message's Call-ID in this process group's table; a new
// one for an initial INVITE, REGISTER or NOTIFY request without To tag
// (newCall set) unless existingOnly. Null when there is none (or none could
// be had: the store's audit is then asked to run early). known: a context
// an earlier step of the message found (the dispatcher's, in the record),
// taken without a second look-up while the Call-ID's entry still gives it.
class cSipContext;
cSipContext* contextSipGet(cSip* sip, eSipMsgId msgId, cSipContext*& out, bool& newCall, bool existingOnly,
                           bool traced, uint32_t traceId, cSipContext* known = nullptr);
// The context of the message's Call-ID in either process group's table.
cSipContext* contextSipFind(cSip* sip, bool traced, uint32_t traceId);
// Binds a new request to its call context (creating it for an initial
// INVITE) and updates the context from it: 0 when the request may go on
// (the record's context is set), 1 when it was refused (answered, if at all).
// repeatedInvite (when given) tells an initial INVITE repeated for a call
// that exists (its context is bound, not updated).
int sipUpdateCallCtx(sip_msg_struct_t* rec, bool* repeatedInvite = nullptr);
// The dialog of a received message: for a CANCEL the parent of the INVITE
// it cancels (or, after a restart, the call's dialog), for anything else
// the dialog of its key. Null when there is none. known: a dialog an
// earlier step of the message found (the dispatcher's, in the record),
// taken without a second look-up while it is in use under the message's key.
class cSipDialogBase;
cSipDialogBase* findDialogId(eSipMsgId msgId, cSip* sip, uint32_t traceId, bool traced,
                             cSipDialogBase* known = nullptr);
// A received SIP message on the process thread that owns its call. ctxOut
// gets the call the message was bound to (null when none, or when the call
// was released meanwhile); counted is false for a message replayed from the
// thread's local event list (not counted again). kept is set when the
// call's UPDATE handler holds the message: the record and its block must
// then not be touched. Result: 0 handled, 1 refused or dropped, otherwise
// the dialog layer's.
int sipHandleNetworkMessage(sip_msg_struct_t* rec, cSipContext*& ctxOut, bool counted, bool& kept);
// A repeat of a call's first INVITE that meets the call's offer still
// unanswered: a server transaction of its own on the call's application
// dialog (null when the call has none or no transaction can be had).
cSipTransactionBase* sipJoinRepeatedInvite(sip_msg_struct_t* rec);
// A response of a provisioned endpoint (the record's endpoint id): the
// record takes the endpoint's second and third attribute words (marked
// FLAG2_EP_ATTRS_READ) and, when the endpoint is provisioned
// server-to-server, the connection's server-to-server mark.
// Nothing changes when the endpoint is not found. The intake calls it for a
// response before the message is queued for its process thread.
void updateServerToServer(sip_msg_struct_t* rec);
// A new call context under a generated Call-ID (out and result; null when
// none could be had).
cSipContext* contextCreate(cSipContext*& out, bool traced, uint32_t traceId);
// Where new Call-IDs come from: writes one into the buffer (size bytes,
// NUL-terminated) and returns its length (0 or less: none).
using tCallIdSource = std::function<int(char* buffer, std::size_t size)>;
// The context of a new call of the engine (a SETUP) under a Call-ID of the
// source (by default the node's generator): a Call-ID already taken is
// generated once more. When none can be had because the store is out of
// room (its table is full, or its pool ran dry), the store's audit is asked
// to run early; a second Call-ID taken asks for none. Null when none could
// be had.
cSipContext* contextCreateForSetup(bool traced, uint32_t traceId, const tCallIdSource& source);
cSipContext* contextCreateForSetup(bool traced, uint32_t traceId);
// The context a call-engine message of a known call names (the index of its
// destination context), checked against the call-engine context the call
// has; null for a SETUP, an unknown type or a mismatch.
struct VytComMsg_t;
cSipContext* contextUceGet(const VytComMsg_t& view, cSipContext*& out);
// Out-of-dialog NOTIFY and PUBLISH that matched no dialog, transaction or
// call: answered here (the record is freed by the caller).
void sipProcessNonDialogNotifyRequest(sip_msg_struct_t* rec);
// A feature-status service answer (SRS_FSN_SVC_RESPONSE) on the thread of
// its DN: call forwarding (service 12) goes to the DN's keyset line; hot
// desking (156) finds no application here; other ids are traced.
void sipHandleFsnServiceResponse(sip_msg_struct_t* rec);
void sipProcessNonDialogPublishRequest(sip_msg_struct_t* rec);
// Keyset line calls copied from the partner without a dialog, for the user:
// cleared when clear is set.
void checkForSyncedKLCwithNoDialog(const std::string& user, bool clear);
// After a failed new request: terminates a dialog that has no application
// yet and cleans the record's call up.
void cleanUpCtxAndDialog(sip_msg_struct_t* rec);

// ---- cluster control files ---------------------------------------------------------
// The directory of the cluster controller's command files (the node's
// etc/platform/).
std::string sipClusterControlDir();
// True when the first line of the file in dir (at most 99 characters, cut
// at the first newline) is exactly the expected text.
bool sipReadFileContents(const std::string& dir, const char* file, const char* expected);
// One change of a file in dir (an inotify mask): "clearcalls.txt" saying
// "Clear all calls" releases every call of this process and confirms it in
// callscleared11.txt (instance 11) or callscleared22.txt (any other); the
// instance that finds the other's confirmation deletes the order.
// "blockcalls.txt" moved in saying "Block all new calls" refuses new calls
// and removes both confirmations; its deletion lifts the block.
void sipClusterControlEvent(const std::string& dir, const char* name, uint32_t mask);
// The watcher thread (started when "Quv/Main/Solution" is 12).
void* sipZookeeperThread(void* unused);

// Sizes the process queues (number from the SIP control object): 0 done.
int set_max_threads(int& parseQueues, int& processQueues);
// Starts the process threads, the parse thread and the thread monitor;
// returns the number of creation failures that did not end the process.
int init_threads();

// ---- audit thread and clean-up after synchronisation ------------------------------
enum eAuditObj : int32_t;
// Queues an audit release request to the thread that owns the object
// (thread 0 for a thread number out of range): 0 when queued, else the
// status of the failed send (-1 without process queues).
int sipPostAuditRelease(int64_t thread, eAuditObj kind, void* object, int32_t index);
// A queued release request on its process thread (a record of another size
// is dropped, traced).
void sipAuditReleaseFromQueue(const sip_msg_struct_t* rec);
// Queues an audit pass (the periodic one when timerDriven) to the audit
// thread: true when queued.
bool sipQueueAuditPass(bool timerDriven);
// Gives the audit what it needs of the process (release requests, the
// audit thread's sign of life, rests, the shut-down flag, passes).
void sipInstallAuditHooks();
// One message of the audit queue: a pass unless the dump tool cleans up or
// the process shuts down; the message is freed.
void sipAuditOneMessage(quv_msg_block_t* block);
void* sipAuditThread(void* unused);
// After a bulk synchronisation: the calls of process thread `queue` still
// being set up (state below Completed) are released and cleaned up; their
// number.
int handleTransientCallsDueToSync(int queue);
// The end of a bulk synchronisation on the standby: message 9301 goes to
// the head of every process queue, whose thread then clears its calls
// (handleTransientCallsDueToSync). The queues that took it.
int sipQueueTransientCallsClearing();

// Thread bodies.
void* sipParseThread(void* name);
void* sipProcessThread(void* queueNumber);
void* uagateThreadMonitor(void* unused);

// One message of the parse thread (exposed for tests and the benchmark):
// parses it, picks the thread and forwards or frees the block.
void sipParseOneMessage(quv_msg_block_t* block);
// One message of process thread `queue`.
void sipProcessOneMessage(int queue, quv_msg_block_t* block);
// One block taken off process queue `queue` by its thread: a received
// message not parsed yet (SIPQ_INGRESS_UNPARSED) is parsed and handled
// here when its thread is this one, else forwarded to its thread (or
// answered or freed as the parse thread would); any other block is
// handled as sipProcessOneMessage handles it.
void sipProcessQueueBlock(int queue, quv_msg_block_t* block);
// Replays the events that UPDATE handlers of this thread's calls held and
// gave back, in their order, as not counted: the number replayed.
int sipReplayLocalEvents(int queue);
