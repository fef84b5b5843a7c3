// The CSTA system status of ctigate, its reports to the applications, the
// supervision of new links (an application must answer the SystemStatus
// "enabled" sent when it connects within 20 seconds, or it is disconnected),
// and the system services applications ask for: SystemRegister,
// RequestSystemStatus, SystemStatus and SystemStatusResponse.
#pragma once

#include "CstaMessage.h"
#include "VytTm.h"

#include <cstdint>

enum eCstaStatus : int32_t
{
    CSTA_STATUS_NONE = 0,
    CSTA_STATUS_INITIAL = 1,
    CSTA_STATUS_INITIALIZING = 2,
    CSTA_STATUS_NORMAL = 3,
    CSTA_STATUS_ENABLED = 4,
    CSTA_STATUS_OVERLOAD_REACHED = 5,
    CSTA_STATUS_OVERLOAD_IMMINENT = 6,
    CSTA_STATUS_MESSAGES_LOST = 7,
    CSTA_STATUS_OVERLOAD_RELIEVED = 8,
    CSTA_STATUS_DISABLED = 9,
    CSTA_STATUS_PARTIALLY_DISABLED = 10,
};

class cSysStatus
{
public:
    static constexpr int32_t NEW_CONNECTION_MS = 20000;
    // After a SOAP application's answer, the next SystemStatus request.
    static constexpr int32_t REDO_CONNECTION_MS = 60000;

    static eCstaStatus getSysStatus();
    // "null" for the values that are never sent.
    static const char* getSysStatusString(int32_t status);
    static void setSysStatus(eCstaStatus status, bool report);
    // Reports a status to every connection.
    static void sendSysStatus(eCstaStatus status);
    // Tells every connection that messages were lost (SystemStatus
    // "messagesLost"); the status then stands as it was before: normal, or a
    // lasting other status (partiallyDisabled, overload, disabled) reported
    // again.
    static void reportMessagesLost();
    // SystemStatus "enabled" to a new link, supervised by the new-connection timer.
    static void sendSysStatusEnabled(int32_t connHandle);
    // The new-connection timer of a connection expired (a stale one is
    // ignored).
    static void NewConnectionTimeoutCallback(int32_t connHandle, const VytTmTimerId& expired);
    // No answer in time (disabled false), or a SOAP application reported
    // itself disabled: an enterprise gateway is asked again up to its retry
    // count, raising the failed event at the first miss; any other
    // connection is disconnected.
    static void NewConnectionTimeoutCallback(int32_t connHandle, bool disabled);
    // The repeat timer of a SOAP connection expired: the next SystemStatus
    // request, supervised again.
    static void RedoConnectionTimeoutCallback(int32_t connHandle, const VytTmTimerId& expired);
    // The name of a replication method id (traces); "unknown" for the ids
    // without a method.
    static const char* MidToString(int methodId);
    // Restarts the status counter (tests).
    static void reset();
};

// The invoke id the repeat timer stores with the connection.
constexpr const char* CSTA_REDO_TIMER_INVOKE_ID = "0000";

// The supervision timers stored with a connection: 20 s (an enterprise
// gateway's heartbeat watchdog time) for an answer, 60 s (its heartbeat
// time) before the next SystemStatus of a SOAP connection. An enterprise
// gateway's time of 0 starts no timer (false); its retry number is stored.
bool CstaCreateNewConnectionTimer(int32_t connHandle, const char* invokeId, int32_t retry);
bool CstaCreateRedoNewConnectionTimer(int32_t connHandle);
// Cancels the connection's stored timer and empties its timer fields.
void CstaCancelNewConnectionTimer(int32_t connHandle);
// Application-link event of event set 217 with the register id.
void CstaSendAppLinkEvent(int eventNumber, const char* regId, const char* text);

// The system services an application asks for, each answered from the
// request's stage wrapper (element, invoke id, connection handle).
// SystemRegister: the system-status register id of the connection (a SOAP
// application registering again moves to a new connection handle).
class cCstaSystemRegister
{
public:
    static void processIncomingMsg(const tsMessageWrapper& w);
    static void sendSystemRegisterResponse(const char* regId, const char* invokeId, int32_t connHandle);
};

// RequestSystemStatus: the current status; it opens or re-keys a SOAP
// application's connection and starts the supervision of its link.
class cCstaRequestSystemStatus
{
public:
    static void processIncomingMsg(const tsMessageWrapper& w);
};

// SystemStatus of an application: answered; a SOAP application that
// reports itself disabled is disconnected.
class cCstaSystemStatus
{
public:
    static void processIncomingMsg(const tsMessageWrapper& w);
};

// SystemStatusResponse: an application's answer to ctigate's SystemStatus.
class cCstaSystemStatusResponse
{
public:
    static void processIncomingMsg(const tsMessageWrapper& w);
};

// Moves a SOAP application to a new connection handle: the old connection
// is disconnected and emptied of its addresses, the record copied under the
// new handle with the register id and without timer, and the pending
// request of the invoke id moved along. newHandle is the old one when the
// old record is gone.
void replaceSOAPConnection(const char* requestName, int32_t oldHandle, int32_t& newHandle, const char* invokeId,
                           const char* regId);

// The system services, by the request's root element; false when the
// message is none of them.
bool CstaProcessSystemService(const tsMessageWrapper& w);

// Ends an application link (CstaVytMessage::DisconnectFromApplication,
// not synchronous).
void CstaDisconnectFromApplication(int32_t connHandle);
