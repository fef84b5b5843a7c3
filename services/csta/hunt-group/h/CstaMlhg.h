// What the hunt-group service tells the CSTA service of a hunt-group call:
// the hunt-group record of a CSTA information of kind 1, its actions, and
// the queries the hunt-group and request handlers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "UceAddress.h"

struct sCstaInfoData;

// The hunt-group actions.
enum eMLHGActionType : int32_t
{
    MLHG_ACTION_UNKNOWN = 0,
    MLHG_ACTION_INIT = 1,
    MLHG_ACTION_HUNT = 2,
    MLHG_ACTION_QUEUE = 3,
    MLHG_ACTION_QUEUE_OVERFLOW = 4,
    MLHG_ACTION_QUEUE_MANUAL = 5,
    // 6 MLHG_ACTION_DEQUEUE and 7 MLHG_ACTION_DEQUEUE_NONMLHG: CstaDevices.h
    MLHG_ACTION_NIGHTSVC_MANUAL = 8,
    MLHG_ACTION_NIGHTSVC_AUTOMATIC = 9,
    MLHG_ACTION_REQUEUE = 10,
    MLHG_ACTION_REQUEUE_MANUAL = 11,
    MLHG_ACTION_DEQUEUE_OND = 12,
    MLHG_ACTION_INIT_REQUEUE_MANUAL = 13,
    MLHG_ACTION_REROUTING_FAILURE = 14,
    MLHG_ACTION_HUNT_PARALLEL_RING = 15,
    MLHG_ACTION_HUNT_LIGHTMODE_PARALLEL_RING = 16,
    MLHG_ACTION_DEQUEUE_PARALLEL_RING = 17,
    MLHG_ACTION_REQUEUE_MANUAL_NOTSUPPORTED_BEARER = 18,
};

// The hunt-group record (224 bytes), as the hunt-group service fills it.
struct sCstaMLHGData
{
    cMsgSubDn m_pilotDn;            // 0: the hunt group's pilot
    uint8_t m_rsvd16[4];
    char m_newDestination[196];     // 20: where the call goes; NUL-terminated
    int32_t m_MLHGAction;           // 216: eMLHGActionType
    uint8_t m_isMLHGMember;         // 220: the destination is an agent
    uint8_t m_naaTimerEnabled;      // 221: the no-answer-advance timer runs
    uint8_t m_rsvd222[2];
};
static_assert(sizeof(sCstaMLHGData) == 224);
static_assert(offsetof(sCstaMLHGData, m_newDestination) == 20);
static_assert(offsetof(sCstaMLHGData, m_MLHGAction) == 216);
static_assert(offsetof(sCstaMLHGData, m_isMLHGMember) == 220);
static_assert(offsetof(sCstaMLHGData, m_naaTimerEnabled) == 221);

// Results of the event form of CstaGetMlhgInfo.
constexpr int CSTA_MLHG_OK = 1;
constexpr int CSTA_MLHG_NO_DISTRIBUTOR = 2;
constexpr int CSTA_MLHG_NO_EVENT = 3;
constexpr int CSTA_MLHG_NOT_MLHG = 5;

// Reads the hunt-group record of the current event's CSTA information into
// `out` (cleared first) and applies it to the side: the pilot becomes the
// routing device, the new destination the routing destination (kept for a
// dequeue outside the group or to a one-number device), the manual-queue
// mark follows the action, the deflect and hunt-agent marks go, the action
// and the destination's CSTA phone type are kept.
int CstaGetMlhgInfo(sCstaMLHGData& out, void* distributor);
// The same for a CSTA information record the caller holds (its kind not
// tested): the destination's display is not filled from the translation,
// the manual-queue mark is only ever set.
void CstaGetMlhgInfo(sCstaMLHGData& out, const sCstaInfoData* info);
// The queued states' first step on a CSTA information: the current message's
// CSTA information is copied into the event the state machine runs on, then
// the hunt-group record is read with the event form above. False when it
// cannot be read (traced under `handler`; `record` names what was read).
bool CstaTakeQueuedMlhgInfo(const char* handler, void* event, void* distributor, sCstaMLHGData& out,
                            const char* record);
// True when the translation data mark the device (by number, or with
// `fromCallContext` the endpoint of the incoming half call) as an ACD
// call-distribution device; false on every failure.
bool CstaIsACDCallDistributionDevice(const std::string& device, bool fromCallContext);
// The hunt-group terminal type of an endpoint type: 0 and 1 give 3, 3
// gives 2, anything else 0.
int CstaGetMlhgTermType(int endpointType);

class UceCallEvent;
struct sCstaDeviceInfo;
// Hunt-group information relayed by the call-management service (`event`
// wraps the CSTA information): the hunt group's decision reported for the
// side and the proposed next state (Transferring 13, Holding 8, Hunt-group
// queued 25 or redirect 28), or -1.
int CstaCMSInfoForMLHG(const UceCallEvent* event);
// One of the agents rung in parallel answered: DIVERTED to it.
int CstaCMSInfoForMLHGParallelCall();
// The pilot becomes the other side's party, the new destination
// CSTA_NEW_DESTINATION.
void CstaUpdateHGDevicesOfCMS(const sCstaDeviceInfo& party, const sCstaDeviceInfo& newDestination);
// The B party becomes the redirecting party of a re-queued call.
void CstaUpdateRedirectingForReQ();
// The reported call id of an A-side blind transfer, from the transfer
// reference of the call's outgoing SETUP.
void CstaAInitiateBlindTransfer();
