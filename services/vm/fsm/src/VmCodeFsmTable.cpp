// The machine of the services that switch forwarding to voice mail on and
// off: one table, a machine for each service.
#include "VmCodeFsm.h"

namespace
{
// No call event has a row of its own here; the others are left to the default event, whose handler
// returns -1 and so keeps the state.
constexpr sStateEvent VMCodeIdleTbl[] = {
    {EvVMCodeNull, VMCodehandleNull},
    {EvVMCodeUnexpected, VMCodehandleUnexpected},
};
constexpr sStateEvent VMCodeWaitRoutingResponseTbl[] = {
    {EvVMCodeNull, VMCodehandleNull},
    {EvVMCodeRoutingResponse, VMCodehandleRoutingResponse},
    {EvVMCodeUnexpected, VMCodehandleUnexpected},
};
// Only this state handles a release itself; its handler returns 0, which ends the service.
constexpr sStateEvent VMCodeWaitMsResponseTbl[] = {
    {EvVMCodeNull, VMCodehandleNull},
    {EvVMCodeMsResponse, VMCodehandleMSResponse},
    {EvVMCodeRelease, VMCodehandleRelease},
    {EvVMCodeUnexpected, VMCodehandleUnexpected},
};
constexpr sStateEvent VMCodeStateTable[] = {
    {VMCodeIdle, VMCodeIdleTbl},
    {VMCodeWaitRoutingResponse, VMCodeWaitRoutingResponseTbl},
    {VMCodeWaitMsResponse, VMCodeWaitMsResponseTbl},
};
// Checks the table at compile time with the same counts and default event that the machines below
// are built with.
static_assert(stateTableIsValid(VMCodeStateTable, VM_CODE_STATE_COUNT, VM_CODE_EVENT_COUNT, EvVMCodeUnexpected));
} // namespace

// Both machines share the table; the handlers tell the services apart by the owner model of the
// event.
const cStateEventMachine ACFVMFSM(VMCodeStateTable, VM_CODE_STATE_COUNT, VM_CODE_EVENT_COUNT, EvVMCodeUnexpected);
const cStateEventMachine DCFVMFSM(VMCodeStateTable, VM_CODE_STATE_COUNT, VM_CODE_EVENT_COUNT, EvVMCodeUnexpected);
