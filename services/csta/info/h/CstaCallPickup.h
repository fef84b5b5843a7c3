// The call pick-up reports of the call-management service (CSTA information
// 9, pick-up success, and 10, pick-up complete) for the two calls of a
// pick-up: the picker's own call and the call picked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "UceAddress.h"
#include "UceDisplay.h"

// The data of a pick-up success (behind the information's 8-byte header).
struct sCstaCPUSuccessData
{
    int32_t m_cpuCallType;  // 0 a ringing call, 1 a call held by hand, 2 a parked call
    uint8_t m_localPickup;  // 1: the picked call is on this switch
    cMsgPubDn m_pickedFromDn;
    sUceDisplayInfo m_pickedFromDisplay;
    sAssociatedDevice m_pickedFromAssocDevice;
    uint8_t m_parallelHunt;  // 1: it rang as a parallel hunt-group call
    cMsgSubDn m_huntGroupDn;
};
static_assert(std::is_standard_layout_v<sCstaCPUSuccessData>);

// The data of a pick-up complete (behind the information's 8-byte header).
struct sCstaCPUCompleteData
{
    int32_t m_reserved;
    uint8_t m_localPickup;
    uint8_t m_cpuAfterTransfer;      // the side waits for the transfer's information
    uint8_t m_mediaRenegotiationOk;  // a failure is ignored
    uint8_t m_heldAfterPickup;       // the picked call stays on hold
    uint8_t m_hasNetworkCalledDn;
    cMsgPubDn m_networkCalledDn;
};
static_assert(std::is_standard_layout_v<sCstaCPUCompleteData>);

// A pick-up was decided. The picker's call (A side in ServiceInitiated):
// the picked-from device becomes the last redirecting device, the picker's
// service-initiated connection is cleared (not for a directed pick-up), the
// picked call's other party becomes the called party; 42. The picked call:
// the ringing or holding device that loses the call reports DIVERTED and
// leaves (1); the party that stays reports DIVERTED to the picker (and
// NETWORKREACHED for a network pick-up) and waits (42). Cause 14 (pick-up)
// for the events; an unknown pick-up type changes nothing (-1).
int CstaProcessCSTAInfoCPUSuccess(const sCstaCPUSuccessData* data, void* distributor);
// The pick-up is complete: ESTABLISHED (the picker replacing the other
// party on the picked call), then HELD when the call stays held; 6 or 9, the
// previous state for a held side waiting in WaitCPUComplete, 33 when the
// pick-up completes a transfer (its information follows), -1 otherwise.
int CstaProcessCSTAInfoCPUComplete(const sCstaCPUCompleteData* data, void* distributor);

// The handlers of WaitCPUComplete (42), both sides: the completion as CSTA
// information (kind 10) or wrapped in call-management information; a
// finished media renegotiation updates the call's media (a CSTA hold's
// default request is consumed). The next state, or -1.
int CstaWaitCPUCompleteCstaInfo(void* event, void* distributor);
int CstaWaitCPUCompleteCMSInfo(void* event, void* distributor);
