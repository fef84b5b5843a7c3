// The reports of a call park (CSTA information 14, park success) and of a
// completed path replacement (19) on the sides of the moved call.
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

// Park success on a side waiting for the transfer response (the caller set
// the park mark): the parking side (previously Holding, the information's
// side) reports DIVERTED to the park slot and ends (1); the parked side
// reports DIVERTED and QUEUED at the slot (and HELD when it was holding) and
// returns to its previous state; otherwise -1 (cause 78 and the slot as new
// destination set). Nothing without the park mark or a record.
int CstaProcessCSTAInfoCPKSuccess(const sCstaInfoData* info, void* distributor);
// Path replacement complete: the parked side of a network park reports
// DIVERTED and QUEUED at the slot; otherwise the remote party is refreshed,
// the transfer devices set by the side's role (CSTA information: the flag
// names the transferred-to context; call-management information: the
// transferring one), the reported call id renewed and TRANSFERRED sent.
// Always -1.
int CstaProcessCSTAInfoPRComplete(const sCstaInfoData* info, void* distributor);
