// The hot-desking call model's machine and its do-nothing handlers.
#include "HdSvcModel.h"

namespace
{
constexpr sStateEvent HDIdleTbl[] = {
    {EvHDNull, HDhandleNull},
    {EvHDUnexpected, HDhandleUnexpected},
};
constexpr sStateEvent HDWaitForSetupTbl[] = {
    {EvHDNull, HDhandleNull},
    {EvHDSetupIts, HDhandleSetupIts},
    {EvHDSetupAs, HDhandleSetupAs},
    {EvHDSetupOts, HDhandleSetupOts},
    {EvHDUnexpected, HDhandleUnexpected},
};
constexpr sStateEvent HDWaitForSetupAsTbl[] = {
    {EvHDNull, HDhandleNull},
    {EvHDSetupAs, HDhandleSetupAs},
    {EvHDUnexpected, HDhandleUnexpected},
};
constexpr sStateEvent HDStateTable[] = {
    {HDIdle, HDIdleTbl},
    {HDWaitForSetup, HDWaitForSetupTbl},
    {HDWaitForSetupAs, HDWaitForSetupAsTbl},
};
static_assert(stateTableIsValid(HDStateTable, HD_STATE_COUNT, HD_EVENT_COUNT, EvHDUnexpected));
} // namespace

const cStateEventMachine HDFSM(HDStateTable, HD_STATE_COUNT, HD_EVENT_COUNT, EvHDUnexpected);

int HDhandleNull(void*, void*)
{
    AHD_TRACE(6, "HDSVC::HDhandleNull: Do nothing");
    return -1;
}

int HDhandleUnexpected(void*, void*)
{
    AHD_TRACE(6, "HDSVC::HDhandleUnexpected: Do nothing");
    return -1;
}
