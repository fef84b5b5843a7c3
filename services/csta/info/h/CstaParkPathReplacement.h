// A call park to a park server that succeeded, and a path replacement in
// the network that completed: the CSTA view of the call corrected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "UceAddress.h"

struct sCstaInfoData;

// The record of a park success as the information carries it.
struct sCstaCPKSuccessInfo
{
    int32_t m_CstaInfoType;  // 14
    int32_t m_infoSide;      // the side that parked the call
    cMsgPubDn m_parkSlotDn;
};
static_assert(std::is_standard_layout_v<sCstaCPKSuccessInfo>);
static_assert(offsetof(sCstaCPKSuccessInfo, m_parkSlotDn) == 8);

// The record of a completed path replacement.
struct sCstaPRCompleteInfo
{
    int32_t m_CstaInfoType;  // 19
    int32_t m_infoSide;      // the side that names the new reported call id
    uint8_t m_networkCallPark;  // 1: the parked side of a network call park
    cMsgPubDn m_parkSlotDn;
    uint8_t m_isTransferringContext;  // the sense depends on the event that carries it
};
static_assert(std::is_standard_layout_v<sCstaPRCompleteInfo>);
static_assert(offsetof(sCstaPRCompleteInfo, m_parkSlotDn) == 9);
static_assert(offsetof(sCstaPRCompleteInfo, m_isTransferringContext) == 40);

// The park succeeded (CSTA information 14; only while the side's call park
// mark is set). The parking side, coming from Holding and named by the
// record's side, reports itself diverted away (DIVERTED in state NULL) and
// leaves the call (Idle 1); the parked side reports DIVERTED and QUEUED at
// the park slot (HELD in hold after Holding) and goes back to its previous
// state. -1 otherwise.
int CstaProcessCSTAInfoCPKSuccess(const sCstaInfoData* info, void* distributor);

// A path replacement completed (CSTA information 19): the parked side of a
// network call park reports DIVERTED and QUEUED at the park slot; otherwise
// the partner is read again from the call and the replacement reported as
// TRANSFERRED under a new reported call id. The current event (32 CSTA
// information or 37 call-management information) decides which side
// transfers. Always -1.
int CstaProcessCSTAInfoPRComplete(const sCstaInfoData* info, void* distributor);
