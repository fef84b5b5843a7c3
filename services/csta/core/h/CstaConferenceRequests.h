// What the CSTA sides hand on to other services of the call, and the
// NETWORKREACHED report of a call that leaves the switch.
#pragma once

// Reports NETWORKREACHED once per side when the other party of the call is
// not a device of this switch (suppressed, but counted as done, for a
// directed pick-up). True when the step was done now; false when it was
// done before or the other party is local.
bool CstaSendNwReachedIfNeeded();

#include <cstdint>

#include "UceHoldServices.h"

class UceDistributor;
struct sCommonContextId;

// Hands a CSTA request on a conference call to the conference service as
// multi-way call information: CONFERENCECALL and ADD2CONFERENCE to this
// call, CLEARCONNECTION and RECONNECTCALL to the call of the participant
// concerned, CHANGECONNECTIONINFORMATION to the participant's half call.
// True when the information was sent or raised; false (traced) when the
// conference data or the participant could not be found or the request is
// of another kind: the caller answers the request.
bool CstaRequestToLCS(int32_t request, int32_t targetSide, UceDistributor* distributor);

// Raises a 3PCC request event (50) for a hold, retrieve, alternate or the
// hold before a single-step transfer (19) of a call under application
// control; any other request raises nothing. The context does not enter
// the event; `flag` is passed on as given and negated. True when raised.
bool CstaSend3PCCRequest(UceDistributor* distributor, int32_t request);
bool CstaSend3PCCRequest(const sCommonContextId& context, UceDistributor* distributor, int32_t request);
bool CstaSend3PCCRequest(UceDistributor* distributor, int32_t request, bool flag);
bool CstaSend3PCCRequest(const sCommonContextId& context, UceDistributor* distributor, int32_t request, bool flag);

// The data of a 3PCC request event: the layout the TPCC service reads.
constexpr int32_t CSTA_TPCC_MODEL_ID = UCE_TPCC_MODEL_ID;
constexpr int32_t CSTA_TPCC_HOLD = UCE_TPCC_HOLD;
constexpr int32_t CSTA_TPCC_RESUME = UCE_TPCC_RESUME;
constexpr int32_t CSTA_TPCC_HOLD_SST = UCE_TPCC_HOLD_SST;
using sCstaTpccRequest = sUceTpccRequest;
