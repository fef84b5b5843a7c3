// The one-number-service part of a CSTA information of kind 2 (from offset
// 8 of the record): the action, the one-number device offered again (empty
// when none) and the cause of the FAILED event of a re-offer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "UceAddress.h"

struct sCstaOnsInfoData
{
    int32_t m_onsAction;  // eOnsActionType: 0 make call, 1 offered, 2 re-offered
    cMsgPubDn m_ond;
    uint8_t m_rsvd35;
    int32_t m_onsCause;  // eCstaCause
};
static_assert(offsetof(sCstaOnsInfoData, m_onsAction) == 0);
static_assert(offsetof(sCstaOnsInfoData, m_ond) == 4);
static_assert(offsetof(sCstaOnsInfoData, m_onsCause) == 36);
