// What the monitoring services read of the call engine's per-call data:
// the data of the event being handled, the call's sides and legs, the
// supervisor's agent address, and fixed mappings between monitor types,
// models, restart reasons and port modes.
#pragma once

#include <cstdint>
#include <string>

#include "SilmDefs.h"
#include "SvcCshUtility.h"

class UceDistributor;
class UceCallEvent;
struct cUceSetup;

// The bridge service's answer (event 96), its own record (SvcBridgeUtility.h).
struct sUceBridgeResp;

namespace silmService
{
// ---- the current event's data (false: no distributor, no event, another event) ----
// Events 25/26; a multi-way call information from a sender that is no
// engine of this node or its partner is refused.
bool SilmGetMWCInfoData(sUceMWCInfo& out, UceDistributor* distributor);
bool SilmGetCShellRespData(sUceCshResp& out, UceDistributor* distributor);
bool SilmGetCShellErrorData(sUceCshError& out, UceDistributor* distributor);
bool SilmGetBridgeRespData(::sUceBridgeResp& out, UceDistributor* distributor);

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

// ---- numbers, devices and contacts ----
// A subscriber logged on by hot desking at another phone (the remote number).
struct sSilmHotDeskingInfo
{
    bool m_active = false;
    std::string m_remoteDn;
    std::string m_subscriberDn;
    void initialize() { *this = {}; }
};
// The numbers of a side, its associated device and its hot-desking state.
struct sSilmDnInfo
{
    sSilmSubDnInfo m_numbers{};
    sAssociatedDevice m_device{};
    sSilmHotDeskingInfo m_hotDesking;
};
// A side's numbers and the registered contact of its phone.
struct sSilmDeviceInfo
{
    sSilmDnInfo m_dn;
    sSilmContactInfo m_contact;
};
// The numbers and device as the three-argument form, then whether the
// selected number is logged on elsewhere by hot desking.
bool SilmGetSubscriberDnByCallSide(sSilmDnInfo& info, int side);
// The side's numbers and the contact of its phone in the translation data;
// an external one-number device takes the default ids (-1).
bool SilmGetDeviceInfoByCallside(int side, sSilmDeviceInfo& info);
// The endpoint of the number and, of its contacts, the one registered from
// the sub-address's host and port (contact id -1 when none matches).
bool SilmGetDeviceContactInfo(const std::string& number, const cMsgHostAddressPort& subaddress,
                              sSilmContactInfo& contact);
// The supervisor's own number: side A's selected number, else its internal
// display number, else the calling party of the buffered SETUP; "" none.
std::string SilmSupervisorCtxGetSupervisorDn();
// The party to barge in on: the translated number of a routing response
// given, else the supervisor context's agent target number, side B's
// selected or internal display number, the buffered SETUP's called party.
std::string SilmSupervisorCtxGetBargeInTargetDn(const UceCallEvent* event);

// ---- media server ----
// The call's media-server conference circuit (cleared first): false
// without a media-server context or outside a conference.
bool SilmGetMediaServerConferenceCircuitInfo(sSilmMediaServerInfo& info);
// The same after a fail-over, when the engine has no media-server state of
// the call: the gateway and circuit of the leg (side) the call's record
// keeps, while the call's media server is active. False without them.
bool SilmGetMediaServerConferenceCircuitInfoInFailover(sSilmMediaServerInfo& info, int side);
// The connection id and the conference port mode (an eMSConnMode) of the
// media-server port that faces the side.
bool SilmGetLegConnectionId(int side, sConnectionId& id);
bool SilmGetLegCnfPortMode(int side, int32_t* mode);

// ---- SETUP and ANSWER ----
// The called party of the SETUP (nothing for a null SETUP): kind 1, the
// number (at most 31 characters), numbering plan and nature of address.
void SilmSetCalledPartyInSetup(cUceSetup* setup, const std::string& number, int32_t natureOfAddress,
                               int32_t numberingPlan);
void SilmSetCalledPartyInSetupMsg(const std::string& number, cUceSetup* setup);
// The alias of the engine that holds another call, read from that call's
// stored record; false when the record cannot be read.
bool SilmGetTargetContextUceAlias(const sCommonContextId& target, char (&alias)[16]);
// The ANSWER kept in the call's buffered-message list.
bool SilmGetBufferedAnswer(cUceBaseMsg*& answer);
// The call renegotiates its SDP on answer; a buffered ANSWER is marked too.
void SilmSetRenegotiateSDPOnAns();
bool SilmGetBufferedSetupMsg(cUceSetup*& setup);
// The side's numbers (selected, then prime; else the internal display
// number) and associated device; false when the side has no number.
bool SilmGetSubscriberDnByCallSide(sSilmSubDnInfo& numbers, sAssociatedDevice& device, int side);
}  // namespace silmService
