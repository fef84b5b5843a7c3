// The system-manager stage: every message of ctigate that belongs to no call.
// Platform messages come straight from the dispatcher; application requests
// and call-engine messages come from the sequence stage when no call context
// takes them. The stage checks that a device request names a device of the
// application's business groups, then hands the message to the handler of
// its kind (static table); a kind without a handler is answered with
// "serviceNotSupported".
//
// The stage also owns the routeing service towards applications (route
// registrations, RouteRequest, ReRoute and RouteEnd for the call engine's
// routeing service and the applications' RouteSelect, RouteReject and
// RouteEnd), the end of routeing dialogues, and the stop of every monitor of
// a device.
//
// Main thread only. The stage keeps no state between messages; what it
// changes lives in the record stores.
#pragma once

#include "CstaMessage.h"
#include "CstaQueue.h"

#include <cstdint>
#include <functional>
#include <string>

class cCstaCallRouteContext;

class cSystemManagerT : public cThreadInterface
{
public:
    // The restart management: what a backup status of this instance's alias
    // sets off (role, listeners, records of the partner).
    using tRestartManagement = std::function<void(const tsMessageWrapper&)>;
    // Whether the CSTA application data holds a record for an address.
    using tApplicationCheck = std::function<bool(const cMsgIPAddress&)>;

    cSystemManagerT();
    cSystemManagerT(tRestartManagement restart, tApplicationCheck provisioned);

    // Handles one message; the sender alias is given with the transport's
    // connection messages only.
    void messageHandler(cMessage& message, char* sender) override;

    // Ends one routeing dialogue: with sendRouteEnd, the registered
    // application (if any) is told with a RouteEnd "callCancelled"; the call
    // route context is removed.
    static void cleanupCallRouteContext(const char* xrefId, bool sendRouteEnd);
    // Ends every routeing dialogue of a call-engine context, each with a RouteEnd.
    static void cleanupCallRouteContextsForUceCtx(const char* uceCtxStr);
    // Stops every monitor of a device with a MonitorStop to its application
    // (monitors started on behalf of another device are left alone).
    static void sendMonitorStop(const char* device);
    // Tells the application registered for the device that its registration
    // is gone (RouteRegisterAbort) and removes the registration.
    static void sendRouteRegisterAbort(const char* device);

    // The handlers of the dispatch table reach the two services through these.
    void restartManagement(const tsMessageWrapper& w) const;
    bool applicationProvisioned(const cMsgIPAddress& remote) const;

private:
    tRestartManagement m_restart;
    tApplicationCheck m_provisioned;
};

// True when the registration of regId and the call route context of xrefId
// both exist and name the same routeing device; the context is filled then.
bool GetCstaCallCtxFromRouteRequests(const char* regId, const char* xrefId, cCstaCallRouteContext& ctx);
// One trace line of a routeing event or request.
void PrintCRSEventRequest(int kind, const cCstaCallRouteContext& ctx, const char* routeToDevice);
// The name a routeing event or request kind is traced with.
const char* CstaCrsEventName(int kind);

// The CSTA error of the request in the wrapper (operation category); a
// failed send is traced.
void CstaSendSystemManagerError(const tsMessageWrapper& w, const char* error, const char* device);

// The device a device request is about ("" when the request names none or is
// no device request).
std::string CstaRequestingDevice(const cElementBase& element);

// Routeing-service kinds of the call engine's routeing events.
constexpr int32_t CRS_EVENT_ROUTEREQUEST = 19;
constexpr int32_t CRS_EVENT_REROUTE = 20;
constexpr int32_t CRS_EVENT_ROUTEEND = 21;
// Message kinds of the call engine handled by the stage.
constexpr int32_t UCE_MSGTYPE_INFORMATION_KIND = 17;
constexpr int32_t UCE_MSGTYPE_INFO_RESPONSE_KIND = 23;

// The routeing handlers of the dispatch table (in CstaRouteing.cpp).
void CstaHandleCrsEvent(tsMessageWrapper& w);
void CstaHandleRouteRegister(tsMessageWrapper& w);
void CstaHandleRouteRegisterCancel(tsMessageWrapper& w);
void CstaHandleRouteRequestOfApplication(tsMessageWrapper& w);

// The pseudo call-engine context ids of keyset line reservations (the
// call engine's own, and this server's).
constexpr const char* CSTA_LINE_RESERVED_BY_ENGINE = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1";
constexpr const char* CSTA_LINE_RESERVED = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";

// A keyset line's reservation ended: the applications that monitor the line
// (the secondary line when one is given and differs from the primary) see
// its reservation connection cleared. With deleteCtx the reservation context
// goes; the marks withhold the event from applications without / with
// shared-bridged appearances (the latter also marks the kept context).
void SendConnectionClearedEvent(const char* primKeysetDN, const char* secKeysetDN, bool uceReserved, bool deleteCtx,
                                bool blockEventForNonSBA, bool blockEventForSBA);

// An event of another process about a device (platform message
// SRS_CSTA_MSG_OUTSIDEEVENT): the 72-byte record and its handling.
struct sCstaOutsideEvent
{
    int32_t m_type;            // 0-16
    char m_dn[33];             // for a keyset: the primary DN
    char m_secondaryDn[33];    // for a keyset: the secondary line, may be empty
    uint8_t m_regChange;       // types 9, 10: the global registration status changed
    uint8_t m_engineReserved;  // types 3, 4: the line reservation is the call engine's
};
static_assert(sizeof(sCstaOutsideEvent) == 72);
void CstaHandleOutsideEvent(tsMessageWrapper& w);
// A reserved keyset line is reported to the line's monitors as
// ServiceInitiated, with a reservation call context for it.
void SendServiceInitiateEvent(const char* primKeysetDN, const char* secKeysetDN, bool engineReserved);

// A request of another process (SRS_CTIGATE_OUTSIDEREQUEST): the mobile
// client's configuration data of a DN (type 0, answered with 0x10014C4) or
// the calls of a one-number device (type 1, answered to the requesting call
// engine). Taken only from this node's call engines (members of the
// engines' round-robin alias on this node).
void CstaHandleOutsideRequest(tsMessageWrapper& w);
// Whether a sender's name is a call engine of this node.
bool CstaIsLocalCallEngine(const char* sender);
constexpr int32_t SRS_CTIGATE_OUTSIDERESPONSE = 0x10014C4;
// The body of a configuration-data answer: type, DN, invoke id, error flag
// (0 only for a GetConfigurationDataResponse) and the answer's XML text.
// The body is 4,144 bytes; a text that does not fit its 4,096-byte field
// lengthens the body to hold it whole (never cut into broken XML).
std::string CstaOutsideConfigurationResponse(int32_t type, const char* dn, int32_t invokeId,
                                             const cElementBase* answer);

// The accumulated busy status of a hunt group (SRS_MLHG_ACCUMULATED_HG_BUSY_
// STATUS: pilot text at 0, status at 68, 2 all members busy, 1 not busy):
// a special QueuedEvent or ConnectionClearedEvent for the applications that
// monitor the pilot and asked for these notices.
void sendMLHGBusyOrNotBusyEvent(const tsMessageWrapper& w);
void sendMLHGBusyEvent(const char* pilotDn);
void sendMLHGNotBusyEvent(const char* pilotDn);
// A feature-status message of type 7 or 8 (DN text at 12): the device's
// capabilities changed, told to the applications that monitor it.
void CstaSendDeviceCapsChanged(const tsMessageWrapper& w);
// The same event for a device given by its DN.
void CstaSendDeviceCapsChangedFor(const char* device);
