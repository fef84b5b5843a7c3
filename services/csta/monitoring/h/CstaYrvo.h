// Static routing of a one-number-service subscriber's call over its desk,
// mobile client and cell: the ring timers of each phase (the B side's
// supervision timer, one at a time), the time-out handlers of the B state
// table, and the neighbours they hand on to.
#pragma once

#include <cstdint>

#include "CstaOffered.h"

class UceDistributor;
struct cMsgPubDn;
struct sSvcDn;
struct sSvcDnUri;
struct sUceDisplayInfo;

// Current targets of the routing (m_yrvoCurrentTarget).
enum eCstaYrvoTarget : int32_t
{
    CSTA_YRVO_DESK = 0,
    CSTA_YRVO_YRVO = 1,
    CSTA_YRVO_CELL = 2,
    CSTA_YRVO_VM = 3,
    CSTA_YRVO_NONE = 4,
    CSTA_YRVO_VIRTUAL_DESK = 5,
};

constexpr int32_t CSTA_EV_CSTA_TIMEOUT = 74;  // the supervision timer's time-out event

// Status indications of the call that the routing reads and writes.
constexpr uint64_t UCE_IND_ESR_YRVO_AUTOPILOT = 1ull << 50;  // set 1: auto-pilot goes on at the desk's new leg
constexpr uint64_t UCE_IND3_SUB_UNREGISTERED = 0x800;        // set 3: the called desk is not registered
constexpr uint64_t UCE_IND4_VIRTUAL_DESK = 0x20;             // set 4: a virtual desk stands in for the desk

// Starts the WiFi timer when the mobile-client DN alerts, the cell timer
// when the cell alerts (only with a voice-mail DN to route to afterwards).
void CstaYrvoStartRingTimerForYrvoOrCell(UceDistributor* distributor);
// Starts the desk timer when the call reaches the subscriber's desk and the
// routing may go on to the mobile client or the cell.
void CstaYrvoCheckStartTimerAtDesk(UceDistributor* distributor);
// Each starts the side's supervision timer for its phase; false when the
// subscriber has no such timer, the value starts nothing, or the platform
// refused the timer. The desk timer is not started when the voice-mail
// timer would end the call first (voice mail is told when it is started).
bool CstaYrvoStartDeskTimer(sSvcDn* ons, UceDistributor* distributor);
bool CstaYrvoStartWiFiTimer(sSvcDn* ons);
bool CstaYrvoStartCellTimer(sSvcDn* ons);

// Time-out handlers (state-handler form) of the B side's Delivered, Offered
// and Idle states.
int CstaBDeliveredYrvoTimeout(void* event, void* distributor);
int CstaBOfferedOrYrvoTimeout(void* event, void* distributor);
int CstaBIdleYrvoTimeout(void* event, void* distributor);

// The B party's call forwarding to voice mail: its destination when it is
// provisioned and enabled (else false, target untouched); its no-answer
// time (seconds) when above 0; whether that time is not longer than the
// desk timer of the mobile-client DN kept in the common block (false when
// either cannot be read).
bool CstaYrvoGetVMtarget(sSvcDnUri& target);
bool CstaYrvoGetVMTimerVal(int& seconds);
bool CstaYrvoIsVMTimerEqOrSmallerThanTdesk();
// True when the cell number translates (result 0, return code 0).
bool CstaTranslateYrvoCellNum(cMsgPubDn cell, sUceDisplayInfo& display);

// Decides whether the static routing of the called DN's call can start:
// not for a re-offer at the desk, without a mobile-client DN or desk DN,
// with immediate forwarding or do-not-disturb active (both ignored for a
// distributed hunt-group agent). Collects the mobile-client, cell,
// voice-mail, desk and virtual-desk data into the common block and sets
// CSTA2_YRVO_STATIC_ROUTING; `mobile` receives the mobile-client DN as
// soon as it is found.
bool CstaYrvoStartStaticRouting(cMsgPubDn calledDn, sSvcDn* mobile);
// The first target: the offered call is deflected to the mobile-client DN
// (no response owed); the side's state as the deflect left it.
int CstaYrvoStaticRoutingToYrvoDn(void* event, void* distributor, sSvcDn* mobile);
// The auto-pilot's new leg at the desk: accept-call to the one-number
// service, the side kept (Idle, previously Offered); -1.
int CstaESRYrvoAutoPilotToDeskDn(void* distributor);
// No target left: target NONE, remote address cleared, static routing ended.
void CstaYrvoAutoPilotNoNextTargetFound();
// Raises the CSTA information (event 32, no data) for the voice-mail
// forwarding service (model 84).
void sendCstaInfoReqToVm(UceDistributor* distributor);
// Routes the call to the next target of the routing (state value 5 from the
// Delivered or Idle time-out, 36 from the Offered one): desk or virtual
// desk, cell, voice mail, else the routing ends. 1 (Idle) after the call
// was handed back to the desk (accept-call), else -1.
int CstaYrvoRouteToNextTarget(void* event, void* distributor, int32_t stateValue);
