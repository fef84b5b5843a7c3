// Per-event set-up of the per-call CSTA record and the helpers that work on
// the blocks selected for the event.
#pragma once

#include <cstdint>

#include "CstaMarshalled.h"

class UceEvent;
class UceDistributor;
class cServicesContext;

// The request object an EvUCECstaRequest is unflattened into, and whether
// the current message was read into it.
extern cCstaRequest gCstaRequest;
extern bool gCstaRequestValid;
// The call's services context, fetched at the start of each event.
extern cServicesContext* svc_context;

// Loads the call's record into svc_data, selects the side block (side 0 A,
// 1 B) and the common block, stamps the side block and takes the data of a
// CSTA request (event 30) or a CSTA-originated set-up (event 4). False when
// the side is invalid or the request or set-up data could not be taken.
bool CstaInitContext(int32_t side, UceEvent* event, int32_t state, UceDistributor* distributor);
// Sets or clears CSTA_FORWARD_IN_PROGRESS and stores the kind.
void CstaSetForwardStatus(bool set, int32_t kind);
// The CSTA request of the current message, or null.
cCstaRequest* CstaGetCurrMsgCstaReq();
// Reads the current engine message as a CSTA request into gCstaRequest;
// false (and gCstaRequest empty) when it does not read whole.
bool CstaReadCurrentRequest();

// Device roles of the side block being processed. A role outside 0 .. 16
// is refused (false, nothing written).
bool CstaSetDeviceInfo(int32_t targetRole, int32_t sourceRole);
bool CstaClearDeviceInfo(int32_t role);
