// Static routing of a one-number-service subscriber's call over its desk,
// mobile client and cell: the ring timers of each phase (the B side's
// supervision timer, one at a time), the time-out handlers of the B state
// table, and the neighbours they hand on to.
#pragma once

#include <cstdint>

class UceDistributor;
struct sSvcDn;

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

// The no-answer time (seconds) of the B party's call forwarding to voice
// mail, when above 0.
bool CstaYrvoGetVMTimerVal(int& seconds);
// Raises the CSTA information (event 32, no data) for the voice-mail
// forwarding service (model 84).
void sendCstaInfoReqToVm(UceDistributor* distributor);
// Routes the call to the next target of the routing (state value 5 from the
// Delivered or Idle time-out, 36 from the Offered one).
int CstaYrvoRouteToNextTarget(void* event, void* distributor, int32_t stateValue);
// The ordinary time-out of the B side's Offered state.
int CstaBOfferedTimeout(void* event, void* distributor);
