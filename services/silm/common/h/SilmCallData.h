// What the monitoring services read of the call engine's per-call data:
// the data of the event being handled, the call's sides and legs, the
// supervisor's agent address, and fixed mappings between monitor types,
// models, restart reasons and port modes.
#pragma once

#include <cstdint>

#include "SilmDefs.h"
#include "SvcCshUtility.h"

class UceDistributor;
struct cUceSetup;

namespace silmService
{
// The bridge service's answer (event 96): the request kind and result, then the bridge.
struct sSilmBridgeResp
{
    int32_t m_kind;
    int32_t m_result;
    int32_t m_bridgeId;
};

// ---- the current event's data (false: no distributor, no event, another event) ----
// Events 25/26; a multi-way call information from a sender that is no
// engine of this node or its partner is refused.
bool SilmGetMWCInfoData(sUceMWCInfo& out, UceDistributor* distributor);
bool SilmGetCShellRespData(sUceCshResp& out, UceDistributor* distributor);
bool SilmGetCShellErrorData(sUceCshError& out, UceDistributor* distributor);
bool SilmGetBridgeRespData(sSilmBridgeResp& out, UceDistributor* distributor);

// ---- fixed mappings ----
uceModelID_t SilmGetSupervisorModelFromMonitorType(int32_t monitorType);
int32_t SilmGetMonitorTypeFromSupervisorModel(uceModelID_t model);
int SilmGetCallSideByModelId(uceModelID_t model);
uint32_t SilmGetServiceBitmapValueByModelId(uceModelID_t model);
int32_t SilmConvertRestartReasonToSuspendCause(int32_t reason);
int32_t SilmConvertSilmPortModeToMSConnMode(int32_t portMode);

// ---- sides, legs, addresses ----
// The side whose selected number (then internal display number) is `number`.
bool SilmGetCallSideByDn(const cMsgSubDn& number, int& side);
bool SilmGetAgentSvcSide(UceDistributor* distributor, int& side);
uceModelID_t SilmGetPic(UceDistributor* distributor);
// The leg of a merged side (B first): its signalling context and alias.
bool SilmGetAdjacentContext(sCommonContextId& context, char (&alias)[16]);
bool SilmGetAdjacentContext(sCommonContextId& context, char (&alias)[16], int side);
// In an intermediate call context: the leg opposite the requesting one.
bool SilmGetAdjacentContext(sCommonContextId& context, char (&alias)[16], const sCommonContextId& requesting);
// The monitored agent's address from the current supervisor context; all zero without one.
sSilmSendRecvInfo SilmSupervisorCtxGetAgentDest();
bool SilmGetBufferedSetupMsg(cUceSetup*& setup);
}  // namespace silmService
