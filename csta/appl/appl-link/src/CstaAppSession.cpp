// ECMA-354 application sessions.
#include "CstaAppSession.h"
#include "CstaMonitor.h"
#include "CstaMonitorRecord.h"
#include "CstaMessage.h"
#include "CstaDataFlowManager.h"

#include "CstaConnectionRecord.h"
#include "CstaHeartBeat.h"
#include "CstaMsgTypes.h"
#include "CstaNames.h"
#include "CtigateEvent.h"
#include "CstaControl.h"
#include "VytCom.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "OpLog.h"
#include "TtudMessages.h"

#include <atomic>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <list>

const char* const ECMA354_NAMESPACE = "http://www.ecma-international.org/standards/ecma-354/appl_session";

namespace
{
constexpr const char* ERR_PROTOCOL = "requestedProtocolVersionNotSupported";
constexpr const char* ERR_NO_ID = "noSessionIDAvailable";
constexpr const char* ERR_BUSY = "serverResourcesBusy";
constexpr const char* ERR_MAX_SESSIONS = "maxNumberSessions";
constexpr const char* ERR_INVALID_ID = "invalidSessionID";
constexpr int ID_ATTEMPTS = 1000;

// A new session element: every element in the ECMA-354 namespace under the
// prefix "aps" (the vendor extensions keep their own).
std::unique_ptr<cElementBase> sessionElement(const char* name)
{
    return cElementBase::Create(GetCSTATags().GetIdFromString(name), GetCSTATags(), XMLNS_NONE);
}

void prefixSessionElements(cElementBase& e)
{
    pugi::xml_node root = e.Root();
    root.append_attribute("xmlns:aps").set_value(ECMA354_NAMESPACE);
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty())
    {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (std::strcmp(n.name(), "extensions") == 0)
            continue;
        n.set_name((std::string("aps:") + n.name()).c_str());
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
}

bool respond(cElementBase& e, const tsMessageWrapper& w, eApplicationMsgType kind, const char* invokeId)
{
    prefixSessionElements(e);
    return CstaVytMessage::CstaSendXMLToApplication(e, w.m_connHandle, kind, invokeId, "", -1, nullptr);
}

int negative(const char* element, const char* traceName, const tsMessageWrapper& w, const char* error)
{
    auto e = sessionElement(element);
    if (e != nullptr)
    {
        e->SetData("errorCode/definedError", error);
        respond(*e, w, CSTA_APP_RESPONSE, w.m_invokeId);
    }
    CSTA_INF("%s sent with error %s.", traceName, error);
    return 1;
}

std::string text(const cElementBase& e, const char* path)
{
    std::string v;
    e.GetData(path, v);
    return v;
}

// The request's session id, cut to the 10 characters an id may have.
std::string requestedSessionId(const cElementBase& e)
{
    return text(e, "sessionID").substr(0, 10);
}

bool sameApplication(const CstaAppSessionRecord& s, const tsMessageWrapper& w)
{
    return s.m_ownerAddr == w.m_peerAddr;
}

// The heartbeat element of a request ("" when absent or empty).
std::string heartBeatText(const cElementBase& e)
{
    return text(e, "extensions/requestedHeartBeat");
}

int heartBeatValue(const std::string& t)
{
    return static_cast<int>(std::strtol(t.c_str(), nullptr, 10));
}

// An operator-log entry about the heartbeat of a session on its connection
// (skipped when the connection's addresses cannot be read).
void logHeartBeat(unsigned int eventId, const char* what, const CstaAppSessionRecord& s)
{
    sockAddr_t remote{}, local{};
    if (CstaConnectionRecord::getAddresses(s.m_connHndl, remote, local) != 0)
        return;
    char l[IP_ADDRESS_TEXT_SIZE], r[IP_ADDRESS_TEXT_SIZE];
    OpLogReport(__FILE__, __LINE__, 33, 1, eventId,
                "CSTA HeartBeat: %s for CSTA ip:%s port:%d, application ip:%s, port:%d, connHndl=%d, "
                "ApplicationSessionId=%s",
                what, local.ip.getIPAddressText(l, sizeof l), local.port, remote.ip.getIPAddressText(r, sizeof r),
                remote.port, s.m_connHndl, s.m_appSessionID);
}

// The monitors and route registrations of a handle no session holds any
// more go on the work thread.
void clearRecordsOfHandle(int32_t handle)
{
    // The work thread looks again: a new session on the handle keeps them.
    CstaMonitor::clearMonitorRecords(handle);
}

void startSessionTimer(const char* id, int32_t duration)
{
    VytTmTimerId timer{};
    if (CstaCreateTimer(CSTA_TIMER_APP_SESSION, id, duration * 1000, timer))
        CstaAppSessionRecord::setAppSessionTimerId(id, timer);
}

void sendTerminated(const CstaAppSessionRecord& s, const char* reason)
{
    auto e = sessionElement("ApplicationSessionTerminated");
    if (e == nullptr)
        return;
    e->SetData("sessionID", s.m_appSessionID);
    e->SetData("sessionTermReason/definedTermReason", reason);
    tsMessageWrapper target;
    target.m_connHandle = s.m_connHndl;
    const std::string invokeId = cstaGenerateInvokeId();
    respond(*e, target, CSTA_APP_EVENT, invokeId.c_str());
    CSTA_INF("ApplicationSessionTerminated sent. appSessionID=%s, termReason=%s, invokeId=%s.", s.m_appSessionID,
             reason, invokeId.c_str());
}
} // namespace

std::string cstaGenerateInvokeId()
{
    // The main thread and the work thread both draw ids: reading, advancing
    // and storing the counter is one step, so no id is handed out twice.
    static std::atomic<int> last{0};
    int current = last.load();
    int next = 0;
    do
        next = current >= 9999 ? 1 : current + 1;
    while (!last.compare_exchange_weak(current, next));
    char id[12];
    std::snprintf(id, sizeof id, "%04d", next);
    return id;
}

// ---- utilities -----------------------------------------------------------------------------

int cAppSessionUtils::validatedDuration(const char* requested)
{
    if (requested == nullptr || *requested == '\0')
        return DEFAULT_DURATION;
    const long v = std::strtol(requested, nullptr, 10);
    if (v > MAX_DURATION || v < MIN_DURATION)
    {
        const int actual = v > MAX_DURATION ? MAX_DURATION : MIN_DURATION;
        CSTA_INF("Requested duration=%s, evaluated actual duration=%d", requested, actual);
        return actual;
    }
    return static_cast<int>(v);
}

bool cAppSessionUtils::generateAppSessionId(char out[11])
{
    for (int attempt = 0; attempt < ID_ATTEMPTS; ++attempt)
    {
        uint32_t r = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1)
            return false;
        // Values above the last whole multiple of 10^9 are drawn again, so
        // that every id is equally likely.
        if (r >= 4000000000u)
            continue;
        std::snprintf(out, 11, "%09u", r % 1000000000u);
        if (!CstaAppSessionRecord::isAppSessionIDInUse(out))
            return true;
    }
    return false;
}

int cAppSessionUtils::sendStartAppSessionNegResp(const tsMessageWrapper& request, const char* error)
{
    return negative("StartApplicationSessionNegResponse", "StartApplicationSessionNegResponse", request, error);
}

int cAppSessionUtils::sendStopAppSessionNegResp(const tsMessageWrapper& request, const char* error)
{
    return negative("StopApplicationSessionNegResponse", "StopAppSessionNegResponse", request, error);
}

int cAppSessionUtils::sendResetAppSessionTimerNegResp(const tsMessageWrapper& request, const char* error)
{
    return negative("ResetApplicationSessionTimerNegResponse", "ResetAppSessionTimerNegResponse", request,
                    error);
}

int cAppSessionUtils::sendTerminateForAllAppSessions()
{
    std::list<CstaAppSessionRecord> all;
    int count = 0;
    CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(all, count);
    for (const CstaAppSessionRecord& s : all)
        if (s.m_connHndl >= CstaConnectionRecord::LAST_SOAP_HANDLE)
            sendTerminated(s, "resourceLimitation");
    return 1;
}

int cAppSessionUtils::destroyAllAppSessionTimers()
{
    std::list<CstaAppSessionRecord> all;
    int count = 0;
    CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(all, count);
    // A session without a heartbeat timer fails that cancel: nothing to do.
    for (const CstaAppSessionRecord& s : all)
    {
        if (CstaCancelTimer(CSTA_TIMER_APP_SESSION, s.m_appSessionTimerId))
            CSTA_INF("Session timer of appSessionID=%s cancelled", s.m_appSessionID);
        if (CstaCancelTimer(CSTA_TIMER_HEART_BEAT, s.m_heartBeatTimerId))
            CSTA_INF("HeartBeat timer of appSessionID=%s cancelled", s.m_appSessionID);
    }
    return 1;
}

int cAppSessionUtils::AppSessionTimeOutCallback(const char* sessionId, const VytTmTimerId& expired)
{
    CSTA_INF("AppSession timeout received. pSessionID=%s", sessionId);
    CstaAppSessionRecord s;
    const bool known = CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(sessionId, s) == 0;
    if (!known || VytTmTimerNumber(s.m_appSessionTimerId) != VytTmTimerNumber(expired))
    {
        // A stale expiry: the session is gone or has another timer by now.
        if (!known)
            CSTA_INF("App Sesion record for the timer does not exist");
        else
            CSTA_INF("Timer id stored in mem (%u) doesn't match with the notified one (%u); ignoring",
                     VytTmTimerNumber(s.m_appSessionTimerId), VytTmTimerNumber(expired));
        CSTA_INF("Cancelling the erroneous timer with timerId = %u", VytTmTimerNumber(expired));
        if (!CstaCancelTimer(CSTA_TIMER_APP_SESSION, expired))
            CSTA_INF("Cancelling the erroneous timer failed");
        return 0;
    }
    sockAddr_t remote{}, local{};
    if (CstaConnectionRecord::getAddresses(s.m_connHndl, remote, local) == 0)
    {
        char l[IP_ADDRESS_TEXT_SIZE], r[IP_ADDRESS_TEXT_SIZE];
        local.ip.getIPAddressText(l, sizeof l);
        remote.ip.getIPAddressText(r, sizeof r);
OpLogReport(__FILE__, __LINE__, 33, 1, 0x60017,
                    "Application Session timeout occurs and all monitors using this application session are deleted "
                    "for CSTA ip:%s port:%d, application ip:%s, port:%d, connHndl=%d, ApplicationSessionId=%s",
                    l, local.port, r, remote.port, s.m_connHndl, s.m_appSessionID);
        CSTA_ERR("Application Session timeout occurs and all monitors using this application session are deleted for "
                 "CSTA ip:%s port:%d, application ip:%s, port:%d, connHndl=%d, ApplicationSessionId=%s",
                 l, local.port, r, remote.port, s.m_connHndl, s.m_appSessionID);
    }
    // The supervision reads the stored session, so it ends first.
    CSTA_INF("HEART-BEAT: AppSessionTimeOutCallback() - Clearing HeartBeat Timer for SessionID=%s", s.m_appSessionID);
    cHeartBeatCore::getInstance().heartBeatClearing(s.m_appSessionID);
    if (CstaAppSessionRecord::delCstaAppSessionRecordFromMemory(s.m_appSessionID) == 0)
        CSTA_INF("AppSession Record deleted for appSessionID=%s", s.m_appSessionID);
    // The session's monitors and route registrations go on the work thread,
    // which finds no session on the handle any more.
    clearRecordsOfHandle(s.m_connHndl);
    sendTerminated(s, "sessionTimerExpired");
    CSTA_INF("Cancelling the timer with timerId = %u", VytTmTimerNumber(expired));
    if (!CstaCancelTimer(CSTA_TIMER_APP_SESSION, expired))
        CSTA_INF("Cancelling the timer failed");
    return 1;
}

// ---- the stage -------------------------------------------------------------------------------

namespace
{
tsMessageWrapper& wrapperOf(void* first)
{
    return *static_cast<tsMessageWrapper*>(first);
}

CstaAppSessionRecord& sessionOf(void* second)
{
    return *static_cast<CstaAppSessionRecord*>(second);
}

// A stop or reset names its session by id; one of another application is
// answered as an unknown one.
bool requestIsForSession(const tsMessageWrapper& w, const CstaAppSessionRecord& s)
{
    const std::string id = requestedSessionId(*w.m_element);
    if (id != std::string(s.m_appSessionID, strnlen(s.m_appSessionID, 10)))
    {
        CSTA_INF("SessionId of request (%s) does not match currently processing AppSession record (%s).", id.c_str(),
                 s.m_appSessionID);
        return false;
    }
    if (!sameApplication(s, w))
    {
        CSTA_INF("session %s belongs to another application than that of connection %d", s.m_appSessionID,
                 w.m_connHandle);
        return false;
    }
    return true;
}

int handleCtigateUnexpectedEvent(void*, void*)
{
    return 1;
}

// Run for every session in the Null pseudo-state: a standby that becomes
// the primary of its own alias takes the sessions over with their timers.
int handleVytBackupStatusEvent(void* first, void* second)
{
    const tsMessageWrapper& w = wrapperOf(first);
    const CstaAppSessionRecord& s = sessionOf(second);
    VytComBackupStatusMsg_t m;
    std::memcpy(&m, w.m_body, sizeof m);
    m.aliasName[sizeof m.aliasName - 1] = m.primary[sizeof m.primary - 1] = '\0';
    const bool wasStandby = cstaControl.m_roleKnown && !cstaControl.m_primary;
    if (!wasStandby || cstaControl.m_alias != m.aliasName || cstaControl.m_logicalName != m.primary)
        return 1;
    CSTA_INF("taking over session %s: timers of %d s and heartbeat %d s", s.m_appSessionID, s.m_duration,
             s.m_hbtDuration);
    startSessionTimer(s.m_appSessionID, s.m_duration);
    if (s.m_hbtDuration != 0)
        CstaStartHeartBeatTimer(s.m_appSessionID, s.m_hbtDuration);
    return 1;
}

int asNull_handleStartAppSessionReq(void* first, void*)
{
    return cCtigateSignalMgr::startSession(wrapperOf(first), nullptr);
}

int asNull_handleStopAppSessionReq(void* first, void*)
{
    const tsMessageWrapper& w = wrapperOf(first);
    CSTA_INF("no session %s (connection %d)", requestedSessionId(*w.m_element).c_str(), w.m_connHandle);
    cAppSessionUtils::sendStopAppSessionNegResp(w, ERR_INVALID_ID);
    return 2;
}

int asNull_handleResetAppSessionTimerReq(void* first, void*)
{
    const tsMessageWrapper& w = wrapperOf(first);
    CSTA_INF("no session %s (connection %d)", requestedSessionId(*w.m_element).c_str(), w.m_connHandle);
    cAppSessionUtils::sendResetAppSessionTimerNegResp(w, ERR_INVALID_ID);
    return 2;
}

int asActDisc_handleStartAppSessionReq(void* first, void* second)
{
    return cCtigateSignalMgr::startSession(wrapperOf(first), &sessionOf(second));
}

int asActDisc_handleStopAppSessionReq(void* first, void* second)
{
    const tsMessageWrapper& w = wrapperOf(first);
    if (!requestIsForSession(w, sessionOf(second)))
    {
        cAppSessionUtils::sendStopAppSessionNegResp(w, ERR_INVALID_ID);
        return 2;
    }
    return cCtigateSignalMgr::stopSession(w, sessionOf(second));
}

// The three reset handlers: Active, HeartBeatReEstablish and Disconnected
// (the session's state decides the rest).
int resetRequest(void* first, void* second)
{
    const tsMessageWrapper& w = wrapperOf(first);
    if (!requestIsForSession(w, sessionOf(second)))
    {
        cAppSessionUtils::sendResetAppSessionTimerNegResp(w, ERR_INVALID_ID);
        return 2;
    }
    return cCtigateSignalMgr::resetSession(w, sessionOf(second));
}

int asActive_handleResetAppSessionTimerReq(void* first, void* second)
{
    return resetRequest(first, second);
}

int asHeartBeatReEstablish_handleResetAppSessionTimerReq(void* first, void* second)
{
    return resetRequest(first, second);
}

int asDisc_handleResetAppSessionTimerReq(void* first, void* second)
{
    return resetRequest(first, second);
}

// The session's connection is gone: it waits on a placeholder; the system
// manager then handles the notice as for any connection.
int asActive_handleTtudDisconnect(void*, void* second)
{
    CstaSessionsConnectionLost(sessionOf(second).m_connHndl);
    return 1;
}

constexpr sStateEvent CtigateNullTbl[] = {
    {EvCstaBackupStatus, handleVytBackupStatusEvent},
    {EvCstaUnexpectedEvent, handleCtigateUnexpectedEvent},
};
constexpr sStateEvent CtigateAppSessionNullTbl[] = {
    {EvCstaSessionStartRequest, asNull_handleStartAppSessionReq},
    {EvCstaSessionStopRequest, asNull_handleStopAppSessionReq},
    {EvCstaSessionResetTimerRequest, asNull_handleResetAppSessionTimerReq},
    {EvCstaUnexpectedEvent, handleCtigateUnexpectedEvent},
};
constexpr sStateEvent CtigateAppSessionActiveTbl[] = {
    {EvCstaSessionStartRequest, asActDisc_handleStartAppSessionReq},
    {EvCstaSessionStopRequest, asActDisc_handleStopAppSessionReq},
    {EvCstaSessionResetTimerRequest, asActive_handleResetAppSessionTimerReq},
    {EvCstaSessionConnectionLost, asActive_handleTtudDisconnect},
    {EvCstaUnexpectedEvent, handleCtigateUnexpectedEvent},
};
constexpr sStateEvent CtigateAppSessionDisconnectedTbl[] = {
    {EvCstaSessionStartRequest, asActDisc_handleStartAppSessionReq},
    {EvCstaSessionStopRequest, asActDisc_handleStopAppSessionReq},
    {EvCstaSessionResetTimerRequest, asDisc_handleResetAppSessionTimerReq},
    {EvCstaUnexpectedEvent, handleCtigateUnexpectedEvent},
};
constexpr sStateEvent CtigateAppSessionHeartBeatReEstablishTbl[] = {
    {EvCstaSessionStartRequest, asActDisc_handleStartAppSessionReq},
    {EvCstaSessionStopRequest, asActDisc_handleStopAppSessionReq},
    {EvCstaSessionResetTimerRequest, asHeartBeatReEstablish_handleResetAppSessionTimerReq},
    {EvCstaSessionConnectionLost, asActive_handleTtudDisconnect},
    {EvCstaUnexpectedEvent, handleCtigateUnexpectedEvent},
};
constexpr sStateEvent CtigateAppSessionFsmTable[] = {
    {CtigateNull, CtigateNullTbl},
    {CtigateAppSessionNull, CtigateAppSessionNullTbl},
    {CtigateAppSessionActive, CtigateAppSessionActiveTbl},
    {CtigateAppSessionDisconnected, CtigateAppSessionDisconnectedTbl},
    {CtigateAppSessionHeartBeatReEstablish, CtigateAppSessionHeartBeatReEstablishTbl},
    {STATE_TABLE_END, nullptr},
};
static_assert(stateTableIsValid(CtigateAppSessionFsmTable, EvCstaUnexpectedEvent));

// The item of a notice about one connection: only when a session is on it.
bool connectionItem(int32_t handle, std::vector<sFsmData>& items)
{
    CstaAppSessionRecord s;
    if (handle == -1 || CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(handle, s) == 0)
        items.push_back({CTIGATE_STATEMACHINE_APP_SESSION, static_cast<uint32_t>(EvCstaSessionConnectionLost), CtigateAppSessionNull, handle});
    return true;
}
} // namespace

int cCtigateSignalMgr::initialize()
{
    m_machine = std::make_unique<cStateEventMachine>(CtigateAppSessionFsmTable, "cstaAppSessionFsm",
                                                     EvCstaUnexpectedEvent);
    CSTA_INF("cstaAppSessionFsm StateEventMachine created");
    return 1;
}

int cCtigateSignalMgr::terminate()
{
    cAppSessionUtils::destroyAllAppSessionTimers();
    m_machine.reset();
    return 1;
}

int cCtigateSignalMgr::processMsg(cMessage& message)
{
    return processMsg(WrapperOf(message));
}

int cCtigateSignalMgr::processMsg(tsMessageWrapper* w)
{
    if (w == nullptr)
        return 1;
    int result = 1;
    if (preprocessMsg(w))
        for (const sFsmData& item : m_items)
        {
            m_current = &item;
            if (item.machine == CTIGATE_STATEMACHINE_APP_SESSION)
                result = processAppSessionFsmMsg(w);
        }
    m_current = nullptr;
    m_items.clear();
    return result;
}

bool cCtigateSignalMgr::preprocessMsg(tsMessageWrapper* w)
{
    switch (w->m_msgType)
    {
    case cstatag::StartApplicationSession:
        if (w->m_element == nullptr)
            return false;
        m_items.push_back({CTIGATE_STATEMACHINE_APP_SESSION, static_cast<uint32_t>(EvCstaSessionStartRequest), CtigateAppSessionNull,
                           w->m_connHandle});
        return true;
    case cstatag::StopApplicationSession:
    case cstatag::ResetApplicationSessionTimer:
    {
        if (w->m_element == nullptr)
            return false;
        // The session named by the request, wherever it is now; else the
        // request's own connection.
        CstaAppSessionRecord s;
        const std::string id = requestedSessionId(*w->m_element);
        const int32_t handle = CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(id.c_str(), s) == 0
                                   ? s.m_connHndl
                                   : w->m_connHandle;
        m_items.push_back({CTIGATE_STATEMACHINE_APP_SESSION,
                           static_cast<uint32_t>(w->m_msgType == cstatag::StopApplicationSession
                                                     ? EvCstaSessionStopRequest
                                                     : EvCstaSessionResetTimerRequest),
                           CtigateAppSessionNull, handle});
        return true;
    }
    case VYT_MSG_COM_BACKUPSTATUS:
        m_items.push_back({CTIGATE_STATEMACHINE_APP_SESSION, static_cast<uint32_t>(EvCstaBackupStatus), CtigateNull, -1});
        return true;
    case SRS_TTUD_ERROR_MSG:
    {
        uint32_t failedType = 0;
        int32_t handle = 0;
        std::memcpy(&failedType, w->m_body, 4);
        std::memcpy(&handle, w->m_body + 4, 4);
        if (failedType != SRS_TTUD_OUT_MSG)
            return false;
        // What follows the handle of an error notice says nothing about the
        // listener: one without a handle reaches no session.
        return handle == -1 || connectionItem(handle, m_items);
    }
    case SRS_TTUD_CON_DISCONNECT_MSG:
    {
        ttudConDisconnect_t notice;
        std::memcpy(static_cast<void*>(&notice), w->m_body, sizeof notice);
        return connectionItem(notice.conHdl, m_items);
    }
    default:
        return false;
    }
}

int cCtigateSignalMgr::processAppSessionFsmMsg(tsMessageWrapper* w)
{
    if (m_machine == nullptr)
        initialize();
    const sFsmData& item = *m_current;
    const auto run = [&](int state, CstaAppSessionRecord& s) {
        CSTA_DET("session stage: message %s (0x%x) connection %d machine %s event %s state %s",
                 getVytComMsgString(static_cast<uint32_t>(w->m_msgType)), static_cast<unsigned>(w->m_msgType), item.connHandle,
                 cstaStateMachine2Str(static_cast<int32_t>(item.machine)), cstaEvent2Str(static_cast<int32_t>(item.event)),
                 cstaState2Str(state));
        return m_machine->exe(state, static_cast<int>(item.event), w, &s);
    };
    if (item.connHandle != -1)
    {
        CstaAppSessionRecord s;
        const bool found = CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(item.connHandle, s) == 0;
        if (!found)
            s = CstaAppSessionRecord();
        return run(found ? s.m_state : item.defaultState, s);
    }
    std::list<CstaAppSessionRecord> all;
    int count = 0;
    CstaAppSessionRecord::getAllCstaAppSessionRecordsFromMemory(all, count);
    int result = 1;
    cMsgIPAddress lostAddress;
    if (item.event == static_cast<uint32_t>(EvCstaSessionConnectionLost))
    {
        ttudConDisconnect_t notice;
        std::memcpy(static_cast<void*>(&notice), w->m_body, sizeof notice);
        lostAddress = notice.addr;
    }
    for (CstaAppSessionRecord& s : all)
    {
        if (item.event == static_cast<uint32_t>(EvCstaSessionConnectionLost) && s.m_connHndl >= 0)
        {
            CstaConnectionRecord c;
            if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(s.m_connHndl, c) == 0 &&
                std::memcmp(&c.m_localAddr.ip, &lostAddress, sizeof lostAddress) != 0)
            {
                CSTA_INF("not handing TTUD_DISCONNECT message for conHdl=%d because it does not affect application "
                         "session %s",
                         s.m_connHndl, s.m_appSessionID);
                continue;
            }
        }
        result = run(item.defaultState == CtigateNull ? CtigateNull : s.m_state, s);
    }
    return result;
}

int cCtigateSignalMgr::startSession(const tsMessageWrapper& w, const CstaAppSessionRecord* existing)
{
    const cElementBase& e = *w.m_element;
    if (existing != nullptr)
    {
        CSTA_INF("Application Session already existing for m_appSessionID=%s, connHndl=%d.",
                 existing->m_appSessionID, w.m_connHandle);
        cAppSessionUtils::sendStartAppSessionNegResp(w, ERR_MAX_SESSIONS);
        return 2;
    }
    const std::string applicationId = text(e, "applicationInfo/applicationID");
    const std::string duration = text(e, "requestedSessionDuration");
    const std::string heartBeat = heartBeatText(e);
    CSTA_INF("HEART-BEAT: ApplicationId[%s] SessionDuration[%s] Extensions[%s]", applicationId.c_str(),
             duration.c_str(), heartBeat.c_str());
    bool versionOk = false;
    const int offered = e.CountElements("requestedProtocolVersions", "protocolVersion");
    for (int i = 0; i < offered && !versionOk; ++i)
    {
        std::string v;
        versionOk = e.GetDataByIndex("requestedProtocolVersions", "protocolVersion", i, v) &&
                    v == XMLData::NameSpaceStr(XMLNS_ECMA323_ED4);
    }
    if (!versionOk)
    {
        CSTA_INF("Protocol version was not requested, send negative response.");
        cAppSessionUtils::sendStartAppSessionNegResp(w, ERR_PROTOCOL);
        return 2;
    }
    CstaAppSessionRecord s;
    if (!cAppSessionUtils::generateAppSessionId(s.m_appSessionID))
    {
        cAppSessionUtils::sendStartAppSessionNegResp(w, ERR_NO_ID);
        return 2;
    }
    std::snprintf(s.m_appSessionInfo, sizeof s.m_appSessionInfo, "%s", applicationId.c_str());
    s.m_connHndl = w.m_connHandle;
    s.m_duration = cAppSessionUtils::validatedDuration(duration.c_str());
    s.m_state = CtigateAppSessionActive;
    s.m_ownerAddr = w.m_peerAddr;
    if (!heartBeat.empty())
        s.m_hbtDuration = cHeartBeatCore::getInstance().heartBeatStartTimer(heartBeatValue(heartBeat), s);
    if (CstaAppSessionRecord::putCstaAppSessionRecordIntoMemory(s) != 0)
    {
        cAppSessionUtils::sendStartAppSessionNegResp(w, ERR_BUSY);
        return 2;
    }
    CSTA_INF("New AppSessionRecord created in memory: m_appSessionID=%s, m_appSessionInfo=%s, m_connHndl=%d, "
             "m_duration=%d, m_state=%d, m_hbtDuration=%d",
             s.m_appSessionID, s.m_appSessionInfo, s.m_connHndl, s.m_duration, s.m_state, s.m_hbtDuration);
    startSessionTimer(s.m_appSessionID, s.m_duration);
    if (s.m_hbtDuration > 0 && !CstaStartHeartBeatTimer(s.m_appSessionID, s.m_hbtDuration))
        CSTA_ERR("HEART-BEAT: heartbeat timer of session %s not started", s.m_appSessionID);
    auto r = sessionElement("StartApplicationSessionPosResponse");
    r->SetData("sessionID", s.m_appSessionID);
    r->SetData("actualProtocolVersion", XMLData::NameSpaceStr(XMLNS_ECMA323_ED4));
    r->SetData("actualSessionDuration", std::to_string(s.m_duration));
    r->SetData("extensions/actualHeartBeat", std::to_string(s.m_hbtDuration));
    respond(*r, w, CSTA_APP_RESPONSE, w.m_invokeId);
    return 2;
}

int cCtigateSignalMgr::stopSession(const tsMessageWrapper& w, const CstaAppSessionRecord& s)
{
    if (CstaCancelTimer(CSTA_TIMER_APP_SESSION, s.m_appSessionTimerId))
        CSTA_INF("AppSession timer cancelled for %s", s.m_appSessionID);
    cHeartBeatCore::getInstance().heartBeatClearing(s.m_appSessionID);
    CstaAppSessionRecord::delCstaAppSessionRecordFromMemory(s.m_appSessionID);
    clearRecordsOfHandle(s.m_connHndl);
    auto r = sessionElement("StopApplicationSessionPosResponse");
    respond(*r, w, CSTA_APP_RESPONSE, w.m_invokeId);
    return 2;
}

int cCtigateSignalMgr::resetSession(const tsMessageWrapper& w, CstaAppSessionRecord& s)
{
    cHeartBeatCore& core = cHeartBeatCore::getInstance();
    const std::string heartBeat = heartBeatText(*w.m_element);
    const std::string requestedDuration = text(*w.m_element, "requestedSessionDuration");
    CSTA_INF("HEART-BEAT: SessionId[%s] SessionDuration[%s] Extensions[%s]", s.m_appSessionID,
             requestedDuration.c_str(), heartBeat.c_str());
    const bool disconnected = s.m_state == CtigateAppSessionDisconnected;
    if (disconnected)
    {
        // The application is back on a new connection: the session moves to it.
        CstaAppSessionRecord other;
        if (CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(w.m_connHandle, other) == 0)
        {
            CSTA_INF("Connection handle %d already has SessionId %s.", w.m_connHandle, other.m_appSessionID);
            cAppSessionUtils::sendResetAppSessionTimerNegResp(w, ERR_MAX_SESSIONS);
            return 2;
        }
        CstaAppSessionRecord::updateAppSessionConnHndl(s.m_appSessionID, w.m_connHandle);
        CstaMonitorRecord::setMonitorConnHndl(s.m_connHndl, w.m_connHandle);
        s.m_connHndl = w.m_connHandle;
    }
    else if (s.m_connHndl != w.m_connHandle)
    {
        CSTA_INF("Request came on connection %d while %s on connection %d. Reject ResetAppSessionTimer request",
                 w.m_connHandle, s.m_state == CtigateAppSessionHeartBeatReEstablish ? "in reestablish state" : "already active",
                 s.m_connHndl);
        cAppSessionUtils::sendResetAppSessionTimerNegResp(w, ERR_INVALID_ID);
        return 2;
    }
    const bool asksHeartBeat = !heartBeat.empty() && heartBeat != "0";
    if (s.m_state == CtigateAppSessionHeartBeatReEstablish)
    {
        // The second reset with a heartbeat confirms it: the hunt groups go
        // back to the application.
        if (asksHeartBeat)
        {
            logHeartBeat(0x60016, "Application heartBeat re-established and Application is in control of hunt groups",
                         s);
            core.heartBeatResetMlhgHuntMode(s.m_appSessionID);
        }
        CstaAppSessionRecord::setAppSessionState(s.m_appSessionID, CtigateAppSessionActive);
        s.m_state = CtigateAppSessionActive;
    }
    const int duration = cAppSessionUtils::validatedDuration(requestedDuration.c_str());
    if (duration != s.m_duration)
        CstaAppSessionRecord::setAppSessionDuration(s.m_appSessionID, duration);
    if (!CstaCancelTimer(CSTA_TIMER_APP_SESSION, s.m_appSessionTimerId))
        CSTA_INF("Timer did not exist. We are probably on failed over node. Create new timer.");
    startSessionTimer(s.m_appSessionID, duration);
    int requested = 0;
    if (disconnected)
        requested = heartBeat.empty() ? 0 : heartBeatValue(heartBeat);
    else if (asksHeartBeat)
    {
        // A heartbeat asked for after none or a lost one: the session
        // re-establishes it, confirmed by the next reset.
        if (s.m_hbtDuration == 0)
        {
            logHeartBeat(0x60015, "Application attempts to re-establish the control of hunt groups", s);
            CstaAppSessionRecord::setAppSessionState(s.m_appSessionID, CtigateAppSessionHeartBeatReEstablish);
        }
        requested = heartBeatValue(heartBeat);
    }
    const int granted = core.heartBeatReset(requested, s.m_appSessionID, duration);
    if (disconnected)
        CstaAppSessionRecord::setAppSessionState(s.m_appSessionID, CtigateAppSessionActive);
    auto r = sessionElement("ResetApplicationSessionTimerPosResponse");
    r->SetData("actualSessionDuration", std::to_string(duration));
    r->SetData("extensions/actualHeartBeat", std::to_string(granted));
    respond(*r, w, CSTA_APP_RESPONSE, w.m_invokeId);
    return 2;
}

void CstaSessionsConnectionLost(int32_t connHandle)
{
    CstaAppSessionRecord s;
    if (connHandle < 0 || CstaAppSessionRecord::getCstaAppSessionRecordFromMemory(connHandle, s) != 0)
        return;
    if (s.m_state != CtigateAppSessionActive && s.m_state != CtigateAppSessionHeartBeatReEstablish)
        return;
    // The supervision treats a Disconnected session apart, so the state is
    // set first.
    CstaAppSessionRecord::setAppSessionState(s.m_appSessionID, CtigateAppSessionDisconnected);
    cHeartBeatCore::getInstance().heartBeatClearing(s.m_appSessionID);
    // The session waits on a placeholder handle for its application, and
    // its monitors wait with it.
    const int32_t placeholder = CstaConnectionRecord::getNextDisconnectHandle();
    CstaMonitorRecord::setMonitorConnHndl(connHandle, placeholder);
    CstaAppSessionRecord::updateAppSessionConnHndl(s.m_appSessionID, placeholder);
    CSTA_INF("session %s of connection %d waits on %d", s.m_appSessionID, connHandle, placeholder);
}
