// The services a subscriber dials to switch forwarding to voice mail on
// (215, "ACFVM") and off (216, "DCFVM"). Both run one machine shape (3
// states, 5 events, default 4): a routing response of the code call
// (state 1) checks the subscriber and changes the forwarding, the media
// server plays a confirmation or an error treatment (state 2), then the call
// is released. What differs between the two is a row of kinds.
#pragma once

#include <cstdint>

#include "UceDistributor.h"
#include "VmDefs.h"
#include "cStateEventMachine.h"

enum eVmCodeState : int16_t
{
    VMCodeIdle = 0,
    VMCodeWaitRoutingResponse = 1,
    VMCodeWaitMsResponse = 2,
};
constexpr int VM_CODE_STATE_COUNT = 3;

enum eVmCodeEvent : int32_t
{
    EvVMCodeNull = 0,
    EvVMCodeRoutingResponse = 1,  // EvACFVMRoutingResponse, EvDCFVMRoutingResponse
    EvVMCodeMsResponse = 2,
    EvVMCodeRelease = 3,          // EvACFVMRelease, EvDCFVMRelease
    EvVMCodeUnexpected = 4,
};
constexpr int VM_CODE_EVENT_COUNT = 5;

// Status set 2 of the code call: set from the start until the calling
// number was read.
constexpr uint64_t VM_IND2_READING_CALLING_NUMBER = 0x800000;

// Intercepts the media server plays.
constexpr int32_t VM_INTCPT_NOT_ALLOWED_DIGITS = 131;
constexpr int32_t VM_INTCPT_NOT_ASSIGNED = 201;
constexpr int32_t VM_INTCPT_ALREADY_ACTIVE = 202;
constexpr int32_t VM_INTCPT_ALREADY_INACTIVE = 203;
constexpr int32_t VM_INTCPT_ACTIVATED = 204;
constexpr int32_t VM_INTCPT_DEACTIVATED = 205;
constexpr int32_t VM_INTCPT_DATA_FAILURE = 917;
constexpr int32_t VM_INTCPT_CONFIRMATION_TONE = 919;

// The data manager's alias and its partition-node update.
constexpr const char* VM_DATA_MANAGER_ALIAS = "Sdmlcl";
constexpr int32_t VM_MSG_PART_NODE_UPDATE = 0x1000084;
constexpr uint32_t VM_PART_NODE_UPDATE_SIZE = 15124;
constexpr uint32_t VM_PART_NODE_ENTRY_SIZE = 15020;

struct sVmCodeKind
{
    uceModelID_t model;
    const char* name;           // trace prefix and service name
    bool activation;
    int32_t alreadyIntercept;   // 202 or 203
    int32_t doneAnnouncement;   // 204 or 205
    int32_t updateKind;         // 72 or 73
    int32_t cdrAction;          // 1 or 0
};
extern const sVmCodeKind kVmActivation;
extern const sVmCodeKind kVmDeactivation;
// The kind of the model, or null.
const sVmCodeKind* vmCodeKindOf(uceModelID_t model);

extern const cStateEventMachine ACFVMFSM;
extern const cStateEventMachine DCFVMFSM;

int VMCodehandleNull(void* event, void* distributor);
int VMCodehandleUnexpected(void* event, void* distributor);
int VMCodehandleRoutingResponse(void* event, void* distributor);
int VMCodehandleMSResponse(void* event, void* distributor);
int VMCodehandleRelease(void* event, void* distributor);

// The treatment request for the media server (event 47 for model 58).
// The request kind (1 a refusal or failure, 2 the confirmation) is traced.
void VMCodeRaiseMSReqEvent(UceDistributor* distributor, const sVmCodeKind& kind, int32_t interceptId, int request);
// The release of the code call: cause 16 on success, 31 on failure.
void VMCodeRaiseRelReqSEvent(UceDistributor* distributor, const sVmCodeKind& kind, bool success);
