// The voice-mail machine's table, state by state; the last row of each
// action table is the default (EvVMUnexpected).
#include "VmDefs.h"
#include "VmFsm.h"

namespace
{
// Ties each state of the voice-mail machine to the handlers for the events it accepts. Each state
// has its own action table, VMStateTable gathers them, and VMFSM is built from that. The handlers'
// return values choose the next state.
constexpr sStateEvent VMIdleTbl[] = {
    {EvVMNull, VMhandleNull},
    {EvVMUnexpected, VMhandleUnexpected},
};
constexpr sStateEvent VMWaitForEventTbl[] = {
    {EvVMNull, VMhandleNull},
    {EvVMSetup, VMhandleSetupEvent},
    {EvVMTimerExpiresNoRel, VMhandleTimerExpires},
    {EvVMFwdOnDND, VMhandleFwdOnDNDSystem},
    {EvVMUnexpected, VMhandleUnexpected},
};
// A decline has no row here and so falls to the default; only VMWaitTimerExpire forwards on it.
constexpr sStateEvent VMWaitAddrComplTbl[] = {
    {EvVMNull, VMhandleNull},
    {EvVMAnswer, VMhandleAnswerNT},
    {EvVMAddrCompl, VMhandleAddrCompl},
    {EvVMTimerExpires, VMhandleTimerExpires},
    {EvVMRelease, VMhandleRelease},
    {EvVMReleaseBusy, VMhandleReleaseBusy},
    {EvVMReleaseFailure, VMhandleReleaseFailure},
    {EvVMFwdOnDND, VMhandleFwdOnDNDPhone},
    {EvVMUnexpected, VMhandleUnexpected},
};
constexpr sStateEvent VMWaitTimerExpireTbl[] = {
    {EvVMNull, VMhandleNull},
    {EvVMAddrCompl, VMhandleAddrCompl},
    {EvVMTimerExpires, VMhandleTimerExpires},
    {EvVMAnswer, VMhandleAnswer},
    {EvVMRelease, VMhandleRelease},
    {EvVMReleaseBusy, VMhandleReleaseBusy},
    {EvVMReleaseFailure, VMhandleReleaseFailure},
    {EvVMFwdOnReject, VMhandleFwdOnReject},
    {EvVMFwdOnDND, VMhandleFwdOnDNDPhone},
    {EvVMUnexpected, VMhandleUnexpected},
};
constexpr sStateEvent VMStateTable[] = {
    {VMIdle, VMIdleTbl},
    {VMWaitForEvent, VMWaitForEventTbl},
    {VMWaitAddrCompl, VMWaitAddrComplTbl},
    {VMWaitTimerExpire, VMWaitTimerExpireTbl},
};
// Checks the tables at compile time. Keep its arguments equal to those given to VMFSM, or the
// check covers a different machine.
static_assert(stateTableIsValid(VMStateTable, VM_STATE_COUNT, VM_EVENT_COUNT, EvVMUnexpected));
} // namespace

const cStateEventMachine VMFSM(VMStateTable, VM_STATE_COUNT, VM_EVENT_COUNT, EvVMUnexpected);
