// The machine AHDFSM shared by the log-on and log-off services (4 states, 9
// events, default 8) and its action handlers. A handler takes (the event
// being processed, the distributor) and returns the service's next state:
// above 0 the new state, 0 the service ends in the call, -1 the state stays.
#pragma once

#include <cstdint>

#include "AhdDefs.h"
#include "UceDistributor.h"
#include "cStateEventMachine.h"

extern const cStateEventMachine AHDFSM;

const char* AHDStateIdToStr(short state);
// The model a media-server answer belongs to: 157 for the odd indexes 1 to
// 11, else 158.
uceModelID_t getAHDModelId(void* event);

// The supervision timer of the call's digit collection (the business
// group's interval); 1 when started and recorded in the call's record.
int startTimer(int modelId);
// Cancels the recorded supervision timer, if any.
void cancelTimer();
// Releases the call through the associator: the cause (16 after a
// dialogue), reason 13 while the outgoing half call is idle, 17 otherwise.
void ahdReleaseCall(UceDistributor* distributor, int32_t cause = 16);

// The media-server requests of the dialogue: collect(model, prompt, index)
// and treat(model, treatment, index); each traced and, when it cannot be
// raised, counted.
void ahdCollect(UceDistributor* distributor, uceModelID_t model, int32_t prompt, int32_t index);
void ahdTreat(UceDistributor* distributor, uceModelID_t model, int32_t treatment, int32_t index);

int AHDhandleNull(void* event, void* distributor);
int AHDhandleUnexpected(void* event, void* distributor);
int AHDhandleRoutingResponse(void* event, void* distributor);
int AHDhandleMediaServerResp(void* event, void* distributor);
int AHDhandleMediaSrvrTimeOut(void* event, void* distributor);
int AHDhandleReleaseEvent(void* event, void* distributor);

// The final answers to the prompts (event, model, distributor).
int AHDhandleMediaSrvrColctDgtsResp(void* event, uceModelID_t model, UceDistributor* distributor);
int AHDhandleMediaSrvrColctPinResp(void* event, uceModelID_t model, UceDistributor* distributor);
int AHDhandleMediaSrvrColctCfvReqResp(void* event, uceModelID_t model, UceDistributor* distributor);
int AHDhandleMediaSrvrColctCfvRfaResp(void* event, uceModelID_t model, UceDistributor* distributor);

// What the log-on and log-off code could not do (tests read it).
struct sAhdFailureCounts
{
    int raises = 0;       // requests or events that could not be raised
    int recordWrites = 0; // the call's record could not be written
};
extern sAhdFailureCounts gAhdFailures;
