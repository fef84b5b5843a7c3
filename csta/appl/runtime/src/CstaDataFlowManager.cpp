// The dispatcher of platform messages.
#include "CstaDataFlowManager.h"
#include "VytNm.h"

#include "CstaAuditAnswer.h"
#include "CstaCallContext.h"
#include "CstaConnectionRecord.h"
#include "CstaMainThreadTasks.h"
#include "CstaMsgTypes.h"
#include "CstaTtud.h"
#include "CstaUtils.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaTrace.h"
#include "CstaXml.h"
#include "QuvVytCom.h"
#include "TtudMessages.h"
#include "UceBaseMsg.h"
#include "UaCstaMsg.h"
#include "VytCfg.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

cDataFlowManager* cDataFlowManager::instance = nullptr;

namespace
{
uint64_t nowNanoseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int32_t bodyWord(const VytComMsg_t& msg, int at)
{
    int32_t v = 0;
    if (msg.data != nullptr && msg.length >= at + 4)
        std::memcpy(&v, static_cast<const unsigned char*>(msg.data) + at, 4);
    return v;
}

// Hands the received buffer to the wrapper as its owned text.
void handOver(VytComMsg_t& msg, tsMessageWrapper* w)
{
    w->TakeText(static_cast<char*>(msg.data));
    w->m_payload = msg.data;
    w->m_payloadLength = msg.length;
    msg.data = nullptr;
}

// Copies up to `limit` bytes of the body into the wrapper's body area, the
// rest zero.
void copyBody(const VytComMsg_t& msg, tsMessageWrapper* w, std::size_t limit)
{
    std::memset(w->m_body, 0, sizeof w->m_body);
    const std::size_t n = std::min<std::size_t>(limit, msg.length > 0 ? static_cast<std::size_t>(msg.length) : 0);
    if (msg.data != nullptr && n > 0)
        std::memcpy(w->m_body, msg.data, n);
}

bool isOutsideEvent(int32_t type)
{
    switch (type)
    {
    case SRS_MLHG_AUTO_NIGHT_SERVICE_ON:
    case SRS_MLHG_AUTO_NIGHT_SERVICE_OFF:
    case SRS_MLHG_AGENT_STOP_HUNT_ON:
    case SRS_MLHG_AGENT_STOP_HUNT_OFF:
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON:
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF:
    case SRS_MLHG_AGENT_POST_CALL_STATE_ON:
    case SRS_MLHG_AGENT_POST_CALL_STATE_OFF:
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_ON:
    case SRS_MLHG_AGENT_ATTENDANT_STATUS_OFF:
    case SRS_MLHG_PARALLEL_CALL_CPULIST:
    case SRS_CSTA_MSG_OUTSIDEEVENT:
    case SRS_CTIGATE_OUTSIDEREQUEST:
    case SRS_MLHG_CSTA_MESSAGE_TYPE:
    case SRS_MLHG_ACCUMULATED_HG_BUSY_STATUS:
        return true;
    default:
        return false;
    }
}

// Offset and size of the sender name in an outside request.
constexpr int OUTSIDE_REQUEST_SENDER_AT = 44;
constexpr int OUTSIDE_REQUEST_SENDER_SIZE = 64;
} // namespace

cDataFlowManager* cDataFlowManager::getInstance()
{
    if (instance == nullptr)
        instance = new cDataFlowManager();
    return instance;
}

void cDataFlowManager::destroyInstance()
{
    delete instance;
    instance = nullptr;
}

cDataFlowManager::cDataFlowManager() : cFIFOQueue("WORK QUEUE")
{
    m_workThread.start(this, nullptr);
}

cDataFlowManager::~cDataFlowManager()
{
    if (m_workThread.running())
        m_workThread.stop();
    for (sHeldMessage& h : m_heldMessages)
        std::free(h.msg.data);
}

bool cDataFlowManager::OnWorkThread()
{
    return instance != nullptr && instance->m_workThread.isCurrent();
}

void cDataFlowManager::SetStageSet(cCstaStageSet* stages)
{
    m_stages = stages != nullptr ? stages : &m_noStages;
}

void cDataFlowManager::parseIncomingInvokeID(const char* text, std::size_t length, char out[5])
{
    std::memset(out, 0, 5);
    char raw[4] = {};
    if (text != nullptr && length > 4)
        std::memcpy(raw, text + 4, std::min<std::size_t>(4, length - 4));
    if (raw[0] != '\0' && raw[1] != '\0' && raw[2] != '\0' && raw[3] != '\0')
    {
        std::memcpy(out, raw, 4);
        return;
    }
    // Positions at and after the first NUL, and any character outside
    // 0-9, A-E, a-e, become '0'.
    bool ended = false;
    for (int i = 0; i < 4; ++i)
    {
        const char c = raw[i];
        ended = ended || c == '\0';
        const bool keep = !ended && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'E') || (c >= 'a' && c <= 'e'));
        out[i] = keep ? c : '0';
    }
}

// ---- holding ---------------------------------------------------------------------------------

void cDataFlowManager::ProcessVYTMessage(VytComMsg_t& msg, const char* sender)
{
    if (m_waitingForSharedMemory && msg.type != VYT_MSG_TM_NOTIFY_TIMER &&
        msg.type != SRS_CTIGATE_MSG_REPLICATION_SYNC)
    {
        sHeldMessage h{};
        h.msg = msg;
        std::snprintf(h.sender, sizeof h.sender, "%s", sender != nullptr ? sender : "");
        h.info = m_msgInfo;
        m_heldMessages.push_back(h);
        msg.data = nullptr;
        return;
    }
    HandleVYTMessage(msg, sender);
}

void cDataFlowManager::SetWaitingForSharedMemory(bool waiting)
{
    const bool was = m_waitingForSharedMemory;
    m_waitingForSharedMemory = waiting;
    if (!was || waiting)
        return;
    CSTA_INF("start handling queued messages received while waiting for shared memory");
    while (!m_heldMessages.empty())
    {
        sHeldMessage h = m_heldMessages.front();
        m_heldMessages.pop_front();
        // A held SOAP request is answered with its own receive information.
        m_msgInfo = h.info;
        HandleVYTMessage(h.msg, h.sender);
    }
    CSTA_INF("finished handling queued messages received while waiting for shared memory");
}

// ---- dispatch --------------------------------------------------------------------------------

void cDataFlowManager::drop(eDrop why, std::unique_ptr<cMessage>& message)
{
    ++m_dropped[why];
    message.reset();
}

void cDataFlowManager::HandleVYTMessage(VytComMsg_t& msg, const char* sender)
{
    // What the work thread handed over is done before anything else.
    CstaRunMainThreadTasks();
    const int32_t type = msg.type;
    // The subscriber call trace of the message, from its engine header or
    // the device it names, before its first line is written; a bundle of
    // marshalled events carries one per event (the sequence stage takes it).
    if (type != SRS_CSTA_EVENT_BUNDLE && type != SRS_CSTA_EVENT_CNIM)
        UpdateCallTraceId(msg);
    if (type != SRS_TTUD_IN_MSG && type != SRS_UCE_MSG_TYPE && type != SRS_CSTA_EVENT_CNIM &&
        type != SRS_CSTA_EVENT_BUNDLE)
        QuvVytComTraceRcvMsg(&msg, &m_msgInfo, OpRttCstaCallTrid);

    auto message = std::make_unique<cMessage>();
    auto* w = new tsMessageWrapper();
    message->SetData(new tsMessageWrapperParameter(w), sizeof(tsMessageWrapper));
    w->m_msgType = type;
    char* senderName = const_cast<char*>(sender != nullptr ? sender : "");

    switch (type)
    {
    case VYT_MSG_COM_BACKUPSTATUS:
        copyBody(msg, w, sizeof(VytComBackupStatusMsg_t));
        CSTA_INF("handle VYT_MSG_COM_BACKUPSTATUS");
        if (m_stages->session(*message) != CSTA_STAGE_CONSUMED)
            m_stages->systemManager(*message, senderName);
        break;
    case VYT_MSG_NM_PROCESSSTATUS:
    {
        message.reset();
        // From outside the process: its length and the end of the name are
        // checked before the name is read.
        VytNmProcessStatusMsg_t st{};
        if (msg.data == nullptr || msg.length < static_cast<int32_t>(sizeof st))
            break;
        std::memcpy(&st, msg.data, sizeof st);
        if (std::memchr(st.name, '\0', sizeof st.name) == nullptr)
            break;
        CSTA_INF("handle VYT_MSG_NM_PROCESSSTATUS: %s status %d", st.name, st.status);
        m_stages->processStatus(st.name, st.status);
        break;
    }
    case VYT_MSG_TM_NOTIFY_TIMER:
        message.reset();
        m_stages->timer(msg.data, msg.length);
        break;
    case VYT_CFG_CHANGE_MSG:
        handOver(msg, w);
        CSTA_INF("handle VYT_MSG_CFG_PARAM_CHANGE");
        m_stages->systemManager(*message, senderName);
        m_stages->auditTimerCheck();
        break;
    case SRS_UCE_MSG_TYPE:
        if (msg.length < 4)
        {
            CSTA_ERR("call-engine message of %d bytes dropped", msg.length);
            drop(DROP_SHORT_BODY, message);
            break;
        }
        QuvVytComTraceRcvMsg(&msg, &m_msgInfo, OpRttCstaCallTrid);
        w->m_msgType = bodyWord(msg, 0);
        if (w->m_msgType == UCE_MSGTYPE_AUDIT)
        {
            handleAuditAnswer(msg, w, std::move(message));
            break;
        }
        handOver(msg, w);
        handleUce(std::move(message));
        break;
    case SRS_CSTA_EVENT_BUNDLE:
    case SRS_CSTA_EVENT_CNIM:
        // Marshalled CSTA events: the sequence stage reads them from the
        // buffer as received.
        CSTA_INF("Incoming UCE_MSGTYPE_CSTA_EVENT with VYT message length=%d", msg.length);
        QuvVytComTraceRcvMsg(&msg, &m_msgInfo, OpRttCstaCallTrid);
        handOver(msg, w);
        handleUce(std::move(message));
        m_stages->replicateCallContexts();
        break;
    case SRS_CTIGATE_CRS_EVENT_MSG:
    case SRS_MWI_MSGTYPE:
    case SRS_CTIGATE_MSG_I_EXIST:
        handOver(msg, w);
        CSTA_INF("handle %s", type == SRS_MWI_MSGTYPE     ? "SRS_MWI_MSGTYPE"
                              : type == SRS_CTIGATE_MSG_I_EXIST ? "SRS_CTIGATE_MSG_I_EXIST"
                                                                 : "SRS_CTIGATE_CRS_EVENT_MSG");
        m_stages->systemManager(*message, senderName);
        break;
    case SRS_TTUD_IN_MSG:
        handleTtudIn(msg, sender, std::move(message), w);
        break;
    case SRS_TTUD_ERROR_MSG:
        copyBody(msg, w, tsMessageWrapper::BODY_SIZE);
        CSTA_INF("handle SRS_TTUD_ERROR_MSG");
        if (m_stages->session(*message) != CSTA_STAGE_CONSUMED)
            m_stages->systemManager(*message, senderName);
        break;
    case SRS_TTUD_CON_NEW_MSG:
        copyBody(msg, w, sizeof(ttudConNew_t));
        CSTA_INF("handle SRS_TTUD_CON_NEW_MSG from %s", senderName);
        m_stages->systemManager(*message, senderName);
        break;
    case SRS_TTUD_CON_DISCONNECT_MSG:
        copyBody(msg, w, sizeof(ttudConDisconnect_t));
        CSTA_INF("handle SRS_TTUD_CON_DISCONNECT_MSG");
        if (m_stages->session(*message) != CSTA_STAGE_CONSUMED)
            m_stages->systemManager(*message, senderName);
        break;
    case SRS_CTIGATE_MSG_REPLICATION:
    case SRS_CTIGATE_MSG_REPLICATION_SYNC:
    {
        auto* m = new cMessage();
        m->SetData(new allocatedBufferParameter(msg.data, msg.length), static_cast<uint32_t>(msg.length));
        m->m_word1 = type;
        msg.data = nullptr;
        message.reset(m);
        CSTA_INF("handle SRS_CTIGATE_MSG_REPLICATION");
        m_stages->replication(*message, senderName);
        break;
    }
    case SRS_CTIGATE_MSG_UACSTA:
        CSTA_ERR("SRS_CTIGATE_MSG_UACSTA no longer supported, ignoring");
        drop(DROP_RETIRED, message);
        break;
    case SRS_CTIGATE_SOAPSERVER_TIMEOUT_MSG:
        CSTA_ERR("SRS_CTIGATE_SOAPSERVER_TIMEOUT_MSG with errorReason=%d on connection %d", bodyWord(msg, 8),
                 bodyWord(msg, 4));
        drop(DROP_RETIRED, message);
        break;
    case SRS_CTIGATE_SOAPCLIENT_REQ_MSG:
    case SRS_CTIGATE_SOAPSERVER_RESP_MSG:
        handleSoap(msg, sender, std::move(message), w);
        break;
    case SRS_CTIGATE_INTERNALSERVICE_MSG:
        handleInternalService(msg, sender, std::move(message), w);
        break;
    case SRS_CTIGATE_MSG_UACSTA_DYNAMIC:
        handleUagate(msg, sender, std::move(message));
        break;
    case SRS_FSN_CSTA_MESSAGE_TYPE:
        CSTA_INF("handle SRS_FSN_CSTA_MESSAGE_TYPE");
        if (msg.length < 36)
        {
            drop(DROP_SHORT_BODY, message);
            break;
        }
        w->m_connHandle = bodyWord(msg, 28);
        std::memcpy(w->m_invokeId, static_cast<const char*>(msg.data) + 32, 4);
        handOver(msg, w);
        m_stages->systemManager(*message, senderName);
        break;
    case SRS_LDP_ALI_RESPONSE:
    case SRS_CCS_GET_CALLBACK_LIST_RESP:
        CSTA_INF("handle %s", type == SRS_LDP_ALI_RESPONSE ? "SRS_LDP_ALI_RESPONSE" : "SRS_CCS_GET_CALLBACK_LIST_RESP");
        handOver(msg, w);
        m_stages->systemManager(*message, senderName);
        break;
    default:
        if (isOutsideEvent(type))
        {
            if (type == SRS_CTIGATE_OUTSIDEREQUEST)
            {
                if (msg.length < OUTSIDE_REQUEST_SENDER_AT + OUTSIDE_REQUEST_SENDER_SIZE)
                {
                    drop(DROP_SHORT_BODY, message);
                    break;
                }
                // The platform's name of the sender replaces whatever the
                // body claims.
                char* at = static_cast<char*>(msg.data) + OUTSIDE_REQUEST_SENDER_AT;
                std::memset(at, 0, OUTSIDE_REQUEST_SENDER_SIZE);
                std::snprintf(at, OUTSIDE_REQUEST_SENDER_SIZE, "%s", senderName);
            }
            handOver(msg, w);
            handleOutsideEvent(std::move(message), type);
            break;
        }
        CSTA_ERR("Failed to process the message of type %i", type);
        if (OpRttTstFlag(OpRttMsgTrid, 4))
        {
            OpRttPrintf("%s:%05d, VytErrno:%d, CTIGATE: Failed to process the message of type = %d.\n", __FILE__,
                        __LINE__, VytErrno, type);
            // The sender name as the platform keeps it: 64 bytes.
            char name[64] = {};
            std::snprintf(name, sizeof name, "%s", senderName);
            const sOpRttRawBlock blocks[] = {{&msg, sizeof msg},
                                             {name, sizeof name},
                                             {msg.data, msg.data != nullptr && msg.length > 0
                                                            ? static_cast<std::size_t>(msg.length)
                                                            : 0}};
            OpRttRawList(OpRttMsgTrid, 4, blocks, 3);
        }
        drop(DROP_UNKNOWN_TYPE, message);
        break;
    }
    std::free(msg.data);
    msg.data = nullptr;
}

// ---- application text ------------------------------------------------------------------------

void cDataFlowManager::runTextStages(VytComMsg_t& msg, const char* sender, cMessage& message)
{
    CSTA_INF("handle SRS_TTUD_IN_MSG");
    m_stages->parser(message, msg, sender);
    tsMessageWrapper* w = WrapperOf(message);
    if (w != nullptr && w->m_element != nullptr && m_stages->session(message) != CSTA_STAGE_CONSUMED)
        m_stages->sequence(message);
}

void cDataFlowManager::handleTtudIn(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message,
                                    tsMessageWrapper* w)
{
    // The text length is checked against the bytes received: a head that
    // announces more than arrived is dropped.
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(TTUD_IN_HEAD_SIZE))
    {
        CSTA_ERR("Invalid Message[Length %d shorter than the transport head]", msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    ttudMessageIn_t head;
    std::memcpy(&head, msg.data, sizeof head);
    if (head.length < 0 || static_cast<int64_t>(head.length) > msg.length - static_cast<int64_t>(TTUD_IN_HEAD_SIZE))
    {
        CSTA_ERR("Invalid Message[text length %d beyond the %d bytes received]", head.length, msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    if (head.length <= 4)
    {
        CSTA_ERR("Invalid Message[Length <= 4]");
        drop(DROP_SHORT_TEXT, message);
        return;
    }
    if (!m_stages->connectionUsable(head.conHdl))
    {
        CSTA_ERR("Discarding TTUD_IN message with invalid or disconnected connectionId %d", head.conHdl);
        drop(DROP_NO_CONNECTION, message);
        return;
    }
    const char* text = static_cast<const char*>(msg.data) + TTUD_IN_HEAD_SIZE;
    char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(head.length) + 1));
    if (copy == nullptr)
    {
        drop(DROP_SHORT_BODY, message);
        return;
    }
    std::memcpy(copy, text, static_cast<std::size_t>(head.length));
    copy[head.length] = '\0';

    bool isLong = true;
    const std::size_t skip = 4;
    const int root = IdentifyXML(copy + skip, static_cast<std::size_t>(head.length) - skip, isLong, GetCSTATags());
    if (root == cstatag::RequestSystemStatus || root == cstatag::ResetApplicationSessionTimer)
    {
        CSTA_INF("%s received, but not traced unless RTT flag SYS_STAT is turned on.",
                 root == cstatag::RequestSystemStatus ? "RequestSystemStatus" : "ResetApplicationSessionTimer");
        OpRttXtraMask = static_cast<int>(CSTA_TRX_SYS_STAT);
    }
    w->TakeText(copy);
    w->m_payloadLength = head.length;
    w->m_connHandle = head.conHdl;
    w->m_peerAddr = head.remoteAddr;
    w->m_peerPort = head.remotePort;
    w->m_localAddr = head.localAddr;
    w->m_localPort = head.localPort;
    w->m_receiveTime = nowNanoseconds();
    runTextStages(msg, sender, *message);
}

namespace
{
// The SOAP connection of a peer address (any port): the first in handle
// order that is not being cleared away, so that a request arriving while
// an ended connection's records are cleared opens a new connection instead
// of joining the old one.
bool findSoapConnection(const sockAddr_t& peer, CstaConnectionRecord& out)
{
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(out, &peer, CONN_TYPE_SOAP, false) != 0)
        return false;
    if ((out.m_flags & CSTA_CONN_FLAG_CLEANUP) == 0)
        return true;
    std::list<CstaConnectionRecord> all;
    int count = 0;
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& r : all)
        if (r.m_connType == CONN_TYPE_SOAP && (r.m_flags & CSTA_CONN_FLAG_CLEANUP) == 0 &&
            r.m_remoteAddr.ip == peer.ip)
        {
            out = r;
            return true;
        }
    return false;
}
} // namespace

void cDataFlowManager::handleSoap(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message,
                                  tsMessageWrapper* w)
{
    const bool request = msg.type == SRS_CTIGATE_SOAPCLIENT_REQ_MSG;
    CSTA_INF("handle %s", request ? "SRS_CTIGATE_SOAPCLIENT_REQ_MSG" : "SRS_CTIGATE_SOAPSERVER_RESP_MSG");
    if (msg.data == nullptr || msg.length < static_cast<int32_t>(TTUD_IN_HEAD_SIZE))
    {
        CSTA_ERR("Invalid Message[Length %d shorter than the transport head]", msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    ttudMessageIn_t head;
    std::memcpy(&head, msg.data, sizeof head);
    if (head.length < 0 || static_cast<int64_t>(head.length) > msg.length - static_cast<int64_t>(TTUD_IN_HEAD_SIZE))
    {
        CSTA_ERR("Invalid Message[text length %d beyond the %d bytes received]", head.length, msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    if (head.length <= 4)
    {
        CSTA_ERR("Invalid Message[Length <= 4]");
        drop(DROP_SHORT_TEXT, message);
        return;
    }
    const char* text = static_cast<const char*>(msg.data) + TTUD_IN_HEAD_SIZE;
    const std::size_t length = static_cast<std::size_t>(head.length);
    bool isLong = true;
    const int root = IdentifyXML(text + 4, length - 4, isLong, GetCSTATags());
    char invokeId[5];
    parseIncomingInvokeID(text, length, invokeId);

    sockAddr_t peer{};
    peer.ip = head.remoteAddr;
    peer.port = head.remotePort;
    CstaConnectionRecord record;
    if (!findSoapConnection(peer, record))
    {
        char local[IP_ADDRESS_TEXT_SIZE], remote[IP_ADDRESS_TEXT_SIZE];
        head.localAddr.getIPAddressText(local, sizeof local);
        head.remoteAddr.getIPAddressText(remote, sizeof remote);
        if (!request)
        {
            CSTA_ERR("Received SOAPSERVER_RESP_MSG from invalid connection, (local ip = %s),(local port = %d),"
                     "(remote ip = %s),(remote port = %d)",
                     local, head.localPort, remote, head.remotePort);
            drop(DROP_NO_CONNECTION, message);
            return;
        }
        CstaConnectionRecord fresh;
        fresh.m_localAddr.ip = head.localAddr;
        fresh.m_localAddr.port = head.localPort;
        fresh.m_remoteAddr.ip = head.remoteAddr;
        fresh.m_remoteAddr.port = head.remotePort;
        fresh.m_connType = CONN_TYPE_SOAP;
        std::snprintf(fresh.m_ttudProc, sizeof fresh.m_ttudProc, "%s", sender != nullptr ? sender : "");
        int32_t handle = 0;
        // An address without an application record is refused like one
        // over the connection limit, unless the setting opens the gateway
        // to any address.
        const bool opened = CstaConnectionRecord::getNextSOAPConnectionHandle(handle) &&
                            (m_stages->soapApplicationProvisioned(head.remoteAddr) ||
                             CstaVytData::GetFlag(cstakey::AllowUnprovisionedApplications)) &&
                            CstaTtud::ValidateConnectionCount(local, head.localPort, remote, head.remotePort) &&
                            (root == cstatag::SystemRegister || root == cstatag::RequestSystemStatus);
        fresh.m_connHandle = handle;
        if (!opened || CstaConnectionRecord::putCstaConnectionRecordIntoMemory(fresh) != 0)
        {
            // No record holds the connection: the error goes back on the
            // request's own reply.
            CSTA_ERR("SOAP request from %s:%d refused: no connection for it", remote, head.remotePort);
            CstaVytMessage::CstaReplySoapError(m_msgInfo, head, "resourceLimitExceeded", invokeId,
                                               cstatag::SystemResourceAvailability);
            drop(DROP_NO_CONNECTION, message);
            return;
        }
        CSTA_INF("SOAP new message (SRS_TTUD_CON_NEW_MSG) :(local ip = %s),(local port = %d),(remote ip = %s),"
                 "(remote port = %d),(conHdl = %d) through %s",
                 local, head.localPort, remote, head.remotePort, handle, fresh.m_ttudProc);
        record = fresh;
    }
    if (root == cstatag::RequestSystemStatus || root == cstatag::ResetApplicationSessionTimer)
    {
        CSTA_INF("%s received, but not traced unless RTT flag SYS_STAT is turned on.",
                 root == cstatag::RequestSystemStatus ? "RequestSystemStatus" : "ResetApplicationSessionTimer");
        OpRttXtraMask = static_cast<int>(CSTA_TRX_SYS_STAT);
    }
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
    {
        drop(DROP_SHORT_BODY, message);
        return;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    w->TakeText(copy);
    w->m_payloadLength = head.length;
    w->m_connHandle = record.m_connHandle;
    w->m_msgType = SRS_TTUD_IN_MSG;
    w->m_peerAddr = head.remoteAddr;
    w->m_peerPort = head.remotePort;
    w->m_localAddr = head.localAddr;
    w->m_localPort = head.localPort;
    w->m_receiveTime = nowNanoseconds();
    if (request)
        CstaVytMessage::SetSoapClientRequest(invokeId, record.m_connHandle, &m_msgInfo);
    runTextStages(msg, sender, *message);
}

void cDataFlowManager::handleInternalService(VytComMsg_t& msg, const char* sender,
                                             std::unique_ptr<cMessage> message, tsMessageWrapper* w)
{
    constexpr int KIND_AT = 28, LEN_AT = 32, TEXT_AT = 36;
    if (msg.data == nullptr || msg.length < TEXT_AT)
    {
        drop(DROP_SHORT_BODY, message);
        return;
    }
    const int32_t kind = bodyWord(msg, KIND_AT);
    if (kind == CSTA_MAIN_THREAD_TASKS_KIND)
    {
        // The wake-up of the work thread: its tasks ran on entry.
        message.reset();
        return;
    }
    if (kind == 3)
    {
        message.reset();
        m_stages->internalApplicationRegistered(sender);
        return;
    }
    if (kind == 4)
    {
        message.reset();
        m_stages->internalApplicationGone();
        return;
    }
    const int32_t len = bodyWord(msg, LEN_AT);
    if (len <= 4)
    {
        CSTA_ERR("SRS_CTIGATE_INTERNALSERVICE_MSG::Invalid Message[Length <= 4]");
        drop(DROP_SHORT_TEXT, message);
        return;
    }
    if (static_cast<int64_t>(len) > msg.length - TEXT_AT)
    {
        CSTA_ERR("SRS_CTIGATE_INTERNALSERVICE_MSG::Invalid Message[Length %d beyond %d received]", len, msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(len) + 1));
    if (copy == nullptr)
    {
        drop(DROP_SHORT_BODY, message);
        return;
    }
    std::memcpy(copy, static_cast<const char*>(msg.data) + TEXT_AT, static_cast<std::size_t>(len));
    copy[len] = '\0';
    w->TakeText(copy);
    w->m_payloadLength = len;
    w->m_connHandle = CSTA_INTERNAL_CONN_HANDLE;
    w->m_msgType = SRS_CTIGATE_INTERNALSERVICE_MSG;
    w->m_receiveTime = nowNanoseconds();
    runTextStages(msg, sender, *message);
}

// ---- call engine, uagate, outside events -------------------------------------------------------

void cDataFlowManager::handleUce(std::unique_ptr<cMessage> message)
{
    CSTA_INF("handle SRS_UCE_MSGTYPE");
    if (m_stages->session(*message) == CSTA_STAGE_CONSUMED)
        return;
    m_stages->sequence(*message);
    if (!OpRttTstFlag(OpRttCstaTrid2, 0x100))
        return;
    const tsMessageWrapper* w = WrapperOf(*message);
    cCstaCallContext c;
    if (w != nullptr && w->m_callContextId[0] != '\0' &&
        cCstaCallContext::getCstaCallContextFromSharedMemory(w->m_callContextId, c) == 0)
        OpRttPrintf("%s:%05d, CTIGATE: Done processsing UCE message for %s, uce ctx %s\n", __FILE__, __LINE__,
                    c.m_deviceDN, c.m_uceCallContextId);
}

void cDataFlowManager::handleAuditAnswer(VytComMsg_t& msg, tsMessageWrapper* w, std::unique_ptr<cMessage> message)
{
    sCstaAuditAnswer answer;
    if (!CstaReadAuditAnswer(msg.data, msg.length, answer))
    {
        CSTA_ERR("AreUThere answer of %d bytes does not read, dropped", msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    CSTA_INF("Received AreUThere with destContext %s [0] %c", answer.context.c_str(),
             answer.context.empty() ? ' ' : answer.context[0]);
    if (CstaAuditAnswerIsForRoute(answer))
    {
        // A call-route context's answer is the system-management stage's.
        handOver(msg, w);
        m_stages->systemManager(*message, nullptr);
        return;
    }
    // A call context's answer goes the way of a CSTA response.
    std::string flattened;
    if (!CstaAuditAnswerAsResponse(msg.data, msg.length, flattened) || !w->CopyText(flattened.data(), flattened.size()))
    {
        drop(DROP_SHORT_BODY, message);
        return;
    }
    w->m_payload = w->m_text;
    w->m_msgType = UCE_MSGTYPE_CSTA_RESPONSE;
    handleUce(std::move(message));
}

void cDataFlowManager::handleUagate(VytComMsg_t& msg, const char* sender, std::unique_ptr<cMessage> message)
{
    auto ua = std::make_unique<cUaCstaMsg>();
    if (!ua->decode(static_cast<const unsigned char*>(msg.data), msg.length))
    {
        CSTA_ERR("uaCSTA message of %d bytes does not hold its image, dropped", msg.length);
        drop(DROP_SHORT_BODY, message);
        return;
    }
    tsMessageWrapper* w = WrapperOf(*message);
    w->m_payload = ua.get();
    CSTA_INF("handle SRS_CTIGATE_MSG_UACSTA");
    m_stages->uagate(*message, sender);
}

void cDataFlowManager::handleOutsideEvent(std::unique_ptr<cMessage> message, int32_t type)
{
    switch (type)
    {
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_ON:
    case SRS_MLHG_AGENT_HUNT_MAKE_BUSY_OFF:
    case SRS_MLHG_AGENT_POST_CALL_STATE_ON:
        m_stages->sequence(*message);
        return;
    default:
        break;
    }
    CSTA_INF("handle outside event 0x%x", static_cast<unsigned>(type));
    m_stages->systemManager(*message, nullptr);
}
