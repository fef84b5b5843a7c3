// The message manager: set-up, the receive step and the platform messages.
#include "UceMessageMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "AswoMsg.h"
#include "OpAlarm.h"
#include "OpLog.h"
#include "UscPlatform.h"
#include "DalChangeWatch.h"
#include "OpRtt.h"
#include "VytTm.h"
#include "QuvMainParms.h"
#include "QuvVytCom.h"
#include "RmMsg.h"
#include "SvcStatistics.h"
#include "UceCallPTimers.h"
#include "UceContextHdlr.h"
#include "UceCtxTimerData.h"
#include "UceEnumNames.h"
#include "UceEsrpMode.h"
#include "UceGlobals.h"
#include "UceMsgConvert.h"
#include "UceMsgValidate.h"
#include "UceParameterManagement.h"
#include "UceStatistics.h"
#include "UceDistributor.h"
#include "UceTrace.h"
#include "VytCtx.h"
#include "VytEvt.h"
#include "VytNm.h"
#include "VytTm.h"
#include "VytTrc.h"
#include "VytTypes.h"

// Sets the process up on the platform, then takes one platform message at a time and turns it into
// an event for the caller or acts on it at once. get_next_event receives a message and
// handle_message sorts it by type: timer expiries, bandwidth answers and call messages can yield
// an event, while control messages end with false. An event is filled into the one m_event object,
// and the message bytes stay in the receive or conversion buffer until the next receive. A stop
// runs through UCE_action: 2 drains the queue first, 3 stops, and UCE_Process_msgs then drops to
// 0.
volatile sig_atomic_t UCE_action = 0;
// Falls to 0 on a stop request, on a shutdown whose alias change failed, or once a draining queue
// is found empty. A volatile sig_atomic_t may be written by a signal handler while the main loop
// reads it.
volatile sig_atomic_t UCE_Process_msgs = 1;
// A non-zero value asks for a counter dump; get_next_event serves it when a receive ends with
// VYT_EINTR and no timer messages were pending, then clears it.
volatile sig_atomic_t printstats = 0;

#define MM_TRACE(level, ...) UCE_TRACE(UCE_TRC_MAIN, level, __VA_ARGS__)

namespace {
constexpr int32_t kMsgCfgParamChange = 0x90000;
constexpr int32_t kMsgBackupStatus = 0x20001;
constexpr int32_t kMsgTimerUpdate = 0x100044C;
constexpr const char* kCtxExclude = "SB-SE,UB-54,56-86,B:87,88-90,B:91-92,93-97,104-UE";

// The text is a format with exactly one %s, which status fills.
void opLog(const char* text, const char* status)
{
    OpLogReport("src/uceMessageMgr", __LINE__, 22, 2, 0x320008, text, status);
}
}  // namespace

// Needs the own node id first: without it nothing is initialized or registered, and the set-up
// goes on without this trace.
void UceMessageMgr::initOpRtt(const char* name)
{
    int32_t node = 0;
    if (VytNmGetOwnNodeId(&node) != 0) {
        OpLogReport("src/uceMessageMgr", __LINE__, 22, 2, 0x320008, "INFO: Unable to retrieve own Node ID");
        return;
    }
    int rc = OpRttInit(node, name ? name : "");
    // The call detail records trace through the platform trace once it runs.
    UscPlatform::setTrace(rc == 0);
    if (rc != 0) {
        // The message facility is registered only after a successful initialization, while the two
        // registrations below are tried either way. rc is reused, so each log entry shows the
        // status of the step just done.
        opLog("INFO: OpRtt Initialization unsuccessful.  Status = %s.", OpRttStatus(rc));
    } else if ((rc = OpRttRegFacility(&OpRttMsgTrid, "OP_RTT_MSG")) != 0) {
        opLog("INFO: OpRtt Facility Registration unsuccessful.  Status = %s.", OpRttStatus(rc));
    }
    // A failed "UCE" facility does not keep the services' "SVC" facility away.
    if ((rc = uceRegisterUceFacility()) != 0)
        opLog("INFO: OpRtt Facility Registration unsuccessful.  Status = %s.", OpRttStatus(rc));
    if ((rc = uceRegisterSvcFacility()) != 0)
        opLog("INFO: OpRtt Facility Registration status = %s.", OpRttStatus(rc));
}

// The steps build on each other: the process registers first, so that the traces start under the
// registered name, and the global helper objects come after the platform services. A failed
// platform call is traced and the set-up goes on; the one explicit exit is a failed attach in
// debug mode.
UceMessageMgr::UceMessageMgr() : m_event(nullptr), m_rawMsg(nullptr), m_rawLen(0), m_reg{}, m_senderAlias{}, m_ctxHdlr(nullptr)
{
    // Points UceCurrentMsg to an empty header before the later steps run, so it is not null during
    // the set-up.
    initialize();
    uceRefreshPid();
    // In debug mode the process attaches itself to the node manager, under the name uce1 if none
    // was given.
    if (uce_debug_flag) {
        VytNmAttachInfo_t attach{};
        // Copying at most one byte less than the field leaves the last zero of the cleared
        // structure in place, so a long name is cut but stays terminated. The other names below
        // follow the same rule.
        std::strncpy(attach.name, my_logical_name ? my_logical_name : "uce1", sizeof attach.name - 1);
        std::strncpy(attach.className, "UCE_DEBUG", sizeof attach.className - 1);
        std::strncpy(attach.path, "callcored", sizeof attach.path - 1);
        attach.values[4] = 500000;
        attach.values[5] = 120000;
        if (VytNmAttach(&attach) != 0) {
            MM_TRACE(1, "DIST<%d> Error with NmAttach: Errno = %d", my_pid, ___VytErrno);
            std::fprintf(stderr, "callcored: cannot attach to the node manager (errno %d)\n", ___VytErrno);
            std::exit(1);
        }
    }
    // The wanted name goes in before the registration; the name found in m_reg afterwards is the
    // one used from then on.
    if (my_logical_name) std::strncpy(m_reg.logicalName, my_logical_name, sizeof m_reg.logicalName - 1);
    if (VytComRegister(0x201, &m_reg) != 0)
        MM_TRACE(1, "DIST<%d> Error with VytComRegister. Errno = %d", my_pid, ___VytErrno);
    // An empty name leaves my_logical_name as it was.
    if (m_reg.logicalName[0] != '\0') {
        // The name outlives this object: the plug-ins and traces keep using it.
        static char registeredName[sizeof m_reg.logicalName];
        std::memcpy(registeredName, m_reg.logicalName, sizeof registeredName);
        my_logical_name = registeredName;
    }
    initOpRtt(my_logical_name);
    if (VytTrcInit(my_logical_name) != 0) MM_TRACE(1, "DIST<%d> Error with VytTrcInit. Errno = %d", my_pid, ___VytErrno);
    MM_TRACE(4, "DIST: VYTComRegister with VYT_COM_DENY_RESTART.");
    uceSwitchData().readDefaultApplSpecificParams();
    MM_TRACE(5, "DIST:  VytCtxInitAccessMethod ContextType Exclude  string[%s]", kCtxExclude);
    if (VytCtxInitAccessMethod(0, 0, 1, 1, 1, kCtxExclude) != 0)
        MM_TRACE(1, "DIST<%d> Error with . VytCtxInitAccessMethod Errno = %d", my_pid, ___VytErrno);
    if (VytCtxInit() != 0) MM_TRACE(1, "DIST<%d> Error with VytCtxInit. Errno = %d", my_pid, ___VytErrno);
    if (VytTmInit() != 0) MM_TRACE(1, "DIST<%d> Error with VytTmInit. Errno = %d", my_pid, ___VytErrno);
    {
        // The operator's call-processing durations; the reader is closed again at once.
        UceCallPTimers timers;
        // If the connection cannot be opened, nothing is read here and the durations keep the
        // values they already have.
        if (timers.openConnection()) {
            timers.readAll();
            timers.closeConnection();
        }
    }
    UceStatistics = new cUceStatistics();
    UceSvcStatistics = new cSvcStatistics();
    UceParameterManagement = new cUceParameterManagement();
    // The mode is read through the local pointer before the global is set, so a reader of
    // UceEsrpMode does not meet an object without its mode.
    auto* esrp = new cUceEsrpMode();
    esrp->readEmergencyModeVYT();
    UceEsrpMode = esrp;
    uceCompactMsgInit();
    // timerExpiry compares this id with the node in a timer id to decide whether a left-over timer
    // is its own to cancel.
    if (VytNmGetOwnNodeId(&myNodeId) == 0)
        MM_TRACE(4, "DIST(%s): Node id is: %d.", my_logical_name, myNodeId);
    else
        MM_TRACE(2, "DIST(%s): Failed to get node ID.", my_logical_name);
}

// Takes the set-up down: the helper objects go first, while the process is still registered with
// the platform, then the trace facilities, the registration and the trace itself.
UceMessageMgr::~UceMessageMgr()
{
    // Moves UceCurrentMsg from the message buffers to the static empty header, which outlives this
    // object.
    initialize();
    delete UceStatistics;  // writes its last dump and closes its counters
    // The globals are set to null after each delete because other methods test them before use.
    UceStatistics = nullptr;
    delete UceSvcStatistics;
    UceSvcStatistics = nullptr;
    delete UceParameterManagement;
    UceParameterManagement = nullptr;
    delete UceEsrpMode;
    UceEsrpMode = nullptr;
    OpRttDeRegFacility(0);
    VytComUnregister();
    VytTrcDetach();
}

// Forgets the current message. It serves the constructor, the destructor and a timer expiry whose
// call is gone; with the length at 0, the checks that read fields of the current message answer
// false.
void UceMessageMgr::initialize()
{
    m_rawMsg = nullptr;
    m_rawLen = 0;
    // Loading a traced call writes its trace id into the current message, the
    // empty header too: it is cleared again so that it stays all zero.
    static cUceBaseMsg emptyHeader;
    emptyHeader = cUceBaseMsg();
    UceCurrentMsg = &emptyHeader;
    UceCurrentMsglen = 0;
}

// Tells the node manager that the process is ready and then sends the start-up event. The start-up
// information is printed in either case, but after a failed VytNmReady no event is sent.
void UceMessageMgr::begin_message_processing()
{
    const int rc = VytNmReady();
    quvPrintStartupInfo(my_logical_name, "UCE: Universal Call Engine");
    if (rc != 0) {
        MM_TRACE(1, "DIST<%d> Error with VytNmReady: Errno = %d", my_pid, ___VytErrno);
        return;
    }
    MM_TRACE(4, "DIST: Notifed VYT we are ready to process messages.");
    char host[64];
    if (gethostname(host, sizeof host) != 0) std::strcpy(host, "Unknown Hostname");
    // A host name cut to the buffer size may come back without its terminator, so one is set here.
    host[sizeof host - 1] = '\0';
    char arg1[QUV_ALARM_ARG_SIZE], arg2[QUV_ALARM_ARG_SIZE], arg3[QUV_ALARM_ARG_SIZE];
    char object[QUV_ALARM_OBJECT_SIZE] = "";
    char text[QUV_ALARM_TEXT_SIZE] = "";
    // The arguments must be prepared before the event is sent, as they fill object and text; a
    // result of 0 skips the sending. Either failure ends in the same log entry.
    if (QuvAlarmEventProcessArgs(host, "UCE", my_logical_name, arg1, arg2, arg3, object, text,
                                 "Process completely initialized and active", 5) == 0 ||
        VytEvtSendEventExt(5, 217, object, "%s", text) != 0)
        OpLogReport("src/uceMessageMgr", __LINE__, 22, 2, 0x320008,
                    "Error calling VytEvtSendEventExt() from QUV_ALARM_EVENT (faulty object = %s, event set = %d, "
                    "event num = %d",
                    object, 5, 217);
}

// The four bytes at offset 112 decide, so at least 116 bytes are needed: a message of 115 bytes
// gives false, one of 116 is read up to its last byte. An empty current message also gives false.
bool UceMessageMgr::isSManEP() const
{
    if (UceCurrentMsg == nullptr || UceCurrentMsglen < 116) return false;
    int32_t sm = 0;
    // Copied out rather than read through a pointer, since the buffer promises no alignment for an
    // int32_t.
    std::memcpy(&sm, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + 112, 4);
    return sm == UCE_SIP_SM;
}

// Reads the same field as isSManEP under the same length rule, but compares it with the other
// signalling manager value.
bool UceMessageMgr::isSMSRS() const
{
    if (UceCurrentMsg == nullptr || UceCurrentMsglen < 116) return false;
    int32_t sm = 0;
    std::memcpy(&sm, reinterpret_cast<const uint8_t*>(UceCurrentMsg) + 112, 4);
    return sm == UCE_SRS_SM;
}

// Keeps m_primaryRole in step with the platform and starts the take-over when this process changes
// from secondary to primary. handle_message has checked the sender before it calls this.
void UceMessageMgr::backupStatus(const VytComMsg_t& msg)
{
    // A short or empty body is dropped before the copy below, which reads the full structure.
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof(VytComBackupStatusMsg_t))) {
        MM_TRACE(2, "DIST<%d> backup status of %d bytes ignored", my_pid, msg.length);
        return;
    }
    VytComBackupStatusMsg_t body;
    std::memcpy(&body, msg.data, sizeof body);
    // The names are terminated in the local copy, so the traces and comparisons below cannot run
    // past their fields.
    body.aliasName[sizeof body.aliasName - 1] = '\0';
    body.primary[sizeof body.primary - 1] = '\0';
    body.secondary[sizeof body.secondary - 1] = '\0';
    MM_TRACE(4, "DIST<%d> backup status of %s: primary \"%s\", secondary \"%s\"", my_pid, body.aliasName, body.primary,
             body.secondary);
    // A status about another alias says nothing about this process's role and must not change it.
    if (std::strncmp(body.aliasName, My_alias_with_backup, sizeof My_alias_with_backup) != 0) return;
    const int primary = std::strcmp(body.primary, get_my_vyt_name()) == 0 ? 1 : 0;
    // Only the step from 0 to 1 takes calls over. A repeated primary status goes from 1 to 1 and
    // does nothing, and so does a first status when the earlier value was not 0.
    const int before = m_primaryRole;
    m_primaryRole = primary;
    // A process that starts as the primary took over its calls at its start.
    if (before == 0 && primary == 1) takeOverCalls();
}

// The comparison covers the whole name field and not just a prefix, so a longer name that begins
// like the service name does not match.
bool UceMessageMgr::fromNodeDaemon(const VytComMsgInfo_t& info) const
{
    return std::strncmp(info.senderName, VYT_TM_SERVICE_NAME, sizeof info.senderName) == 0;
}

// The record writer's counts only have to be compared with what was last reported, so each loss
// appears once. It runs before every receive and costs three comparisons when nothing changed.
void UceMessageMgr::reportCallRecordLosses()
{
    // The records of one count not yet reported, in the trace and the operator log.
    auto report = [](uint64_t now, uint64_t& seen, const char* what) {
        // With 3 already reported and a count of 5 now, the entry names 2 records and seen becomes
        // 5; the next call is silent until the count moves again.
        if (now == seen) return;
        MM_TRACE(1, "DIST<%d> %llu call record(s) %s", my_pid, static_cast<unsigned long long>(now - seen), what);
        OpLogReport("src/uceMessageMgr", __LINE__, 29, 2, 0x320007, "DIST<%d> %llu call record(s) %s", my_pid,
                    static_cast<unsigned long long>(now - seen), what);
        seen = now;
    };
    report(CDRClient.lostRecords(), m_cdrLostSeen, "lost: their batch could not be committed");
    report(CDRClient.droppedRecords(), m_cdrDroppedSeen, "refused: the record writer's queue is full");
    report(CDRClient.failedRecords(), m_cdrFailedSeen, "could not be written");
}

// Returns true only when event holds something to process. False covers a failed or interrupted
// receive as well as a message that was fully dealt with here, so it is not an error sign.
bool UceMessageMgr::get_next_event(UceEvent*& event, sServiceInitList& list)
{
    // The node id was read at initialize: a process's node does not change.
    MM_TRACE(5, "DIST<%d>  Waiting for VYT msg ------------------", my_pid);
    // The length field goes in as the size of the buffer and comes back as the length of the
    // message.
    VytComMsg_t msg{0, 0, static_cast<int32_t>(sizeof m_recvBuf), m_recvBuf};
    VytComMsgInfo_t info{};
    // While draining, the receive must not sleep: an empty queue is the sign that the process can
    // stop.
    const int wait = UCE_action == 2 ? VYT_COM_NOWAIT : VYT_COM_WAIT;
    reportCallRecordLosses();
    // The timer creates and cancels of the messages handled reach the node
    // daemon together: before the engine sleeps on its queue, or after a
    // bounded number of messages, so that a busy engine wakes the daemon
    // once for many messages (while it drains its queue to stop, at once).
    constexpr uint32_t kMaxMessagesPerTimerBatch = 32;
    // The static makes the request to defer once, at the first call, and not for each message.
    static const bool deferring = VytTmDeferOneWay(1) == VytSuccess;
    (void)deferring;
    // The counter rises once per call, so the 32nd call since the last flush sends the batch
    // before it receives. While draining, the first condition decides alone and every call
    // flushes.
    if (wait == VYT_COM_NOWAIT || ++m_messagesSinceTimerFlush >= kMaxMessagesPerTimerBatch) {
        VytTmFlush();
        m_messagesSinceTimerFlush = 0;
    }
    // The next message is a task of its own: one read of the data files'
    // change events.
    DAL::dalTaskBegin();
    // With timer messages deferred, only a look: when nothing waits, they
    // go before the engine sleeps. (Call records are the writer's.)
    const bool pendingWork = wait != VYT_COM_NOWAIT && VytTmDeferredCount() > 0;
    const int rc = VytComReceiveMessage(&msg, &info, pendingWork ? VYT_COM_NOWAIT : wait, 0, 0);
    vytTraceIsOn = 1;
    // Nothing was waiting, so the deferred timer messages go out now. The method returns instead
    // of receiving again, and the next call may sleep once no timer messages are pending.
    if (rc != 0 && pendingWork && ___VytErrno == VYT_EINTR) {
        VytTmFlush();
        m_messagesSinceTimerFlush = 0;
        return false;
    }
    if (rc != 0) {
        // Saved at once, because the calls below may overwrite the platform's error number before
        // it is traced and compared.
        const int err = ___VytErrno;
        if (err == VYT_EINTR) {
            if (printstats) {
                if (UceStatistics != nullptr) UceStatistics->printCounterValues();
                printstats = 0;
            }
            // When draining, VYT_EINTR means that the look at the queue found nothing, so the stop
            // is completed. Outside draining it is an interrupted wait and the engine carries on.
            if (UCE_action == 2) {
                UCE_action = 3;
                UCE_Process_msgs = 0;
            }
        } else {
            CommonCallTrace(OpRttMsgTrid, 4, 0, vytTraceIsOn, 0, 0, 2,
                            "VytComReceiveMessage failure, module=%s, lineNo=%d, VytErrno=%d\n", __FILE__, __LINE__, err);
            MM_TRACE(2, "DIST<%d>  Error with VytComReceiveMessage.  Errno = %d", my_pid, err);
            if (err == VYT_EOVERFLOW) {
                // Drop the oversized message: take it into a platform buffer and free it.
                VytComMsg_t big{0, 0, 0, nullptr};
                if (VytComReceiveMessage(&big, nullptr, VYT_COM_WAIT, 0, 0) == 0) std::free(big.data);
                // Counted as refused whether or not the second receive succeeded.
                ++m_counts.refused;
            }
        }
        MM_TRACE(2, "%s get_next_event:  Error with VytComReceiveMessage", "LVL1:");
        return false;
    }
    return handle_message(msg, info, event, list);
}

// Prepares what the branches share, which is a cleared event, the sender's name and the expanded
// message bytes, and then sorts by the received type. event is set even when the result is false,
// so the caller must go by the return value.
bool UceMessageMgr::handle_message(const VytComMsg_t& received, const VytComMsgInfo_t& info, UceEvent*& event,
                                   sServiceInitList& list)
{
    event = m_event;
    // The same event object serves each message; without this, data of the previous event would
    // show through.
    if (m_event != nullptr) m_event->initialize();
    // The search stops one byte before the end of the field, which leaves room for the terminator
    // even when the name fills it.
    const std::size_t senderLen = ::strnlen(info.senderName, sizeof info.senderName - 1);
    std::memcpy(m_senderAlias, info.senderName, senderLen);
    m_senderAlias[senderLen] = '\0';

    // Expand compact forms into the conversion buffer.
    VytComMsg_t converted{received.type, received.version, static_cast<int32_t>(sizeof m_convBuf), m_convBuf};
    // If the conversion does not succeed, for instance because the message is in no compact form,
    // the received bytes are used as they are.
    if (MsgConvert(&received, &converted, UCE_COMPRESSION_COMPACT) == MSG_CONVERT_RC_OK) {
        m_rawMsg = m_convBuf;
        m_rawLen = static_cast<uint32_t>(converted.length);
    } else {
        m_rawMsg = static_cast<const uint8_t*>(received.data);
        // A negative length becomes 0; cast directly to unsigned it would turn into a huge length
        // and pass the size checks below.
        m_rawLen = received.length > 0 ? static_cast<uint32_t>(received.length) : 0;
    }
    // Gives the handlers one view of the message with the expanded bytes and length; it points
    // into the buffer and owns nothing.
    VytComMsg_t raw{received.type, received.version, static_cast<int32_t>(m_rawLen), const_cast<uint8_t*>(m_rawMsg)};

    switch (received.type) {
    case VYT_MSG_NM_SHUTDOWNREQUEST:
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        if (!fromNodeDaemon(info)) {
            ++m_counts.foreignControl;
            MM_TRACE(2, "DIST<%d> shutdown request from %s ignored: only the node daemon sends it", my_pid, info.senderName);
            return false;
        }
        // With the alias membership changed, the messages already queued are still handled (2). If
        // the change fails, the engine stops without draining (3).
        if (VytNmChangeAliasMembership(1) == 0) {
            UCE_action = 2;
        } else {
            UCE_action = 3;
            UCE_Process_msgs = 0;
        }
        MM_TRACE(2, "%s Maintenace Msg or Garbage!", "LVL1:");
        return false;
    case kMsgBackupStatus:
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        if (!fromNodeDaemon(info)) {
            ++m_counts.foreignControl;
            MM_TRACE(2, "DIST<%d> backup status from %s ignored: only the node daemon sends it", my_pid,
                     info.senderName);
            return false;
        }
        backupStatus(raw);
        MM_TRACE(2, "%s Maintenace Msg or Garbage!", "LVL1:");
        return false;
    case VYT_MSG_NM_PROCESSSTATUS:
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        MM_TRACE(2, "%s Maintenace Msg or Garbage!", "LVL1:");
        return false;
    case VYT_MSG_TM_NOTIFY_TIMER:
        return timerExpiry(raw, event);
    case VYT_MSG_CTX_TM_NOTIFY_TIMER:
        contextTimer(raw);
        return false;
    case kMsgCfgParamChange: {
        // The body is the changed key; it is used only NUL-terminated within it.
        char key[256];
        // At most 255 bytes are copied so that the terminator fits: a body of 300 bytes is cut to
        // 255, and an empty body gives an empty key.
        const uint32_t n = m_rawLen < sizeof key - 1 ? m_rawLen : sizeof key - 1;
        if (n > 0) std::memcpy(key, m_rawMsg, n);
        key[n] = '\0';
        MM_TRACE(4, "DIST<%d>: Got VYT_MSG_CFG_PARAM_CHANGE, Parameter is:%s", my_pid, key);
        // A trace-flag key changes the flags only.
        if (OpRttOnConfigChange(key)) return false;
        uceSwitchData().readModifiedParams(key);
        if (UceParameterManagement != nullptr) UceParameterManagement->readAndStoreModifiedParameterValue(key);
        // The emergency mode is held in its own object, so it is read again in addition to the
        // general parameter stores.
        if (std::strcmp(key, "Quv/Main/EmergencyMode") == 0 && UceEsrpMode != nullptr) {
            MM_TRACE(4, "UCE Parm: Read the ESRP Mode VYT parameter.");
            UceEsrpMode->readEmergencyModeVYT();
        }
        return false;
    }
    case VYT_MSG_UPD_RESTART:
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        if (!fromNodeDaemon(info)) {
            ++m_counts.foreignControl;
            MM_TRACE(2, "DIST<%d> stop request from %s ignored: only the node daemon sends it", my_pid, info.senderName);
            return false;
        }
        // Unlike a shutdown request, this stops at once and leaves the queue undrained.
        UCE_action = 3;
        UCE_Process_msgs = 0;
        MM_TRACE(2, "%s Maintenace Msg or Garbage!", "LVL1:");
        return false;
    case kMsgTimerUpdate:
        timerUpdate(raw);
        return false;
    case ASWO_MSG_COMMAND:
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        splitModeCommand(info);
        return false;
    case SRS_RM_RESERVE_RESOURCE_RESPONSE:
    case SRS_RM_UPDATE_RESOURCE_RESPONSE:
    case SRS_RM_RELEASE_RESOURCE_RESPONSE:
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        return bandwidthAnswer(received.type, event);
    case UCE_VYT_MSGTYPE_CALL:
    case UCE_VYT_MSGTYPE_NONCALL:
    case UCE_VYT_MSGTYPE_MEDIA_SERVER: {
        QuvVytComTraceRcvMsg(&raw, &info, 0);
        // Nothing of a message is read before it passed the checks.
        if (received.type != UCE_VYT_MSGTYPE_MEDIA_SERVER &&
            uceCheckReceivedMessage(m_rawMsg, m_rawLen, info.senderName) != UCE_MSG_OK) {
            ++m_counts.refused;
            MM_TRACE(2, "%s Maintenace Msg or Garbage!", "LVL1:");
            return false;
        }
        // Messages of this type skip the check above, so the header length is tested here: the
        // bytes are about to be used as a cUceBaseMsg.
        if (received.type == UCE_VYT_MSGTYPE_MEDIA_SERVER && m_rawLen < sizeof(cUceBaseMsg)) {
            ++m_counts.refused;
            return false;
        }
        // Set only after the checks, since the intake methods and the models read the current
        // message through this global. It points into the receive or conversion buffer and holds
        // only until the next message arrives.
        UceCurrentMsg = reinterpret_cast<cUceBaseMsg*>(const_cast<uint8_t*>(m_rawMsg));
        UceCurrentMsglen = m_rawLen;
        if (received.type == UCE_VYT_MSGTYPE_CALL) return intakeCallMessage(info, event, list);
        if (received.type == UCE_VYT_MSGTYPE_NONCALL) return intakeNonCallMessage(info, event);
        return intakeMediaServerMessage(info, event);
    }
    default:
        ++m_counts.unknownPlatform;
        CommonCallTrace(OpRttMsgTrid, 4, 0, vytTraceIsOn, 0, 0, 2,
                        "The following message with an unknown message type is ignored, module=%s, lineNo=%d, msg "
                        "type=%d\n",
                        __FILE__, __LINE__, received.type);
        MM_TRACE(3, "DIST<%d> got NONCALLP msg from VYT: <%d>", my_pid, received.type);
        MM_TRACE(2, "%s Maintenace Msg or Garbage!", "LVL1:");
        return false;
    }
}

// Turns an expired timer into an event for the model that set it. The user data brings back the
// call, the model and the event id; the call must still exist, otherwise the expiry is counted and
// dropped.
bool UceMessageMgr::timerExpiry(const VytComMsg_t& msg, UceEvent*& event)
{
    if (m_rawLen < sizeof(VytTmNotifyMsg)) {
        MM_TRACE(2, "DIST<%d> NULL pointer for either timer_id or timeoutMsg.", my_pid);
        ++m_counts.refused;
        return false;
    }
    VytTmNotifyMsg body;
    std::memcpy(&body, msg.data, sizeof body);
    sUceTimerUserData data;
    std::memcpy(&data, body.m_userData, sizeof data);
    MM_TRACE(4, "DIST<%d> got TimeOut msg. ID: %d, event_id=%d, model_id=%d.", my_pid,
             static_cast<int>(VytTmTimerNumber(body.m_timerId)), data.eventId, data.modelId);
    // The platform carries 20 bytes: the context type is restored here.
    sCommonContextId id{};
    std::memcpy(id.contextName, data.contextName, sizeof id.contextName);
    id.contextType = UCE_CTX_TYPE;
    // A test-call timeout without a call id concerns all contexts, so it is handled before the
    // lookup; one with a call id goes on like any other timer.
    if (data.modelId == 0 && data.eventId == EvUCETestCallTimeout) {
        if (id.isNull()) {
            allContexts(false, false, true);
            return false;
        }
        MM_TRACE(4, "DIST<%s> context not = -1", my_logical_name);
    }
    // Event 199 lies above the engine's range; it is the CSTA plug-in's
    // send-event timer and reaches only the CSTA side models.
    const bool cstaSendEventTimer = data.eventId == EvUCECstaSendEventTimer &&
                                    (data.modelId == UCE_CSTA_A_MODEL_ID || data.modelId == UCE_CSTA_B_MODEL_ID);
    // Both numbers come from the message and are checked before they are used as an event id and a
    // model id. Model 0 and event 0 are in range, negative values are refused.
    if (data.modelId < 0 || data.modelId > UCE_MAX_MODEL_ID || data.eventId < 0 ||
        (data.eventId > UCE_MAX_EVENT_ID && !cstaSendEventTimer)) {
        ++m_counts.refused;
        return false;
    }
    // The models handle the expiry with the empty header as the current
    // message: it carries no message type and no body.
    int err = 0;
    if (m_ctxHdlr != nullptr && m_ctxHdlr->get_ctx_from_callid(&id, err)) {
        m_event->set_event_id(static_cast<eUceEventID>(data.eventId));
        m_event->set_owner_model_id(data.modelId);
        // The timer id travels at the start of the event data, so the model can tell which of its
        // timers expired.
        m_event->write_data(0, &body.m_timerId, sizeof body.m_timerId);
        m_event->set_associated_call_id(UceCurrCtxname);
        event = m_event;
        return true;
    }
    // The failed lookup may have touched the current message, so the empty state is restored
    // before the expiry is dropped.
    initialize();
    ++m_counts.timerDropped;
    const char* name = eventIdToStr(static_cast<eUceEventID>(data.eventId));
    MM_TRACE(3, "%s DIST<%d> discarding TMO %s for Segment %d callid %s", "LVL1:", my_pid, name, data.modelId,
             ctxToStr(id));
    // A timer of a vanished call is cancelled by the node that made it (and
    // only when the platform marks it so): a timer of the other node is its
    // maker's, and asking for it here would cost a request to the daemon.
    const int creator = VytTmTimerNode(body.m_timerId);
    if (creator == myNodeId && (body.m_timerId.m_bytes[2] & VYT_TM_ID_FLAG) != 0) {
        if (VytTmCancelTimer(&body.m_timerId) == 0)
            MM_TRACE(5, "DIST<%d>: Timer type %s stopped.", my_pid, name);
        else
            MM_TRACE(5, "DIST<%d>: Error Processing Request to stop timer type %s error: %d", my_pid, name, ___VytErrno);
    } else {
        MM_TRACE(5, "DIST<%d>: Timer created on Node id: %d. Skipping cancelling", my_pid, creator);
    }
    return false;
}

// Starts the audit of a context when its timer expires. Type 0 is the audit timer; any other type
// is logged and has no further effect.
void UceMessageMgr::contextTimer(const VytComMsg_t& msg)
{
    if (m_rawLen < sizeof(VytCtxTimerMsg)) {
        OpLogReport("src/uceMessageMgr", 1442, 29, 3, 0x320006, "DIST<%d> Rcvd invalid context expiry MSG", my_pid);
        MM_TRACE(2, "%s Rcvd invalid context expiry MSG", "LVL1:");
        return;
    }
    VytCtxTimerMsg body;
    std::memcpy(&body, msg.data, sizeof body);
    MM_TRACE(4, "DIST<%d> got Context timer msg.", my_pid);
    if (body.m_timerId.m_timerType == 0) {
        MM_TRACE(4, "DIST<%d> got Context Audit timer.", my_pid);
        getContextAndSendAuditRequest(body.m_timerId);
        return;
    }
    MM_TRACE(2, "%s DIST<%d> got timer type: %d.", "LVL1:", my_pid, body.m_timerId.m_timerType);
    OpLogReport("src/uceMessageMgr", 1478, 29, 3, 0x320007, "DIST<%d> Rcvd invalid timer type:[%d] in context expiry MSG",
                my_pid, body.m_timerId.m_timerType);
}

// Changes one call-processing duration while the engine runs. The body is two 32-bit words, index
// then value, hence the minimum of 8 bytes; the new value is stored only after every check has
// passed.
void UceMessageMgr::timerUpdate(const VytComMsg_t& msg)
{
    if (m_rawLen < 8) {
        ++m_counts.refused;
        return;
    }
    int32_t words[2];
    std::memcpy(words, msg.data, sizeof words);
    const int32_t index = words[0];
    const int32_t value = words[1];
    MM_TRACE(4, "DIST<%d> got TIMER VALUE update msg from CLI. ( %d, %d )", my_pid, index, value);
    int32_t* timer = uceCallPTimerByIndex(index);
    // Zero is accepted for the intermediate CDR timer alone. This test comes before the one for an
    // unknown index, so a zero for an unknown index is traced as a wrong value, not as a wrong
    // name.
    if (value == 0 && index != UCE_CALLP_TIMER_INTERMEDIATE_CDR) {
        MM_TRACE(2, "DIST<%d> Invalid TIMER VLAUE update msg from CLI.", my_pid);
        return;
    }
    if (timer == nullptr) {
        MM_TRACE(2, "DIST<%d> Invalid TIMER NAME in update msg from CLI.", my_pid);
        return;
    }
    // The last check depends on the index, because each timer can have limits of its own.
    if (!uceCallPTimerValueAccepted(index, value)) {
        MM_TRACE(2, "DIST<%d> Invalid TIMER VLAUE update msg from CLI.", my_pid);
        return;
    }
    *timer = value;
}

// The members of the manager alias are asked for anew with each command, so a change of membership
// counts from the next command on. If the list cannot be had, the sender is not accepted.
bool UceMessageMgr::fromSplitModeController(const VytComMsgInfo_t& info) const
{
    VytComAliasInfo_t* members = nullptr;
    if (VytComAliasInfo(ASWO_MGR_ALIAS, &members) != 0 || members == nullptr) return false;
    bool found = false;
    for (int32_t i = 0; i < members->count && !found; ++i)
        found = std::strncmp(members->member[i].name, info.senderName, sizeof members->member[i].name) == 0;
    // The list belongs to the caller and is freed here on both outcomes, after the last use of its
    // names.
    std::free(members);
    return found;
}

// Checks the sender, decodes the command, carries it out and then acknowledges it. A refused,
// undecodable or unknown command returns early and gets no acknowledgement.
void UceMessageMgr::splitModeCommand(const VytComMsgInfo_t& info)
{
    MM_TRACE(4, "DIST<%d> SRS_ASWO_APPL_COMMAND msg received.", my_pid);
    // Removing every call context is for the split-mode controller only.
    if (!fromSplitModeController(info)) {
        ++m_counts.foreignControl;
        MM_TRACE(2, "DIST<%d> split-mode command from %s ignored: not a member of %s", my_pid, info.senderName,
                 ASWO_MGR_ALIAS);
        return;
    }
    AswoCmdMsg command;
    if (!command.decode(m_rawMsg, static_cast<int>(m_rawLen))) {
        ++m_counts.refused;
        return;
    }
    switch (command.getMsgId()) {
    case ASWO_CMD_INITIAL_START_REQUEST:
        MM_TRACE(4, "DIST<%d> FRN0882: ASWO_INITIAL_START_REQUEST msg recieved.", my_pid);
        allContexts(false, true, false);
        break;
    case ASWO_CMD_CLOSE_INTERMEDIATE_CDRS:
        MM_TRACE(4, "DIST<%d> FRN1584: ASWO_CLOSE_INTERMEDIATE_CDRS msg received.", my_pid);
        allContexts(true, false, false);
        break;
    default:
        MM_TRACE(2, "%s DIST<%d> FRN0882: received command cannot be interpreted", "LVL1:", my_pid);
        return;
    }
    MM_TRACE(4, "DIST<%d> FRN0882: attemting to send ASWO ACK.", my_pid);
    // The transaction id of the command goes back in the answer, so the two can be matched. It is
    // built after allContexts has returned.
    AswoAckMsg ack(ASWO_ACK_MSG_ID, 1, command.getTransId());
    uint8_t body[AswoAckMsg::BODY_SIZE];
    const int n = ack.encode(body, sizeof body);
    VytComMsg_t msg{ASWO_MSG_ACK, VYT_COM_MSG_VERSION, n, body};
    // A body that could not be encoded is not sent. The answer goes to the manager alias and not
    // to the single sender of the command.
    if (n > 0 && QuvVytComSendMessage(ASWO_MGR_ALIAS, &msg, 2, 0) == 0)
        MM_TRACE(4, "DIST<%d> FRN0882: ACK message sent to ASWO.", my_pid);
    else
        MM_TRACE(2, "DIST<%d> FRN0882: failed to send ACK message to ASWO.", my_pid);
}

// Turns a reserve or update answer into an event for the model named in it, provided the call
// still exists. A release answer is decoded for the trace and ends there.
bool UceMessageMgr::bandwidthAnswer(int32_t type, UceEvent*& event)
{
    if (type == SRS_RM_UPDATE_RESOURCE_RESPONSE)
        MM_TRACE(5, "DIST<%d> SRS_RM_UPDATE_RESOURCE_RESPONSE rcvd msg:[%x]msgLength:[%d] sizeofUpdate:[%d]", my_pid, type,
                 static_cast<int>(m_rawLen), 1032);
    const char* name = type == SRS_RM_RESERVE_RESOURCE_RESPONSE ? "SRS_RM_RESERVE_RESOURCE_RESPONSE"
                       : type == SRS_RM_UPDATE_RESOURCE_RESPONSE ? "SRS_RM_UPDATE_RESOURCE_RESPONSE"
                                                                  : "SRS_RM_RELEASE_RESOURCE_RESPONSE";
    // The pointer owns the decoded answer and frees it on each of the returns below.
    std::unique_ptr<cRmResponseBase> answer = decodeRmMsg(type, m_rawMsg, static_cast<int>(m_rawLen));
    if (answer == nullptr) {
        ++m_counts.refused;
        MM_TRACE(2, "%s DIST<%d> Unable to decode  %s", "LVL1:", my_pid, name);
        return false;
    }
    sCommonContextId id{};
    std::memcpy(id.contextName, answer->getCallId().m_name, sizeof id.contextName);
    id.contextType = UCE_CTX_TYPE;
    if (type == SRS_RM_RELEASE_RESOURCE_RESPONSE) {
        MM_TRACE(5, "DIST<%d> Ignoring Received  SRS_RM_RELEASE_RESOURCE_RESPONSE, callid:[%s]", my_pid, ctxToStr(id));
        return false;
    }
    MM_TRACE(5, "DIST<%d> Received %s, callid %s", my_pid, name, ctxToStr(id));
    const int32_t owner = answer->getModelId();
    int err = 0;
    // The conditions run from left to right, so the call is looked up only for a model id in
    // range. If an earlier condition fails, the trace shows error code 0.
    if (owner < 0 || owner > UCE_MAX_MODEL_ID || m_ctxHdlr == nullptr || !m_ctxHdlr->get_ctx_from_callid(&id, err)) {
        MM_TRACE(3, "%s DIST<%d> Failed to get UCE VYT Ctx:[%s] ErrCode:[%d] Discarding %s", "LVL1:", my_pid,
                 ctxToStr(id), err, name);
        return false;
    }
    m_event->set_owner_model_id(owner);
    // Release answers have left already, so what is not a reserve answer here is an update answer.
    m_event->set_event_id(type == SRS_RM_RESERVE_RESOURCE_RESPONSE ? EvUCERmReserveResp : EvUCERmUpdateResp);
    m_event->set_associated_call_id(UceCurrCtxname);
    event = m_event;
    return true;
}

// Maps a backup alias to its number from 1 to 4, and any other name to 0. The whole name must
// match: ucebk3 is found at index 2 and gives 3, while ucebk10 gives 0.
int getAliasNumber(const sAliasName& alias)
{
    static const char* const names[] = {"ucebk1", "ucebk2", "ucebk3", "ucebk4"};
    // One byte longer than the field, since a name may fill all 16 bytes without a terminator.
    char text[17];
    std::memcpy(text, alias.aliasName, 16);
    text[16] = '\0';
    MM_TRACE(5, "DIST:  getAliasNumber inAlias = %s,a1=%s, a2=%s a3=%s, a4=%s", text, names[0], names[1], names[2],
             names[3]);
    int result = 0;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, names[i]) == 0) result = i + 1;
    MM_TRACE(5, "DIST:  getAliasNumber returns = %d", result);
    return result;
}
