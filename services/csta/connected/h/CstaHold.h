// Who holds the call, as the call engine's held and request indications of
// the current call tell it (the plug-in keeps no hold record of its own).
// A side holds when the other side is held. A side argument of 0 is the A
// side, any other value the B side. No side effects besides a trace.
#pragma once

#include <cstdint>

bool CstaIsAHolding();
bool CstaIsBHolding();
bool CstaIsThisSideHolding(int32_t side);
bool CstaIsHolding();
// The holds made on the application's request (read by themselves).
bool CstaIsAAppHolding();
bool CstaIsBAppHolding();
bool CstaIsThisSideAppHolding(int32_t side);
bool CstaIsAppHolding();
// A hold of the side made at the phone (not requested by the application).
bool CstaIsAPhoneHolding();
bool CstaIsBPhoneHolding();
// A request of the side that the call engine is still carrying out.
bool CstaIsDoingRequest(int32_t side);

class UceCallEvent;

// A hold or retrieve that the hold service reports (CSTA information of
// type 17 in the event's data): sends HELD or RETRIEVED from the own side's
// view and returns the side's next state among Established (6), Holding (8)
// and Held (9), or -1 when the report does not fit the side's state.
int CstaChmsHeldRetrieveEvent(void* event);
// A retrieve on a keyset line: reported as ESTABLISHED (with the shared
// bridged appearance disabled); 6 or 9, -1 when the own side still holds
// or the report is not a retrieve.
int CstaChmsKeysetHeldRetrieveEvent(UceCallEvent* event);

class UceDistributor;

// Raises the request (HOLDCALL, RETRIEVECALL, ALTERNATECALL or the hold
// before a single-step transfer) for the call's TPCC service, started on the
// call first when it does not run yet. True when raised; false when the
// service cannot run on the call or the event could not be raised.
bool CstaRaiseTpccRequest(UceDistributor* distributor, int32_t request);
// Whether the side waits for the TPCC service's answer to one of its
// requests (the stored request is a hold, retrieve or alternate); traces an
// answer that finds none.
bool CstaTpccAnswerExpected(const char* handler);

// The TPCC service's answer (event 51) in a connected state (6, 8 or 9),
// turned into the response the application waits for: one response per
// request; the side's previous state when a transfer's hold or retrieve
// failed in Holding or Held, else -1.
int CstaConnectedTpccResp(void* event, int32_t state, const char* handler);

// A hold service report (CSTA information 17, chmsIgnore clear) on a
// holding (8) or held (9) side: the cause of the report set, a single-step
// transfer that failed before its TRANSFERRED event brought back to
// Established without an event, a failed transfer's recall reported with
// cause 82; else CstaChmsHeldRetrieveEvent's result.
int CstaConnectedChmsReport(void* event, int32_t state, const char* handler);

// A call-information update (CSTA information 31) for the own side (its
// side field is the own side): CALLINFORMATION of the other party with the
// flow direction and the event information the update asks for, cause 2,
// in the connection state given. False when the update is for the other
// side (nothing sent).
bool CstaConnectedCallInfoUpdate(const void* event, int32_t connectionState);
