// The conference shell's machine, state by state in the order the table
// keeps them (surrendered and the bandwidth revert before music on hold).
// Each action table opens with the null event and closes with the default.
#include "CshFsm.h"
#include "CshMediaHandlers.h"

namespace
{
constexpr sStateEvent CshIdleTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshStart, CshHandleStartUnexpected},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshInitTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshStart, CshHandleStart},
    {EvCshStop, CshHandleStop},
    {EvCshRelease, CshHandleRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitConnectionTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshStable, CshHandleStable},
    {EvCshRelease, CshHandleRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshStartWithMediaTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshStartWithMediaA, CshHandleStartWithMedia},
    {EvCshStartWithMediaB, CshHandleStartWithMedia},
    {EvCshRelease, CshHandleRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitMSRespABSideStartTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshMSResp, CshHandleMsRespABSideStart},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshRenegTimerA, CshHandleTimerExp},
    {EvCshRenegTimerB, CshHandleTimerExp},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitIrmRespABSideStartTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshIRMRespA, CshHandleIRMResp},
    {EvCshIRMRespB, CshHandleIRMResp},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitMediaInfoABStartTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshMediaInfoA, CshHandleMediaInfoStart},
    {EvCshMediaInfoB, CshHandleMediaInfoStart},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshRenegTimerA, CshHandleTimerExp},
    {EvCshRenegTimerB, CshHandleTimerExp},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshConnectedTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshStart, CshHandleStartConnected},
    {EvCshMediaInfoA, CshHandleMediaInfo},
    {EvCshMediaInfoB, CshHandleMediaInfo},
    {EvCshRevertA, CshHandleRevert},
    {EvCshRevertB, CshHandleRevert},
    {EvCshStop, CshHandleStop},
    {EvCshMOHReq, CshHandleMOHReq},
    {EvCshRestartFromA, CshHandleRestart},
    {EvCshRestartFromB, CshHandleRestart},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitMSRespConnectedTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshMSResp, CshHandleMsRespConnected},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshControlSurrenderedTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshStart, CshHandleStartSurrendered},
    {EvCshStop, CshHandleStop},
    {EvCshRelease, CshHandleRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitIRMRevertTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshIRMRespA, CshHandleIRMRespPendingRevert},
    {EvCshIRMRespB, CshHandleIRMRespPendingRevert},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshHoldingForMOHTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshMediaInfoA, CshHandleMediaInfoMOH},
    {EvCshMediaInfoB, CshHandleMediaInfoMOH},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitMSRespMOHTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshMSResp, CshHandleMsRespMOH},
    {EvCshRelease, CshHandleRelease},
    {EvCshMSRelease, CshHandleMSRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};
constexpr sStateEvent CshWaitRevertCompleteTbl[] = {
    {EvCshNull, CshHandleNull},
    {EvCshRevertComplete, CshHandleRevertComplete},
    {EvCshRelease, CshHandleRelease},
    {EvCshUnexpected, CshHandleUnexpected},
};

constexpr sStateEvent CshStateTable[] = {
    {CshIdle, CshIdleTbl},
    {CshInit, CshInitTbl},
    {CshWaitConnection, CshWaitConnectionTbl},
    {CshStartWithMedia, CshStartWithMediaTbl},
    {CshWaitMSRespABSideStart, CshWaitMSRespABSideStartTbl},
    {CshWaitIrmRespABSideStart, CshWaitIrmRespABSideStartTbl},
    {CshWaitMediaInfoABStart, CshWaitMediaInfoABStartTbl},
    {CshConnected, CshConnectedTbl},
    {CshWaitMSRespConnected, CshWaitMSRespConnectedTbl},
    {CshControlSurrendered, CshControlSurrenderedTbl},
    {CshWaitIRMRevert, CshWaitIRMRevertTbl},
    {CshHoldingForMOH, CshHoldingForMOHTbl},
    {CshWaitMSRespMOH, CshWaitMSRespMOHTbl},
    {CshWaitRevertComplete, CshWaitRevertCompleteTbl},
};
static_assert(stateTableIsValid(CshStateTable, CSH_STATE_COUNT, CSH_EVENT_COUNT, EvCshUnexpected));
} // namespace

const cStateEventMachine CshFsm(CshStateTable, CSH_STATE_COUNT, CSH_EVENT_COUNT, EvCshUnexpected);
