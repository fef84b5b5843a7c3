// System status, link supervision and system services.
#include "CstaSysStatus.h"

#include "CstaAlarm.h"
#include "CstaAppSession.h"
#include "CstaConnectionRecord.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaTtud.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "CstaXml.h"
#include "OpLog.h"
#include "OpOperationMode.h"
#include "OpOvl.h"
#include "SdalCstaApp.h"
#include "VytTm.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

namespace
{
// Status shared by the handlers and timer callbacks below. Changes go through setSysStatus, apart
// from reset, and a heartbeat request carries whatever value stands here when it is sent.
eCstaStatus gStatus = CSTA_STATUS_INITIAL;

// Event set 217's application-link and system-status events.
constexpr int EVENT_APP_UP = 32;
constexpr int EVENT_APP_FAILED = 34;
constexpr int EVENT_APP_RETRIEVED = 35;
constexpr int EVENT_SYSTEM_STATUS = 36;
// These codes go to SetSDALCstaAppStatus next to the matching event: 32 with 1, 34 with 2 and 35
// with 3.
constexpr int APP_STATUS_UP = 1;
constexpr int APP_STATUS_FAILED = 2;
constexpr int APP_STATUS_RETRIEVED = 3;
// The operation-mode function of the CSTA service in split-brain operation.
constexpr int OP_FUNCTION_SPLIT_BRAIN = 26;

// A SystemStatus request with the status text (and the register id of an
// enterprise gateway's connection); false when it was not sent.
bool sendStatusRequest(int32_t connHandle, const char* statusText, const char* regId, std::string& invokeId)
{
    auto e = cElementBase::Create(cstatag::SystemStatus, GetCSTATags());
    if (e == nullptr)
        return false;
    e->SetData("systemStatus", statusText);
    if (regId != nullptr)
        e->SetData("sysStatRegisterID", regId);
    // The caller gets the id back to store it with the new-connection timer. The application's
    // answer is later matched against that stored id, so a caller that arms a timer must pass on
    // this very value.
    invokeId = cstaGenerateInvokeId();
    return CstaVytMessage::CstaSendXMLToApplication(*e, connHandle, CSTA_APP_REQUEST, invokeId.c_str(), "", -1,
                                                    nullptr);
}

// The register id a SystemStatus to an enterprise gateway carries: its
// gateway id.
std::string gatewayRegId(int32_t connHandle)
{
    char id[33];
    CstaConnectionRecord::generateSysRegID(true, connHandle, id);
    return id;
}

// Yields an empty string when the connection has no record, so the result can go straight into an
// event.
std::string storedRegId(int32_t connHandle)
{
    CstaConnectionRecord r;
    return CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) == 0 ? r.m_sysStatRegId : "";
}

// The answer carries the request's invoke id, which ties the two together for the application.
// Without a child name the element is sent empty; a null value is sent as empty text.
void respond(int tag, const tsMessageWrapper& w, int32_t connHandle, const char* child = nullptr,
             const char* value = nullptr)
{
    auto e = cElementBase::Create(tag, GetCSTATags());
    if (e == nullptr)
        return;
    if (child != nullptr)
        e->SetData(child, value != nullptr ? value : "");
    CstaVytMessage::CstaSendXMLToApplication(*e, connHandle, CSTA_APP_RESPONSE, w.m_invokeId, "", -1, nullptr);
}

void operationError(const char* value, const tsMessageWrapper& w, int32_t connHandle)
{
    CstaVytMessage::CstaSendCSTAErrorToApplication(value, w.m_invokeId, connHandle, cstatag::Operation, "");
}

bool isEnterpriseGateway(int32_t connHandle)
{
    return CstaVytData::GetPelantrovaEBG(connHandle);
}

void traceDisconnect(const char* reason, int32_t connHandle)
{
    // The pointers start on empty text and are checked for null again below, because they are
    // printed with %s.
    const char* remote = "";
    const char* local = "";
    unsigned short remotePort = 0, localPort = 0;
    char proc[16] = {};
    CstaConnectionRecord::getStrAddresses(connHandle, remote, remotePort, local, localPort);
    CstaConnectionRecord::getTTUDProc(connHandle, proc);
    CSTA_ERR("%s (SRS_TTUD_CON_DISCONNECT_MSG) local ip = %s, local port = %d, remote ip = %s, remote port = %d, "
             "conHdl = %d through %s",
             reason, local != nullptr ? local : "", localPort, remote != nullptr ? remote : "", remotePort,
             connHandle, proc);
}
} // namespace

// Handles three cases in this order: a connection that already has a register id, a request that
// does not ask for systemStatus, and a first registration. The order matters, since a repeated
// request is settled before its requestTypes are considered.
void cCstaSystemRegister::processIncomingMsg(const tsMessageWrapper& w)
{
    std::string wanted;
    w.m_element->GetData("requestTypes/systemStatus", wanted);
    // Both XML spellings of a true boolean are accepted; a missing element leaves wanted empty and
    // counts as not asked.
    const bool asked = wanted == "true" || wanted == "1";
    CstaConnectionRecord r;
    const bool known = CstaConnectionRecord::getCstaConnectionRecordFromMemory(w.m_connHandle, r) == 0;
    const bool soap = known && r.m_connType == CONN_TYPE_SOAP;
    const bool gateway = soap && isEnterpriseGateway(w.m_connHandle);
    char id[33];
    CstaConnectionRecord::generateSysRegID(gateway, w.m_connHandle, id);
    if (known && r.m_sysStatRegId[0] != '\0')
    {
        // A SOAP application that is no gateway may register again: its connection is replaced and
        // the new id is sent on the new handle, because the old one has been disconnected by then.
        // Gateways and other connection types get featureAlreadySet and keep their id.
        if (soap && !gateway)
        {
            int32_t handle = w.m_connHandle;
            replaceSOAPConnection("SystemRegister", w.m_connHandle, handle, w.m_invokeId, id);
            cCstaSystemRegister::sendSystemRegisterResponse(id, w.m_invokeId, handle);
            return;
        }
        CSTA_ERR("Invalid SystemRegister message already received for connectionHandle=%d, and sysRegisterId=%s",
                 w.m_connHandle, r.m_sysStatRegId);
        operationError("featureAlreadySet", w, w.m_connHandle);
        return;
    }
    if (!asked)
    {
        CSTA_ERR("UnSupported System Register Request Received");
        operationError("invalidParameterValue", w, w.m_connHandle);
        // The SOAP application's next request starts a new connection.
        if (soap)
            CstaConnectionRecord::delCstaConnectionRecordFromMemory(w.m_connHandle);
        return;
    }
    // The id is stored before it is sent, so that a later RequestSystemStatus presenting it finds
    // the same value in the record.
    if (CstaConnectionRecord::setSysStatRegId(w.m_connHandle, id) != 0)
    {
        CSTA_ERR("Not able to update new SysRegID");
        return;
    }
    CSTA_INF("updating Connection record with SysStatRegID %s", id);
    cCstaSystemRegister::sendSystemRegisterResponse(id, w.m_invokeId, w.m_connHandle);
}

// Answers with the current status and, for SOAP connections, also settles the register id and
// starts link supervision. The handle may change halfway, so the steps after the replacement use
// handle and not w.m_connHandle.
void cCstaRequestSystemStatus::processIncomingMsg(const tsMessageWrapper& w)
{
    std::string presented;
    w.m_element->GetData("sysStatRegisterID", presented);
    // The overload state is turned into a status first. If that changes the status, the
    // connections on record are told before this request is answered.
    cSysStatus::setSysStatus(OpOvl_get_ovl_state() ? CSTA_STATUS_OVERLOAD_REACHED : CSTA_STATUS_NORMAL, true);
    // The status is read back instead of reusing the value just set, because setSysStatus can turn
    // normal into partially disabled. In split-brain operation the answer is therefore
    // "partiallyDisabled".
    const std::string status = cSysStatus::getSysStatusString(cSysStatus::getSysStatus());
    int32_t handle = w.m_connHandle;
    CstaConnectionRecord r;
    bool soap = false, same = false, gateway = false;
    // Without a record the three flags stay false, and the request gets a plain answer with no id
    // change and no supervision.
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(handle, r) == 0)
    {
        soap = r.m_connType == CONN_TYPE_SOAP;
        same = presented == r.m_sysStatRegId;
        gateway = soap && isEnterpriseGateway(handle);
    }
    char id[33] = {};
    // A gateway that presents its stored id keeps its connection and has the id generated and
    // stored again. Another SOAP application with the right id needs no change, so neither branch
    // runs for it.
    if (soap && same && gateway)
    {
        CstaConnectionRecord::generateSysRegID(true, handle, id);
        if (CstaConnectionRecord::setSysStatRegId(handle, id) == 0)
            CSTA_INF("updating Connection record with SysStatRegID %s", id);
    }
    else if (soap && !same)
    {
        // A SOAP application presenting an id other than the stored one, or none while one is
        // stored, is moved to a new connection under a newly generated id.
        CstaConnectionRecord::generateSysRegID(gateway, handle, id);
        replaceSOAPConnection("RequestSystemStatus", w.m_connHandle, handle, w.m_invokeId, id);
    }
    respond(cstatag::RequestSystemStatusResponse, w, handle, "systemStatus", status.c_str());
    // A heartbeat time of 0 switches supervision off for this connection, so no timer is started
    // and no status update is written.
    if (!soap || CstaVytData::GetHeartbeatTimer(handle) == 0)
        return;
    if (gateway)
    {
        CSTA_INF("Starting Pelantrova connection (no heartbeat yet!!!) connHdl=%d", handle);
        // A gateway gets no request now. The repeat timer runs first and its expiry sends the
        // first heartbeat, whereas other SOAP applications are sent "enabled" at once.
        CstaCreateRedoNewConnectionTimer(handle);
        CstaSendAppLinkEvent(EVENT_APP_UP, storedRegId(handle).c_str(), "CSTA Application Connection State is Up");
        CstaConnectionRecord::SetSDALCstaAppStatus(handle, SDAL::UPD_APP_CONN_STATUS, APP_STATUS_UP, 0);
    }
    else
    {
        CSTA_INF("Starting SOAP connection heartbeat connHdl=%d", handle);
        cSysStatus::sendSysStatusEnabled(handle);
    }
    CstaConnectionRecord::SetSDALCstaAppStatus(handle, SDAL::UPD_SOAP_HB_STATUS, 0, 1);
}

void cCstaSystemStatus::processIncomingMsg(const tsMessageWrapper& w)
{
    // The response goes out first, since a disabled report from a SOAP application leads to a
    // disconnect a few lines further down.
    respond(cstatag::SystemStatusResponse, w, w.m_connHandle);
    std::string reported;
    w.m_element->GetData("systemStatus", reported);
    eCstaConnectionType type = CONN_TYPE_TTUD;
    if (reported == "disabled" && CstaConnectionRecord::getConnectionType(w.m_connHandle, type) == 0 &&
        type == CONN_TYPE_SOAP)
        cSysStatus::NewConnectionTimeoutCallback(w.m_connHandle, true);
}

// Closes one round of the heartbeat: the answer stops the new-connection timer, and for SOAP
// connections the repeat timer is started for the next round.
void cCstaSystemStatusResponse::processIncomingMsg(const tsMessageWrapper& w)
{
    const eCstaStatus s = cSysStatus::getSysStatus();
    if (s == CSTA_STATUS_MESSAGES_LOST || s == CSTA_STATUS_OVERLOAD_RELIEVED)
        cSysStatus::setSysStatus(CSTA_STATUS_NORMAL, true);
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    // An empty stored id means that no answer is awaited. Otherwise the first four characters must
    // agree, so an answer to an earlier request does not stop the timer of the current one.
    if (CstaConnectionRecord::getTimerData(w.m_connHandle, &timer, &invokeId) != 0 || invokeId[0] == '\0' ||
        std::strncmp(invokeId, w.m_invokeId, 4) != 0)
        return;
    // The record holds one timer at a time. The waiting timer must be cancelled before the repeat
    // timer is stored over it, or its id would be lost.
    CstaCancelNewConnectionTimer(w.m_connHandle);
    CSTA_DET("link of connection %d confirmed", w.m_connHandle);
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(w.m_connHandle, r) != 0 ||
        r.m_connType != CONN_TYPE_SOAP)
        return;
    // A retry count above 0 means the failed event was sent when the first answer stayed out, so
    // the recovery is reported now. After an answer at the first attempt the count is 0 and no
    // event is sent.
    if (isEnterpriseGateway(w.m_connHandle) && r.m_retryCount != 0)
    {
        CstaSendAppLinkEvent(EVENT_APP_RETRIEVED, r.m_sysStatRegId, "CSTA Application Connection State is Retrieved");
        CstaConnectionRecord::SetSDALCstaAppStatus(w.m_connHandle, SDAL::UPD_APP_CONN_STATUS, APP_STATUS_RETRIEVED,
                                                   0);
    }
    CstaCreateRedoNewConnectionTimer(w.m_connHandle);
}

namespace
{
// Statuses without a case of their own, such as normal, messagesLost and overloadImminent, are
// provisioned as OTHER.
int32_t provisionedStatusCode(eCstaStatus status)
{
    switch (status)
    {
    case CSTA_STATUS_ENABLED: return SDAL::CSTA_SYSTEM_STATUS_ENABLED;
    case CSTA_STATUS_DISABLED: return SDAL::CSTA_SYSTEM_STATUS_DISABLED;
    case CSTA_STATUS_PARTIALLY_DISABLED: return SDAL::CSTA_SYSTEM_STATUS_PARTIALLY_DISABLED;
    case CSTA_STATUS_OVERLOAD_REACHED: return SDAL::CSTA_SYSTEM_STATUS_OVERLOAD_REACHED;
    case CSTA_STATUS_OVERLOAD_RELIEVED: return SDAL::CSTA_SYSTEM_STATUS_OVERLOAD_RELIEVED;
    default: return SDAL::CSTA_SYSTEM_STATUS_OTHER;
    }
}
} // namespace

void CstaSendAppLinkEvent(int eventNumber, const char* regId, const char* text)
{
    CstaSendEvent(eventNumber, "SERVER:CSTA_App", regId, text);
}

// Starts the wait for the answer to a SystemStatus request. invokeId must be the id of that
// request, because it is stored with the timer and compared when the answer or the expiry arrives.
// Returns false if no timer runs.
bool CstaCreateNewConnectionTimer(int32_t connHandle, const char* invokeId, int32_t retry)
{
    int32_t duration = cSysStatus::NEW_CONNECTION_MS;
    if (CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle))
    {
        // The retry count is kept for these connections alone. It is written before the duration
        // check, so it is updated even when no timer is started.
        CstaConnectionRecord::setRetryCount(connHandle, retry);
        // The provisioned value is converted from seconds to milliseconds: 5 gives 5000. Other
        // connections use the fixed NEW_CONNECTION_MS.
        duration = CstaVytData::GetHeartbeatWatchDogTimer(connHandle) * 1000;
        if (duration == 0)
        {
            CSTA_WRN("CreateNewConnectionTimer: Heartbeat timer is 0, not starting timer");
            return false;
        }
    }
    VytTmTimerId timer{};
    const std::string key = std::to_string(connHandle);
    if (!CstaCreateTimer(CSTA_TIMER_NEW_CONNECTION, key.c_str(), duration, timer))
        return false;
    // Storing timer and invoke id together lets the expiry callback tell this timer from one that
    // has been replaced.
    CstaConnectionRecord::putTimerData(connHandle, &timer, invokeId);
    return true;
}

// Starts the pause before the next heartbeat request. It shares the record's single timer entry
// with the new-connection timer, and the retry count is left as it is.
bool CstaCreateRedoNewConnectionTimer(int32_t connHandle)
{
    int32_t duration = cSysStatus::REDO_CONNECTION_MS;
    if (CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle))
    {
        duration = CstaVytData::GetHeartbeatTimer(connHandle) * 1000;
        if (duration == 0)
        {
            CSTA_WRN("CreateRedoNewConnectionTimer: Heartbeat timer is 0, not starting timer");
            return false;
        }
    }
    VytTmTimerId timer{};
    const std::string key = std::to_string(connHandle);
    if (!CstaCreateTimer(CSTA_TIMER_REDO_NEW_CONNECTION, key.c_str(), duration, timer))
        return false;
    // The fixed invoke id marks the entry as a repeat timer; RedoConnectionTimeoutCallback drops
    // an expiry when the entry holds another id.
    CstaConnectionRecord::putTimerData(connHandle, &timer, CSTA_REDO_TIMER_INVOKE_ID);
    return true;
}

void CstaCancelNewConnectionTimer(int32_t connHandle)
{
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    if (CstaConnectionRecord::getTimerData(connHandle, &timer, &invokeId) != 0)
        return;
    // getTimerData hands out a pointer, so the timer id is copied before the entry is cleared.
    const VytTmTimerId stored = *timer;
    CstaCancelTimer(CSTA_TIMER_NEW_CONNECTION, stored);
    // The empty invoke id makes an expiry that is already on its way count as stale, and a second
    // answer to the same request is ignored.
    CstaConnectionRecord::putTimerData(connHandle, nullptr, "");
}

void cCstaSystemRegister::sendSystemRegisterResponse(const char* regId, const char* invokeId, int32_t connHandle)
{
    auto e = cElementBase::Create(cstatag::SystemRegisterResponse, GetCSTATags());
    if (e == nullptr)
        return;
    e->SetData("sysStatRegisterID", regId != nullptr ? regId : "");
    CstaVytMessage::CstaSendXMLToApplication(*e, connHandle, CSTA_APP_RESPONSE, invokeId, "", -1, nullptr);
}

// Moves a SOAP application to a new connection handle: the record is copied, the old connection is
// closed, and the copy is saved under the new handle. Callers must send their response to
// newHandle afterwards.
void replaceSOAPConnection(const char* requestName, int32_t oldHandle, int32_t& newHandle, const char* invokeId,
                           const char* regId)
{
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(oldHandle, r) != 0)
    {
        // With no record there is nothing to move, and the caller goes on with the handle it had.
        newHandle = oldHandle;
        return;
    }
    CSTA_INF("received a %s on SOAP connection (SRS_TTUD_CON_DISCONNECT_MSG) local ip = %s, local port = %d, "
             "remote ip = %s, remote port = %d, conHdl = %d through %s",
             requestName, r.m_localAddrText, r.m_localAddr.port, r.m_remoteAddrText, r.m_remoteAddr.port, oldHandle,
             r.m_ttudProc);
    VytComMsgInfo_t info{};
    char id[5];
    CstaFormatInvokeId(invokeId, id);
    // The open client request is taken off the old handle before the disconnect and put under the
    // new one below, so that the caller's response can still be matched to it.
    const bool pending = CstaVytMessage::RemoveSoapClientRequest(id, oldHandle, info);
    CstaVytMessage::DisconnectFromApplication(oldHandle, false);
    CstaConnectionRecord::clearIPConnections(oldHandle);
    if (!CstaConnectionRecord::getNextSOAPConnectionHandle(newHandle))
    {
        CSTA_ERR("No SOAP connection handle left to replace connection %d", oldHandle);
        return;
    }
    // The copy keeps addresses, connection type and process. Timer, invoke id, retry count and
    // flags are cleared, as they belong to the supervision of the old connection; the caller
    // starts supervision anew where it is wanted.
    r.m_connHandle = newHandle;
    std::snprintf(r.m_sysStatRegId, sizeof r.m_sysStatRegId, "%s", regId != nullptr ? regId : "");
    r.m_timerId = VytTmTimerId{};
    std::memset(r.m_timerInvokeId, 0, sizeof r.m_timerInvokeId);
    r.m_retryCount = 0;
    r.m_flags = 0;
    if (pending)
        CstaVytMessage::SetSoapClientRequest(id, newHandle, &info);
    if (CstaConnectionRecord::putCstaConnectionRecordIntoMemory(r) != 0)
    {
        CSTA_ERR("Failed to save connection record");
        return;
    }
    CSTA_INF("SOAP %s (SRS_TTUD_CON_NEW_MSG) :(local ip = %s),(local port = %d),(remote ip = %s),(remote port = %d),"
             "(conHdl = %d) through %s",
             requestName, r.m_localAddrText, r.m_localAddr.port, r.m_remoteAddrText, r.m_remoteAddr.port, newHandle,
             r.m_ttudProc);
}

eCstaStatus cSysStatus::getSysStatus()
{
    return gStatus;
}

// Returns to the initial state without telling the applications.
void cSysStatus::reset()
{
    gStatus = CSTA_STATUS_INITIAL;
}

const char* cSysStatus::getSysStatusString(int32_t status)
{
    switch (status)
    {
    case CSTA_STATUS_INITIALIZING: return "initializing";
    case CSTA_STATUS_NORMAL: return "normal";
    case CSTA_STATUS_ENABLED: return "enabled";
    case CSTA_STATUS_OVERLOAD_REACHED: return "overloadReached";
    case CSTA_STATUS_OVERLOAD_IMMINENT: return "overloadImminent";
    case CSTA_STATUS_MESSAGES_LOST: return "messagesLost";
    case CSTA_STATUS_OVERLOAD_RELIEVED: return "overloadRelieved";
    case CSTA_STATUS_DISABLED: return "disabled";
    case CSTA_STATUS_PARTIALLY_DISABLED: return "partiallyDisabled";
    // The initial status has no text of its own and ends here. sendSysStatus takes "null" as the
    // sign that there is nothing to report.
    default: return "null";
    }
}

// Sets the status and, with report, tells the applications. The split-brain replacement comes
// before the comparison with the current status, so a repeated normal on such a node compares as
// partially disabled and is not reported again.
void cSysStatus::setSysStatus(eCstaStatus status, bool report)
{
    // A node in split-brain operation runs the CSTA function partially
    // disabled; a query the operation-mode table cannot answer keeps normal.
    if (status == CSTA_STATUS_NORMAL)
    {
        int mode = 0;
        const bool splitBrain = CheckOperationMode(OP_FUNCTION_SPLIT_BRAIN, &mode);
        if (mode != 0)
            CSTA_INF("Call to CheckOperationMode during setSysStatusAsync FAILED!!!");
        else if (splitBrain)
        {
            CSTA_INF("CSTA System Status set to Partially Disabled. CTIGATE is operating in split brain mode");
            OpLogReport(__FILE__, __LINE__, 29, 1, 0x6000E,
                        "CSTA System Status set to Partially Disabled. CTIGATE is operating in split brain mode");
            status = CSTA_STATUS_PARTIALLY_DISABLED;
        }
    }
    if (status == gStatus)
    {
        CSTA_DET("Same status as existing; No change in status");
        return;
    }
    // Leaving overload is reported in two steps. Going from overloadReached to normal, the
    // applications receive overloadRelieved and then normal. The first is sent directly, without
    // passing through gStatus.
    if ((gStatus == CSTA_STATUS_OVERLOAD_REACHED || gStatus == CSTA_STATUS_OVERLOAD_IMMINENT) &&
        (status == CSTA_STATUS_NORMAL || status == CSTA_STATUS_PARTIALLY_DISABLED) && report)
    {
        sendSysStatus(CSTA_STATUS_OVERLOAD_RELIEVED);
        OpLogReport(__FILE__, __LINE__, 20, 1, 0x6000F,
                    "CSTA SystemStatus overload has been relieved. MakeCall Responses are received before the "
                    "overload manager time-out");
    }
    if (status == CSTA_STATUS_OVERLOAD_REACHED)
        OpLogReport(__FILE__, __LINE__, 20, 1, 0x60010,
                    "CSTA SystemStatus has entered overload. MakeCall Responses are timing out or being rejected");
    // The new value is stored before it is sent, so code that reads the status during the report
    // sees the new one.
    gStatus = status;
    CSTA_DET("New status reported %d", status);
    if (report)
        sendSysStatus(status);
    // These three are passing states: they are reported once and then count as normal. Two
    // messagesLost in a row are therefore both reported, because the second is compared with
    // normal. The assignment is direct, so no report of normal follows and the split-brain check
    // is not made.
    if (gStatus == CSTA_STATUS_ENABLED || gStatus == CSTA_STATUS_MESSAGES_LOST ||
        gStatus == CSTA_STATUS_OVERLOAD_RELIEVED)
        gStatus = CSTA_STATUS_NORMAL;
}

void cSysStatus::reportMessagesLost()
{
    // messagesLost falls back to normal once reported; a lasting status
    // other than normal (split-brain operation, overload, disabled) is set
    // and reported again behind it.
    const eCstaStatus before = gStatus;
    // Going from overloadReached to messagesLost sends no overloadRelieved, as that needs normal
    // or partially disabled as the new status. The applications receive messagesLost and then
    // overloadReached again.
    setSysStatus(CSTA_STATUS_MESSAGES_LOST, true);
    if (before == CSTA_STATUS_PARTIALLY_DISABLED || before == CSTA_STATUS_OVERLOAD_REACHED ||
        before == CSTA_STATUS_OVERLOAD_IMMINENT || before == CSTA_STATUS_DISABLED)
        setSysStatus(before, true);
}

// Reports a status to the event system, to the provisioned data and to the connections on record,
// in that order. The first two happen even when no application is connected.
void cSysStatus::sendSysStatus(eCstaStatus status)
{
    const char* text = getSysStatusString(status);
    if (std::strcmp(text, "null") == 0)
        return;
    CstaSendEvent(EVENT_SYSTEM_STATUS, "SERVER:SystemStatus", text, nullptr);
    SDAL::sdalCstaAppDataModifier::setCstaSystemStatus(provisionedStatusCode(status), true);
    std::list<CstaConnectionRecord> all;
    int count = 0;
    CstaConnectionRecord::getAllCstaConnectionRecordsFromMemory(all, count);
    if (count == 0)
    {
        CSTA_DET("No connection to report to");
        return;
    }
    for (const CstaConnectionRecord& r : all)
    {
        std::string invokeId;
        const bool gateway = CstaConnectionRecord::isConnectionHandleForPelantrova(r.m_connHandle);
        // The string is held in a local variable because the request is given a pointer into it.
        // Connections that are no gateways pass null, which leaves the register id out of the
        // message.
        const std::string regId = gateway ? gatewayRegId(r.m_connHandle) : std::string();
        // An answer is awaited for "enabled" alone. Other statuses are sent without a timer and
        // leave a running heartbeat untouched.
        if (sendStatusRequest(r.m_connHandle, text, gateway ? regId.c_str() : nullptr, invokeId) &&
            status == CSTA_STATUS_ENABLED)
            CstaCreateNewConnectionTimer(r.m_connHandle, invokeId.c_str(), 0);
    }
}

// Sends the first heartbeat request of a SOAP connection that is no gateway, hence without a
// register id. The answer to it starts the repeat timer.
void cSysStatus::sendSysStatusEnabled(int32_t connHandle)
{
    std::string invokeId;
    sendStatusRequest(connHandle, "enabled", nullptr, invokeId);
    CstaCreateNewConnectionTimer(connHandle, invokeId.c_str(), 0);
}

void cSysStatus::NewConnectionTimeoutCallback(int32_t connHandle, const VytTmTimerId& expired)
{
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    // An expiry counts if the record still awaits an answer and names this very timer. If timer 7
    // expires just after timer 8 was stored, the numbers differ and the expiry is dropped. When no
    // timer data can be read, the call goes on to the other overload, which checks the record
    // itself.
    if (CstaConnectionRecord::getTimerData(connHandle, &timer, &invokeId) == 0 &&
        (invokeId[0] == '\0' || VytTmTimerNumber(*timer) != VytTmTimerNumber(expired)))
    {
        CSTA_DET("stale new-connection timer of connection %d", connHandle);
        return;
    }
    NewConnectionTimeoutCallback(connHandle, false);
}

// Decides between another heartbeat attempt and a disconnect. The retries are open to gateway
// connections after a timeout; with disabled set, or on other connections, the link is closed at
// once.
void cSysStatus::NewConnectionTimeoutCallback(int32_t connHandle, bool disabled)
{
    CstaConnectionRecord r;
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) != 0)
    {
        CstaVytMessage::DisconnectFromApplication(connHandle, false);
        return;
    }
    const char* reason = "systemStatus(disabled)";
    if (!disabled)
    {
        reason = "newConnection timeout";
        if (CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle))
        {
            SDAL::cCstaAppData app;
            const int32_t n = r.m_retryCount;
            // The limit comes from the application's data, or is 3 without it. With 3, timeouts at
            // counts 0, 1 and 2 each send a new request and store the count plus one; the timeout
            // at count 3 disconnects. That makes four requests in the round, the first one
            // included.
            const int32_t m = CstaVytData::getAppData(connHandle, app) ? app.getCstaAppHbRetryCount() : 3;
            if (n < m)
            {
                // The failed event belongs to the first missed answer; later retries of the same
                // round do not repeat it.
                if (n == 0)
                {
                    CstaSendAppLinkEvent(EVENT_APP_FAILED, r.m_sysStatRegId,
                                         "CSTA Application Connection State is Failed");
                    CstaConnectionRecord::SetSDALCstaAppStatus(connHandle, SDAL::UPD_APP_CONN_STATUS,
                                                               APP_STATUS_FAILED, 0);
                }
                std::string invokeId;
                CSTA_INF("Heartbeat retry attempt %d for connHdl=%d maxRetry=%d", n + 1, connHandle, m);
                // The retry carries the current status and the stored register id. If it cannot be
                // sent, control falls through to the disconnect.
                if (sendStatusRequest(connHandle, getSysStatusString(gStatus), r.m_sysStatRegId, invokeId))
                {
                    CstaCreateNewConnectionTimer(connHandle, invokeId.c_str(), n + 1);
                    return;
                }
            }
        }
    }
    traceDisconnect(reason, connHandle);
    CstaVytMessage::DisconnectFromApplication(connHandle, false);
}

// Starts the next heartbeat round when the pause is over: it sends the current status and waits
// for the answer with the new-connection timer. A failed send ends in a disconnect.
void cSysStatus::RedoConnectionTimeoutCallback(int32_t connHandle, const VytTmTimerId& expired)
{
    VytTmTimerId* timer = nullptr;
    char* invokeId = nullptr;
    // Only the repeat timer the record names counts.
    if (CstaConnectionRecord::getTimerData(connHandle, &timer, &invokeId) == 0 &&
        (std::strcmp(invokeId, CSTA_REDO_TIMER_INVOKE_ID) != 0 ||
         VytTmTimerNumber(*timer) != VytTmTimerNumber(expired)))
    {
        CSTA_DET("stale repeat timer of connection %d", connHandle);
        return;
    }
    const bool gateway = CstaConnectionRecord::isConnectionHandleForPelantrova(connHandle);
    const std::string regId = gateway ? gatewayRegId(connHandle) : std::string();
    std::string sent;
    if (sendStatusRequest(connHandle, getSysStatusString(gStatus), gateway ? regId.c_str() : nullptr, sent))
    {
        // Count 0 begins a new round. This also clears the count left by a round that was answered
        // only after retries.
        CstaCreateNewConnectionTimer(connHandle, sent.c_str(), 0);
        return;
    }
    CstaConnectionRecord r;
    // The trace reads addresses and process by handle, so it is written only while a record
    // exists; the disconnect follows either way.
    if (CstaConnectionRecord::getCstaConnectionRecordFromMemory(connHandle, r) == 0)
        traceDisconnect("redoConnection failure", connHandle);
    CstaVytMessage::DisconnectFromApplication(connHandle, false);
}

const char* cSysStatus::MidToString(int methodId)
{
    // The position in the table is the method id, so entry 0 is the first name and entry 8 is
    // "PutCstaMonitorRecordIntoMemory". The "unknown" entries hold their places; removing one
    // would shift the names behind it.
    static const char* const NAMES[] = {
        "PutCstaCallContextIntoSharedMemory",
        "DelCstaCallContextFromSharedMemory",
        "SetUceCallContextId",
        "SetCallSide",
        "SetCallingDeviceDN",
        "SetCalledDeviceDN",
        "SetConnectionState",
        "unknown",
        "PutCstaMonitorRecordIntoMemory",
        "DelCstaMonitorRecordFromMemory",
        "PutCstaConnectionRecordIntoMemory",
        "DelCstaConnectionRecordFromMemory",
        "SetSysStatRegId",
        "RefreshRequest",
        "RefreshCallContext",
        "SetSysStatus",
        "SetTimerQMsgId",
        "SetInvokeID",
        "SetConnHdl",
        "SetCstaRequestType",
        "SetUceAlias",
        "SetPartnerCallId",
        "DelCstaMonitorRecordsFromMemory",
        "DelCstaCallContextAll",
        "RefreshRequestMonRec",
        "RefreshRequestConnRec",
        "RefreshMonRec",
        "RefreshConnRec",
        "SetReportedCallId",
        "SetFlags",
        "SetMonitorFilter1",
        "SetMonitorFilter2",
        "SetMonitorFilter3",
        "SetOnsDevice",
        "PutCstaACDAgentRecordIntoMemory",
        "DelCstaACDAgentRecordFromMemory",
        "DelAllCstaAgentRecords",
        "SetACDGroup",
        "SetACDStateInfo",
        "SetNumGroupCalls",
        "RefreshRequestACDAgentRec",
        "RefreshAgentRec",
        "setNightSvcStatus",
        "PutCstaACDGroupRecordIntoMemory",
        "DelCstaACDGroupRecordFromMemory",
        "DelAllCstaGroupRecords",
        "RefreshRequestACDGroupRec",
        "RefreshGroupRec",
        "SetMediaType",
        "PutCstaAppSessionRecordIntoMemory",
        "DelCstaAppSessionRecordFromMemory",
        "DelAllCstaAppSessionRecords",
        "RefreshRequestAppSessionRec",
        "RefreshAppSessionRec",
        "SetAppSessionDuration",
        "SetAppSessionTimerId",
        "SetAppSessionConnHndl",
        "SetAppSessionState",
        "SetMonitorConnHndl",
        "BundledCstaCallContextReplication",
        "eSetOrigDialedNum",
        "SetHeartBeatDuration",
        "SetControllingApp",
        "eSetAssocCallingNum",
        "eSetAssocCalledNum",
        "SetOriginallyDialedOND",
        "eSetContactIPAddress",
        "SetFlowDirection",
        "unknown",
        "SetParticipationType",
        "SetServicesPermitted",
        "SetUID",
        "SetKeyId",
        "eRefreshRequestRegRec",
        "ePutCstaRouteRegisterRecordIntoMemory",
        "eDelCstaRouteRegisterRecordFromMemory",
        "eDelCstaRouteRegisterRecordsFromMemory",
        "eRefreshRegRec",
        "eSetRouteRegisterConnHndl",
        "unknown",
        "SetHeartBeatRetry",
        "SetCallingDeviceInfo",
        "SetCalledDeviceInfo",
        "eSetReportingDevEPID",
        "eSetTTUDProc",
        "eSetIntermediateConnectionStateForSP"};
    // Stops the build when an entry is added or lost. The bound in the return line must change
    // along with it. A swap of two names passes unnoticed.
    static_assert(sizeof NAMES / sizeof NAMES[0] == 86);
    return methodId >= 0 && methodId < 86 ? NAMES[methodId] : "unknown";
}

// Stops the supervision of the SOAP connections and leaves the other types alone. The loop runs
// over a list filled beforehand, while the timer entries are changed through putTimerData.
void CstaConnectionRecord::KillSOAPTimers()
{
    std::list<CstaConnectionRecord> all;
    int count = 0;
    getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& r : all)
    {
        if (r.m_connType != CONN_TYPE_SOAP)
            continue;
        CSTA_INF("Shutdown killing SOAP timer connection %d timerId=%u", r.m_connHandle,
                 VytTmTimerNumber(r.m_timerId));
        // The overload without a timer kind is used because the entry may hold either the
        // new-connection or the repeat timer.
        CstaCancelTimer(r.m_timerId);
        // Clearing the entry makes an expiry that still comes in count as stale.
        putTimerData(r.m_connHandle, nullptr, "");
    }
}

namespace
{
bool soapTimerRuns(const VytTmTimerId& id)
{
    static const VytTmTimerId none{};
    // A blank id, as replaceSOAPConnection leaves it, means that no timer was stored, so the
    // platform is not asked about it.
    if (std::memcmp(&id, &none, sizeof none) == 0)
        return false;
    VytTmTimerInfo_t* info = nullptr;
    const bool runs = VytTmCheckTimer(&id, &info) == VytSuccess;
    // Freed whatever the result was; the pointer starts as null, which free accepts.
    std::free(info);
    return runs;
}
} // namespace

// Restarts supervision for SOAP connections whose stored timer is not running, with the same split
// as after RequestSystemStatus. Connections with a running timer are skipped, so repeated calls do
// not start a second one for them.
void CstaConnectionRecord::CheckSOAPTimers()
{
    std::list<CstaConnectionRecord> all;
    int count = 0;
    getAllCstaConnectionRecordsFromMemory(all, count);
    for (const CstaConnectionRecord& r : all)
    {
        // A stored timer the platform no longer runs (one of a process that
        // died, or of the partner) supervises nothing: start again.
        if (r.m_connType != CONN_TYPE_SOAP || soapTimerRuns(r.m_timerId))
            continue;
        if (CstaVytData::GetPelantrovaEBG(r.m_connHandle))
        {
            CSTA_INF("Starting Pelantrova connection from CheckSOAPTimers (no heartbeat yet!!!) connHdl=%d",
                     r.m_connHandle);
            // The heartbeat begins with the pause here as well. With a heartbeat time of 0 no
            // timer is created.
            CstaCreateRedoNewConnectionTimer(r.m_connHandle);
        }
        else
        {
            CSTA_INF("Starting SOAP connection from CheckSOAPTimers heartbeat connHdl=%d", r.m_connHandle);
            cSysStatus::sendSysStatusEnabled(r.m_connHandle);
        }
    }
}

// Hands a message to its handler by tag. True means that one of the four services took it, even if
// the handler answered with an error; false leaves the message to the caller.
bool CstaProcessSystemService(const tsMessageWrapper& w)
{
    // The handlers use m_element without checking it, so a message without an element must be
    // turned away here.
    if (w.m_element == nullptr)
        return false;
    switch (w.m_element->GetTagId())
    {
    case cstatag::SystemRegister:
        cCstaSystemRegister::processIncomingMsg(w);
        return true;
    case cstatag::RequestSystemStatus:
        cCstaRequestSystemStatus::processIncomingMsg(w);
        return true;
    case cstatag::SystemStatus:
        cCstaSystemStatus::processIncomingMsg(w);
        return true;
    case cstatag::SystemStatusResponse:
        cCstaSystemStatusResponse::processIncomingMsg(w);
        return true;
    default:
        return false;
    }
}

void CstaDisconnectFromApplication(int32_t connHandle)
{
    CstaVytMessage::DisconnectFromApplication(connHandle, false);
}
